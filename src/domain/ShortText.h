#pragma once
// The text slot of a record: a length byte followed by up to 255 bytes in the code page.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t kShortTextSize = 256;
inline constexpr std::size_t kShortTextMaxLength = 255;

struct ShortText {
  // Byte 0 is the length L; bytes 1..L the text; the rest has no meaning and is written as zero.
  std::array<std::uint8_t, kShortTextSize> Bytes{};

  friend bool operator==(const ShortText&, const ShortText&) = default;
};
static_assert(sizeof(ShortText) == kShortTextSize);

// At most the first 255 UTF-16 units are taken and at most 255 bytes kept.
ShortText ToShortText(std::u16string_view text);

// The same rule, writing every byte of an existing slot in place.
void StoreShortText(ShortText& slot, std::u16string_view text);

// Zeros the bytes after the slot's text, leaving the length and the text as they are.
void ZeroTail(ShortText& slot) noexcept;

// Decodes exactly the L bytes of the slot.
std::u16string FromShortText(const ShortText& slot);

// The text as it reads back after being stored: cut and passed through the code page.
std::u16string ThroughShortText(std::u16string_view text);
