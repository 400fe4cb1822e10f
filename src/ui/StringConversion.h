#pragma once
// Text between the core's strings and Qt's. The core's UTF-16 strings are Qt's own encoding, so
// nothing is converted; its narrow texts (notices, refusals, error messages, the paths they name)
// are UTF-8 on every system, whatever the system's code page.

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

// A narrow text of the core's: a notice, a refusal or an error message. Every such text reaches
// the windows through here.
inline QString FromCoreText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}
