#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "domain/CodePage.h"

// The system's active ANSI code page, converted by the system itself.
namespace codepage {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is handed to the system as it is");

namespace {

constexpr UINT kFallbackCodePage = 1251;

// The code page and its 256 characters, fixed for the whole run: the system's ANSI code page
// only changes with a restart.
struct CodePageTable {
  UINT Number = kFallbackCodePage;
  std::array<char16_t, 256> Characters{};
};

CodePageTable ReadActiveCodePage() {
  CodePageTable table;
  table.Number = SingleByteCodePage(::GetACP());
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    wchar_t out = 0;
    if (::MultiByteToWideChar(table.Number, 0, &in, 1, &out, 1) != 1)
      out = static_cast<wchar_t>(byte);
    table.Characters[byte] = static_cast<char16_t>(out);
  }
  return table;
}

const CodePageTable& Active() {
  static const CodePageTable table = ReadActiveCodePage();
  return table;
}

const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// The system converts at most INT_MAX units per call; a longer text goes in pieces that never
// split a surrogate pair.
constexpr std::size_t kPiece = 1 << 24;

}  // namespace

unsigned SingleByteCodePage(unsigned systemCodePage) noexcept {
  CPINFO info{};
  if (::GetCPInfo(systemCodePage, &info) && info.MaxCharSize == 1) return systemCodePage;
  return kFallbackCodePage;
}

unsigned ActiveCodePage() noexcept { return Active().Number; }

char16_t DecodeByte(unsigned char byte) noexcept { return Active().Characters[byte]; }

void DecodeInto(const unsigned char* bytes, std::size_t count, char16_t* out) noexcept {
  const std::array<char16_t, 256>& characters = Active().Characters;
  for (std::size_t i = 0; i < count; ++i) out[i] = characters[bytes[i]];
}

std::size_t EncodeInto(std::u16string_view text, unsigned char* out, std::size_t capacity) {
  // The code page has one byte per character and the system gives one byte per unit: the first
  // `capacity` units make the first `capacity` bytes, converted straight into the slot.
  const UINT number = Active().Number;
  text = text.substr(0, capacity);
  std::size_t size = 0;
  while (!text.empty()) {
    std::size_t length = std::min(text.size(), kPiece);
    if (length < text.size() && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
    const int units = static_cast<int>(length);
    // No flags: characters the code page lacks become the system's look-alikes or its default
    // character, exactly as every other program of the system stores them.
    const int written =
        ::WideCharToMultiByte(number, 0, Wide(text.data()), units,
                              reinterpret_cast<char*>(out + size), units, nullptr, nullptr);
    if (written <= 0) return 0;
    size += static_cast<std::size_t>(written);
    text.remove_prefix(length);
  }
  return size;
}

std::u16string Decode(std::string_view bytes) {
  const UINT number = Active().Number;
  std::u16string out;
  while (!bytes.empty()) {
    const std::size_t length = std::min(bytes.size(), kPiece);
    const int count = static_cast<int>(length);
    const int size = ::MultiByteToWideChar(number, 0, bytes.data(), count, nullptr, 0);
    const std::size_t start = out.size();
    if (size <= 0) {
      // Never for a single-byte code page; byte by byte through the table all the same.
      for (std::size_t i = 0; i < length; ++i) {
        out.push_back(DecodeByte(static_cast<unsigned char>(bytes[i])));
      }
    } else {
      out.resize(start + static_cast<std::size_t>(size));
      ::MultiByteToWideChar(number, 0, bytes.data(), count,
                            reinterpret_cast<wchar_t*>(out.data() + start), size);
    }
    bytes.remove_prefix(length);
  }
  return out;
}

}  // namespace codepage
