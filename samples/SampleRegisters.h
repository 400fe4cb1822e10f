#pragma once
// The one maker of sample registers for the tests, the tools and the benchmarks. An enterprise is
// described by its texts and its number of partners, and made into a record by MakeRecord, each
// text stored by the ShortText rule. Three kinds of description: plain ones derived from a name
// (the tests' records, SampleRecord), eight real-looking ones (ShowcaseRegister, for screenshots
// and trying the program out), and any number drawn from a seed (RegisterGenerator.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "domain/EnterpriseRecord.h"

// An enterprise's eleven texts and its number of partners, as a person would type them.
struct SampleEnterprise {
  std::u16string Name, Ownership, Industry;
  std::int32_t PartnerCount = 0;
  std::u16string Competition;
  std::u16string OwnerFullName, OwnerPassport, OwnerINN, OwnerOGRNIP;
  std::u16string ProductName, ProductGOST, ProductKind;
};

// The record of all zeros with these texts and this count.
EnterpriseRecord MakeRecord(const SampleEnterprise& enterprise);

// A record whose name is `name` and whose other texts are derived from it, count `count`.
EnterpriseRecord SampleRecord(const std::u16string& name, std::int32_t count = 0);

// A register of `count` sample records: record i is SampleRecord(name, i), or, `numbered`, named
// `name` followed by a blank and i ("Завод 7").
std::vector<EnterpriseRecord> SampleRegister(std::size_t count,
                                             const std::u16string& name = u"запись",
                                             bool numbered = false);

// Eight made-up enterprises of different industries, as real ones look.
std::vector<EnterpriseRecord> ShowcaseRegister();
