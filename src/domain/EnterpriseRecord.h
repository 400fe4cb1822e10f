#pragma once
// The 2820-byte record of one enterprise: the data file's record and the form in which a new
// enterprise travels from the add dialog to the register.

#include <array>
#include <cstddef>
#include <cstdint>

#include "domain/ShortText.h"

// A signed 32-bit integer stored little-endian whatever the host's byte order.
struct LittleEndianInt32 {
  std::array<std::uint8_t, 4> Bytes{};

  std::int32_t Get() const noexcept;
  void Set(std::int32_t value) noexcept;

  friend bool operator==(const LittleEndianInt32&, const LittleEndianInt32&) = default;
};

// The record is packed: every member is a byte array, so there is no padding between fields.
// Its field order differs from the classes' order; conversions go field by field by name.
struct EnterpriseRecord {
  ShortText OwnerFullName;
  ShortText OwnerPassport;
  ShortText OwnerINN;
  ShortText OwnerOGRNIP;
  ShortText ProductName;
  ShortText ProductGOST;
  ShortText ProductKind;
  ShortText Ownership;
  ShortText Name;
  ShortText Industry;
  LittleEndianInt32 PartnerCount;
  ShortText Competition;

  friend bool operator==(const EnterpriseRecord&, const EnterpriseRecord&) = default;
};

inline constexpr std::size_t kEnterpriseRecordSize = 2820;

static_assert(sizeof(EnterpriseRecord) == kEnterpriseRecordSize);
static_assert(alignof(EnterpriseRecord) == 1);
static_assert(offsetof(EnterpriseRecord, OwnerFullName) == 0);
static_assert(offsetof(EnterpriseRecord, OwnerPassport) == 256);
static_assert(offsetof(EnterpriseRecord, OwnerINN) == 512);
static_assert(offsetof(EnterpriseRecord, OwnerOGRNIP) == 768);
static_assert(offsetof(EnterpriseRecord, ProductName) == 1024);
static_assert(offsetof(EnterpriseRecord, ProductGOST) == 1280);
static_assert(offsetof(EnterpriseRecord, ProductKind) == 1536);
static_assert(offsetof(EnterpriseRecord, Ownership) == 1792);
static_assert(offsetof(EnterpriseRecord, Name) == 2048);
static_assert(offsetof(EnterpriseRecord, Industry) == 2304);
static_assert(offsetof(EnterpriseRecord, PartnerCount) == 2560);
static_assert(offsetof(EnterpriseRecord, Competition) == 2564);
