#pragma once
// Registers of any size that look like real ones, for benchmarks and screenshots: Cyrillic
// enterprise and owner names, passports, INN and OGRNIP with valid check digits, products with
// their GOST standards, the dialogs' value lists and partner counts. The same seed always gives
// the same register, byte for byte, on every machine.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "domain/EnterpriseRecord.h"

// A small, fast generator with a fixed algorithm (splitmix64), so that results do not depend on
// the standard library's distributions.
class SeededRandom final {
 public:
  explicit SeededRandom(std::uint64_t seed) noexcept : m_state(seed) {}
  std::uint64_t Next() noexcept;
  // Uniform enough in [0, bound) for bounds far below 2^64; bound must not be 0.
  std::uint64_t Below(std::uint64_t bound) noexcept { return Next() % bound; }
  // True with the given chance in percent.
  bool Percent(unsigned chance) noexcept { return Below(100) < chance; }

 private:
  std::uint64_t m_state;
};

class RegisterGenerator final {
 public:
  explicit RegisterGenerator(std::uint64_t seed) noexcept : m_random(seed) {}

  // The next enterprise, made by MakeRecord.
  EnterpriseRecord Next();

 private:
  SeededRandom m_random;
};

// The digits of a 12-digit INN of a person: region, tax office, number, two check digits.
std::u16string MakePersonalInn(SeededRandom& random);
// The digits of a 15-digit OGRNIP: "3", year, region, number, one check digit.
std::u16string MakeOgrnip(SeededRandom& random);

// Whether the check digits of a 12-digit INN and of a 15-digit OGRNIP are right.
bool InnChecksOut(std::u16string_view inn);
bool OgrnipChecksOut(std::u16string_view ogrnip);

std::vector<EnterpriseRecord> GenerateRegister(std::size_t count, std::uint64_t seed);

// Writes count generated records to path as a data file; throws std::runtime_error on failure.
void WriteRegisterFile(const std::filesystem::path& path, std::size_t count, std::uint64_t seed);
