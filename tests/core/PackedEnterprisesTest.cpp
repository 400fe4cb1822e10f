#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "domain/Business.h"
#include "domain/SummaryColumns.h"
#include "registry/EnterpriseList.h"
#include "registry/PackedEnterprises.h"
#include "support/TestFiles.h"

namespace {

ShortText* Slots(EnterpriseRecord& r, std::size_t field) {
  ShortText* const slots[] = {&r.OwnerFullName, &r.OwnerPassport, &r.OwnerINN,    &r.OwnerOGRNIP,
                              &r.ProductName,   &r.ProductGOST,   &r.ProductKind, &r.Ownership,
                              &r.Name,          &r.Industry,      &r.Competition};
  return slots[field];
}

// A record whose slot f holds `lengths[f]` bytes, each a different function of the record's
// number and the field, and whose tails are filled with 0xEE: the tails must not travel.
EnterpriseRecord RawRecord(std::size_t number, const std::size_t (&lengths)[kTextFieldCount]) {
  EnterpriseRecord r;
  for (std::size_t f = 0; f < kTextFieldCount; ++f) {
    auto& bytes = Slots(r, f)->Bytes;
    bytes.fill(0xEE);
    bytes[0] = static_cast<std::uint8_t>(lengths[f]);
    for (std::size_t i = 1; i <= lengths[f]; ++i) {
      bytes[i] = static_cast<std::uint8_t>(number * 31 + f * 7 + i);
    }
  }
  r.PartnerCount.Set(static_cast<std::int32_t>(number) - 3);
  return r;
}

// The record as any writer stores it: zeros after each text.
EnterpriseRecord Canonical(EnterpriseRecord r) {
  for (std::size_t f = 0; f < kTextFieldCount; ++f) {
    auto& bytes = Slots(r, f)->Bytes;
    std::fill(bytes.begin() + 1 + bytes[0], bytes.end(), std::uint8_t{0});
  }
  return r;
}

// Everything a reader can ask for agrees with the record the enterprise came from.
void ExpectHolds(const PackedEnterprises& packed, std::size_t index, EnterpriseRecord r) {
  SCOPED_TRACE("enterprise " + std::to_string(index));
  EnterpriseRecord written;
  written.Name.Bytes.fill(0x55);  // a reused buffer: every byte must be written
  packed.WriteRecord(index, written);
  EXPECT_TRUE(written == Canonical(r));
  EXPECT_TRUE(packed.Decode(index) == Enterprise(r));
  EXPECT_EQ(packed.Summary(index), SummaryColumns(r));
  EXPECT_EQ(packed.PartnerCount(index), r.PartnerCount.Get());
  for (std::size_t f = 0; f < kTextFieldCount; ++f) {
    const auto& bytes = Slots(r, f)->Bytes;
    const std::string_view text = packed.Text(index, static_cast<TextField>(f));
    ASSERT_EQ(text.size(), bytes[0]);
    EXPECT_EQ(std::memcmp(text.data(), bytes.data() + 1, bytes[0]), 0) << "field " << f;
  }
}

TEST(PackedEnterprises, HoldsEveryByteOfEveryTextAndNothingOfTheTails) {
  struct Case {
    const char* label;
    std::size_t lengths[kTextFieldCount];
  };
  const Case cases[] = {
      {"all empty", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"all full", {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
      {"mixed", {1, 0, 255, 12, 254, 3, 0, 7, 100, 30, 2}},
  };
  PackedEnterprises packed;
  std::vector<EnterpriseRecord> records;
  for (const Case& c : cases) {
    records.push_back(RawRecord(records.size(), c.lengths));
    packed.emplace_back(records.back());
  }
  ASSERT_EQ(packed.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) ExpectHolds(packed, i, records[i]);
}

// Full texts fill a block of the arena every 4,096 enterprises: texts on both sides of a block's
// end read back whole.
TEST(PackedEnterprises, TextsAcrossManyBlocks) {
  const std::size_t full[kTextFieldCount] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  const std::size_t mixed[kTextFieldCount] = {200, 0, 17, 255, 1, 90, 255, 33, 254, 4, 128};
  PackedEnterprises packed;
  std::vector<EnterpriseRecord> records;
  for (std::size_t i = 0; i < 10'000; ++i) {
    records.push_back(RawRecord(i, i % 3 == 0 ? mixed : full));
    packed.emplace_back(records.back());
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    EnterpriseRecord written;
    packed.WriteRecord(i, written);
    ASSERT_TRUE(written == Canonical(records[i])) << "enterprise " << i;
  }
}

// The list's changes: a removal closes the gap, the last one's too, and later additions keep their
// own texts.
TEST(PackedEnterprises, RemovalsAndLaterAdditions) {
  const std::size_t lengths[kTextFieldCount] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const std::size_t longer[kTextFieldCount] = {50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};
  std::vector<EnterpriseRecord> expected;
  PackedEnterprises packed;
  for (std::size_t i = 0; i < 6; ++i) {
    expected.push_back(RawRecord(i, lengths));
    packed.emplace_back(expected.back());
  }
  packed.erase(2);
  expected.erase(expected.begin() + 2);
  packed.erase(0);
  expected.erase(expected.begin());
  packed.emplace_back(RawRecord(40, longer));
  packed.erase(packed.size() - 1);
  packed.erase(packed.size() - 1);
  expected.pop_back();
  packed.erase(packed.size() - 1);
  expected.pop_back();
  expected.push_back(RawRecord(41, lengths));
  packed.emplace_back(expected.back());
  expected.push_back(RawRecord(42, longer));
  packed.emplace_back(expected.back());

  ASSERT_EQ(packed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) ExpectHolds(packed, i, expected[i]);
  std::size_t visited = 0;
  for (const Enterprise& e : packed) EXPECT_TRUE(e == Enterprise(expected[visited++]));
  EXPECT_EQ(visited, expected.size());
}

TEST(EnterpriseListAccess, OutsideTheListThrowsOrReadsEmpty) {
  ScratchFolder folder;
  WriteBytes(folder / "in.clt", FileOf({SampleRecord(u"Альфа"), SampleRecord(u"Бета")}));
  EnterpriseList list(folder / "in.clt");
  list.LoadAll();
  EXPECT_EQ(list.At(1).Name, u"Бета");
  EXPECT_EQ(list.Summary(0), SummaryColumns(SampleRecord(u"Альфа")));
  EXPECT_THROW(list.At(2), std::out_of_range);
  EXPECT_EQ(list.Summary(2), SummaryRow{});
}

}  // namespace
