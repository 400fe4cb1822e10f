/*
 * Reads and writes the integer's four bytes by shifts, so the host's byte order plays no part.
 */
#include "domain/EnterpriseRecord.h"

std::int32_t LittleEndianInt32::Get() const noexcept {
  const std::uint32_t value = std::uint32_t{Bytes[0]} | (std::uint32_t{Bytes[1]} << 8) |
                              (std::uint32_t{Bytes[2]} << 16) | (std::uint32_t{Bytes[3]} << 24);
  return static_cast<std::int32_t>(value);
}

void LittleEndianInt32::Set(std::int32_t value) noexcept {
  // -2 becomes FFFFFFFE and is stored as FE FF FF FF.
  const auto bits = static_cast<std::uint32_t>(value);
  for (std::size_t i = 0; i < Bytes.size(); ++i)
    Bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}
