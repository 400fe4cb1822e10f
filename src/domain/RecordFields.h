#pragma once
// The one map of an enterprise's texts: which slot of the record holds which text of the
// enterprise. Decoding a record, writing one, packing the register and the query rules all go
// through it, so a field is named in one place only.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "domain/Business.h"
#include "domain/EnterpriseRecord.h"

// The eleven text slots of a record.
enum class TextField : std::uint8_t {
  OwnerFullName,
  OwnerPassport,
  OwnerINN,
  OwnerOGRNIP,
  ProductName,
  ProductGOST,
  ProductKind,
  Ownership,
  Name,
  Industry,
  Competition,
};
inline constexpr std::size_t kTextFieldCount = 11;

// Every text field, in the order of TextField.
inline constexpr std::array<TextField, kTextFieldCount> kTextFields = {
    TextField::OwnerFullName, TextField::OwnerPassport, TextField::OwnerINN,
    TextField::OwnerOGRNIP,   TextField::ProductName,   TextField::ProductGOST,
    TextField::ProductKind,   TextField::Ownership,     TextField::Name,
    TextField::Industry,      TextField::Competition,
};

// The record's slot that holds the field.
constexpr ShortText EnterpriseRecord::*RecordSlot(TextField field) noexcept {
  constexpr std::array<ShortText EnterpriseRecord::*, kTextFieldCount> kSlots = {
      &EnterpriseRecord::OwnerFullName, &EnterpriseRecord::OwnerPassport,
      &EnterpriseRecord::OwnerINN,      &EnterpriseRecord::OwnerOGRNIP,
      &EnterpriseRecord::ProductName,   &EnterpriseRecord::ProductGOST,
      &EnterpriseRecord::ProductKind,   &EnterpriseRecord::Ownership,
      &EnterpriseRecord::Name,          &EnterpriseRecord::Industry,
      &EnterpriseRecord::Competition,
  };
  return kSlots[static_cast<std::size_t>(field)];
}

// The enterprise's text that the field's slot stores; read-only for a read-only enterprise.
template <typename E>
requires std::same_as<std::remove_const_t<E>, Enterprise>
auto& EnterpriseText(E& enterprise, TextField field) noexcept {
  switch (field) {
    case TextField::OwnerFullName:
      return enterprise.OwnerInfo.FullName;
    case TextField::OwnerPassport:
      return enterprise.OwnerInfo.Passport;
    case TextField::OwnerINN:
      return enterprise.OwnerInfo.INN;
    case TextField::OwnerOGRNIP:
      return enterprise.OwnerInfo.OGRNIP;
    case TextField::ProductName:
      return enterprise.ProductInfo.Name;
    case TextField::ProductGOST:
      return enterprise.ProductInfo.GOST;
    case TextField::ProductKind:
      return enterprise.ProductInfo.Kind;
    case TextField::Ownership:
      return enterprise.Ownership;
    case TextField::Name:
      return enterprise.Name;
    case TextField::Industry:
      return enterprise.Industry;
    case TextField::Competition:
      break;
  }
  return enterprise.Competition;
}

// The bytes the data file holds for the record: the same record with every text slot's bytes
// after its text zeroed. A record read from a file, or made by hand, may hold anything there.
EnterpriseRecord StoredRecord(const EnterpriseRecord& record) noexcept;
