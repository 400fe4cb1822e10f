// Arbitrary text as a typed partner count: the integer rule either answers the value that a
// plain reading of the rule gives, or raises its own error naming the text, and nothing else.
// Each input is read twice: one byte per character (quick to reach every ASCII case), and two
// bytes per UTF-16 unit (every unit there is, surrogates and full-width digits included).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "domain/IntegerRule.h"
#include "domain/TextUtf8.h"
#include "fuzz/FuzzCheck.h"

namespace {

int DigitValue(char16_t unit, int base) {
  int value = 99;
  if (unit >= u'0' && unit <= u'9') value = unit - u'0';
  if (base == 16 && unit >= u'a' && unit <= u'f') value = unit - u'a' + 10;
  if (base == 16 && unit >= u'A' && unit <= u'F') value = unit - u'A' + 10;
  return value < base ? value : -1;
}

// The rule read plainly, by another road: significant digits counted before any arithmetic.
std::optional<std::int32_t> Expected(const std::u16string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int base = 10;
  if (text.compare(i, 2, u"0x") == 0 || text.compare(i, 2, u"0X") == 0) {
    base = 16;
    i += 2;
  } else if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
    base = 16;
    i += 1;
  }
  if (i == text.size()) return std::nullopt;  // no digits
  for (std::size_t k = i; k < text.size(); ++k) {
    if (DigitValue(text[k], base) < 0) return std::nullopt;
  }
  while (i + 1 < text.size() && text[i] == u'0') ++i;  // leading zeros
  if (text.size() - i > (base == 10 ? 10u : 8u)) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) magnitude = magnitude * base + DigitValue(text[i], base);
  if (base == 16) {
    const auto bits = static_cast<std::uint32_t>(magnitude);
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
  }
  const auto value =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> Actual(const std::u16string& text) {
  try {
    return StrToInt(text);
  } catch (const NotAnIntegerError& error) {
    // The whole text is quoted, a NUL in it shown as the symbol for NUL.
    std::u16string shown = text;
    std::replace(shown.begin(), shown.end(), u'\0', u'\u2400');
    const std::string expected = "''" + ToUtf8(shown) + "'' is not a valid integer value";
    FUZZ_CHECK(std::strcmp(error.what(), expected.c_str()) == 0);
    return std::nullopt;
  }
}

std::u16string Widen(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

void Check(const std::u16string& text) {
  const std::optional<std::int32_t> value = Actual(text);
  FUZZ_CHECK(value == Expected(text));
  if (!value) return;
  // What the rule accepted reads the same with more leading spaces, and not with a trailing one.
  FUZZ_CHECK(Actual(u"  " + text) == value);
  FUZZ_CHECK(!Actual(text + u" "));
  // Its value written out in either notation reads back as itself.
  char hex[16];
  std::snprintf(hex, sizeof hex, "$%X", static_cast<unsigned>(*value));
  FUZZ_CHECK(Actual(Widen(std::to_string(*value))) == value);
  FUZZ_CHECK(Actual(Widen(hex)) == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64) return -1;  // longer texts show nothing new and slow the search
  Check(std::u16string(data, data + size));
  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  Check(units);
  return 0;
}
