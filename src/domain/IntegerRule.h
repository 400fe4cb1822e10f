#pragma once
// The partner count as the user types it: text to a signed 32-bit integer.

#include <cstdint>
#include <stdexcept>
#include <string_view>

// Raised for a text that is not an integer; what() is "''<text>'' is not a valid integer value"
// in UTF-8, with the whole text as it was given, a NUL shown as "\u2400" (the symbol for NUL).
class NotAnIntegerError final : public std::runtime_error {
 public:
  explicit NotAnIntegerError(std::u16string_view text);
};

// Leading spaces, then an optional "+" or "-", then either decimal digits or hexadecimal digits
// of either case after "$", "x", "X", "0x" or "0X"; nothing may follow the digits. A decimal
// value must lie in the signed 32-bit range; a hexadecimal one must fit in 32 bits, which are
// read as a signed value (FFFFFFFF is -1) before the sign applies. Only the space, the signs,
// the prefixes and the ASCII digits and letters named here can be part of a valid text.
std::int32_t StrToInt(std::u16string_view text);
