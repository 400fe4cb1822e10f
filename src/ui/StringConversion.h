#pragma once
// Text between the core's UTF-16 strings and Qt's: both are UTF-16, so nothing is converted.

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

inline QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The texts of a list of the core's strings, in order.
template <typename List>
QStringList ToQStringList(const List& list) {
  QStringList texts;
  for (const std::u16string_view text : list) texts.append(ToQString(text));
  return texts;
}

inline std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}
