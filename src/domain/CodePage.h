#pragma once
// The single-byte code page in which the data file stores its texts.

#include <string>
#include <string_view>

namespace codepage {

// Converts UTF-16 text to the code page, one byte per character. A character the code page lacks
// becomes "?" (a surrogate pair counts as one character).
std::string Encode(std::u16string_view text);

// Converts code page bytes to UTF-16, one UTF-16 unit per byte.
std::u16string Decode(std::string_view bytes);

// Decodes one byte; the hot path of reading records.
char16_t DecodeByte(unsigned char byte) noexcept;

}  // namespace codepage
