#include "domain/ShortText.h"

#include <algorithm>

#include "domain/CodePage.h"

ShortText ToShortText(std::u16string_view text) {
  ShortText slot;
  const std::string bytes = codepage::Encode(text.substr(0, kShortTextMaxLength));
  const std::size_t length = std::min(bytes.size(), kShortTextMaxLength);
  slot.Bytes[0] = static_cast<std::uint8_t>(length);
  std::copy_n(bytes.begin(), length, slot.Bytes.begin() + 1);
  return slot;
}

std::u16string FromShortText(const ShortText& slot) {
  const std::size_t length = slot.Bytes[0];
  std::u16string text(length, u'\0');
  for (std::size_t i = 0; i < length; ++i) text[i] = codepage::DecodeByte(slot.Bytes[i + 1]);
  return text;
}

std::u16string ThroughShortText(std::u16string_view text) { return FromShortText(ToShortText(text)); }
