#include "domain/IntegerRule.h"

#include <optional>
#include <string>

#include "domain/TextUtf8.h"

namespace {

std::optional<unsigned> DecimalDigit(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  return std::nullopt;
}

std::optional<unsigned> HexDigit(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return std::nullopt;
}

// The value of digits that make up all of `digits`, or nothing when a unit is not a digit or
// the value exceeds `limit`. Leading zeros do not count against the limit.
template <typename DigitOf>
std::optional<std::uint64_t> ParseDigits(std::u16string_view digits, unsigned base,
                                         std::uint64_t limit, DigitOf digitOf) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char16_t unit : digits) {
    const std::optional<unsigned> digit = digitOf(unit);
    if (!digit) return std::nullopt;
    value = value * base + *digit;
    if (value > limit) return std::nullopt;
  }
  return value;
}

std::optional<std::int32_t> Parse(std::u16string_view text) {
  std::size_t pos = text.find_first_not_of(u' ');
  if (pos == std::u16string_view::npos) return std::nullopt;
  bool negative = false;
  if (text[pos] == u'+' || text[pos] == u'-') {
    negative = text[pos] == u'-';
    ++pos;
  }
  std::u16string_view rest = text.substr(pos);

  std::size_t prefix = 0;
  if (rest.starts_with(u"0x") || rest.starts_with(u"0X")) {
    prefix = 2;
  } else if (rest.starts_with(u'$') || rest.starts_with(u'x') || rest.starts_with(u'X')) {
    prefix = 1;
  }
  if (prefix > 0) {
    const auto bits = ParseDigits(rest.substr(prefix), 16, 0xFFFFFFFFu, HexDigit);
    if (!bits) return std::nullopt;
    // The sign applies to the 32 bits read as signed, wrapping like the machine does:
    // -$FFFFFFFF is 1 and -$80000000 stays the lowest value.
    std::uint32_t result = static_cast<std::uint32_t>(*bits);
    if (negative) result = 0u - result;
    return static_cast<std::int32_t>(result);
  }

  // The lowest value has no positive counterpart, so the limit depends on the sign.
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  const auto magnitude = ParseDigits(rest, 10, limit, DecimalDigit);
  if (!magnitude) return std::nullopt;
  const auto value = static_cast<std::int64_t>(*magnitude);
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

namespace {

// The message travels as a C string, which ends at the first NUL: a NUL in the text is shown as
// the symbol for it, so that the whole text is quoted.
std::string Quoted(std::u16string_view text) {
  std::u16string visible(text);
  for (char16_t& unit : visible) {
    if (unit == u'\0') unit = u'\u2400';
  }
  return "''" + ToUtf8(visible) + "''";
}

}  // namespace

NotAnIntegerError::NotAnIntegerError(std::u16string_view text)
    : std::runtime_error(Quoted(text) + " is not a valid integer value") {}

std::int32_t StrToInt(std::u16string_view text) {
  const std::optional<std::int32_t> value = Parse(text);
  if (!value) throw NotAnIntegerError(text);
  return *value;
}
