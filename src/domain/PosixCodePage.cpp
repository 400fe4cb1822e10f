#include <array>
#include <cstdint>

#include "domain/BestFit1251.h"
#include "domain/CodePage.h"

// Windows-1251 from the table below, whatever the system.
namespace codepage {

namespace {

// Windows-1251, bytes 0x80 to 0xFF. Byte 0x98 has no character of its own; like Windows, it is
// read as U+0098 and U+0098 is written back as 0x98, so every byte survives a round trip.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  //
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Every unit below this one is encoded by one look-up: ASCII, Latin-1 and all of Cyrillic, which
// is nearly every character the register holds.
constexpr std::size_t kLookUpEnd = 0x0500;

constexpr std::array<unsigned char, kLookUpEnd> MakeLookUp() {
  std::array<unsigned char, kLookUpEnd> bytes{};
  // A character the code page lacks: Windows' look-alike where its best-fit table has one.
  for (std::size_t unit = 0; unit < kLookUpEnd; ++unit) {
    bytes[unit] = BestFit1251(static_cast<char16_t>(unit));
  }
  for (std::size_t unit = 0; unit < 0x80; ++unit) bytes[unit] = static_cast<unsigned char>(unit);
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] < kLookUpEnd) bytes[kHighHalf[i]] = static_cast<unsigned char>(0x80 + i);
  }
  return bytes;
}
constexpr std::array<unsigned char, kLookUpEnd> kLookUp = MakeLookUp();

// The byte for one UTF-16 unit: its own, a look-alike, or "?".
char EncodeUnit(char16_t unit) noexcept {
  if (unit < kLookUpEnd) return static_cast<char>(kLookUp[unit]);
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] == unit) return static_cast<char>(0x80 + i);
  }
  return static_cast<char>(BestFit1251(unit));
}

}  // namespace

char16_t DecodeByte(unsigned char byte) noexcept {
  return byte < 0x80 ? static_cast<char16_t>(byte) : kHighHalf[byte - 0x80];
}

void DecodeInto(const unsigned char* bytes, std::size_t count, char16_t* out) noexcept {
  for (std::size_t i = 0; i < count; ++i) out[i] = DecodeByte(bytes[i]);
}

std::size_t EncodeInto(std::u16string_view text, unsigned char* out, std::size_t capacity) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < text.size() && size < capacity; ++i) {
    const char16_t unit = text[i];
    if (unit < kLookUpEnd) {
      out[size++] = kLookUp[unit];
    } else {
      // A character beyond the basic plane is never in the code page: like Windows, each of its
      // two units becomes the default character.
      out[size++] = static_cast<unsigned char>(EncodeUnit(unit));
    }
  }
  return size;
}

std::u16string Decode(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[i] = DecodeByte(static_cast<unsigned char>(bytes[i]));
  }
  return out;
}

unsigned ActiveCodePage() noexcept { return 1251; }

}  // namespace codepage
