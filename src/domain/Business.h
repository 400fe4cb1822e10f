#pragma once
// The enterprise, its owner and its product: plain data, texts in UTF-16.

#include <cstdint>
#include <string>

#include "domain/EnterpriseRecord.h"

// A private entrepreneur who owns an enterprise.
class Owner final {
 public:
  std::u16string FullName;
  std::u16string Passport;
  std::u16string INN;
  std::u16string OGRNIP;

  friend bool operator==(const Owner&, const Owner&) = default;
};

// The product line of an enterprise.
class Products final {
 public:
  std::u16string Name;
  std::u16string GOST;
  std::u16string Kind;

  friend bool operator==(const Products&, const Products&) = default;
};

// One enterprise of the register. It owns its Owner and Products, which live and die with it.
class Enterprise final {
 public:
  Enterprise() = default;
  // Decodes every text of the record; keeps no reference to it.
  explicit Enterprise(const EnterpriseRecord& record);

  std::u16string Name;
  std::u16string Ownership;
  std::u16string Industry;
  std::int32_t PartnerCount = 0;
  std::u16string Competition;
  Owner OwnerInfo;
  Products ProductInfo;

  friend bool operator==(const Enterprise&, const Enterprise&) = default;
};

// The exact inverse of the constructor: every text stored by the ShortText rule.
EnterpriseRecord ToRecord(const Enterprise& enterprise);

// The same record written over every byte of an existing one.
void WriteRecord(const Enterprise& enterprise, EnterpriseRecord& record);
