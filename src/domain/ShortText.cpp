/*
 * Moves texts between UTF-16 and length-prefixed slots of code page bytes.
 */
#include "domain/ShortText.h"

#include <algorithm>

#include "domain/CodePage.h"

void StoreShortText(ShortText& slot, std::u16string_view text) {
  unsigned char* const bytes = slot.Bytes.data();
  // A 300-unit text is cut to 255 units, so the length fits its single byte.
  const std::size_t length =
      codepage::EncodeInto(text.substr(0, kShortTextMaxLength), bytes + 1, kShortTextMaxLength);
  bytes[0] = static_cast<std::uint8_t>(length);
  // Must follow the new length, which marks where the tail starts.
  ZeroTail(slot);
}

void ZeroTail(ShortText& slot) noexcept {
  // With length 255 the range is empty, since 1 + 255 is the slot's end.
  std::fill(slot.Bytes.begin() + 1 + slot.Bytes[0], slot.Bytes.end(), std::uint8_t{0});
}

ShortText ToShortText(std::u16string_view text) {
  ShortText slot;
  StoreShortText(slot, text);
  return slot;
}

std::u16string FromShortText(const ShortText& slot) {
  const std::size_t length = slot.Bytes[0];
  std::u16string text(length, u'\0');
  codepage::DecodeInto(slot.Bytes.data() + 1, length, text.data());
  return text;
}

std::u16string ThroughShortText(std::u16string_view text) {
  return FromShortText(ToShortText(text));
}
