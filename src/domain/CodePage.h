#pragma once
// The single-byte code page in which the data file stores its texts: on Windows the system's
// active ANSI code page, converted by the system itself; elsewhere Windows-1251, the code page of
// the files written on Russian-language Windows.

#include <cstddef>
#include <string>
#include <string_view>

namespace codepage {

// Writes the first bytes of Encode(text) into out, at most `capacity` of them, and answers how
// many. No string is made, so that saving a whole register allocates nothing per text.
std::size_t EncodeInto(std::u16string_view text, unsigned char* out, std::size_t capacity);

// Converts UTF-16 text to the code page, one byte per UTF-16 unit. A character the code page
// lacks becomes a look-alike where Windows has one for that code page, and "?" otherwise; a
// surrogate pair gives two of them. A text the system cannot convert gives no bytes at all.
inline std::string Encode(std::u16string_view text) {
  // Never more bytes than units.
  std::string out(text.size(), '\0');
  out.resize(EncodeInto(text, reinterpret_cast<unsigned char*>(out.data()), out.size()));
  return out;
}

// Converts code page bytes to UTF-16, one UTF-16 unit per byte.
std::u16string Decode(std::string_view bytes);

// Decodes one byte; the hot path of reading records.
char16_t DecodeByte(unsigned char byte) noexcept;

// Decodes count bytes, each by DecodeByte, into out, which has room for count units.
void DecodeInto(const unsigned char* bytes, std::size_t count, char16_t* out) noexcept;

// The number of the code page in use (1251 for Windows-1251). On Windows it is read once, the
// first time a text is converted, and stays for the rest of the run.
unsigned ActiveCodePage() noexcept;

#ifdef _WIN32
// The code page the register uses when the system's ANSI code page is `systemCodePage`: that code
// page when it has one byte per character, otherwise (UTF-8, the East Asian double-byte code
// pages) Windows-1251, since every text slot holds one byte per character.
unsigned SingleByteCodePage(unsigned systemCodePage) noexcept;
#endif

}  // namespace codepage
