/*
 * Pins down the byte layout of a stored enterprise record and the conversions around it. Most
 * tests start from one enterprise whose fields all differ, turn it into a record with ToRecord,
 * then check the raw bytes, the enterprise read back, or the summary row drawn from it. Two tests
 * instead fill a record with a non-zero pattern first, so that bytes left untouched by the code
 * under test show up.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "domain/Business.h"
#include "domain/EnterpriseRecord.h"
#include "domain/RecordFields.h"
#include "domain/SummaryColumns.h"

namespace {

// The record's bytes as the data file holds them.
std::array<std::uint8_t, kEnterpriseRecordSize> BytesOf(const EnterpriseRecord& record) {
  std::array<std::uint8_t, kEnterpriseRecordSize> bytes{};
  std::memcpy(bytes.data(), &record, bytes.size());
  return bytes;
}

// No two texts are equal and the four bytes of the count differ, so a swapped field or a reversed
// byte order can't pass unnoticed.
Enterprise DistinctEnterprise() {
  Enterprise e;
  e.Name = u"name";
  e.Ownership = u"ownership";
  e.Industry = u"industry";
  e.PartnerCount = 0x01020304;
  e.Competition = u"competition";
  e.OwnerInfo = {u"fullname", u"passport", u"inn", u"ogrnip"};
  e.ProductInfo = {u"product", u"gost", u"kind"};
  return e;
}

TEST(EnterpriseRecord, EveryFieldLandsAtItsOffset) {
  const auto bytes = BytesOf(ToRecord(DistinctEnterprise()));
  struct Field {
    std::size_t offset;
    std::string text;
  };
  const Field fields[] = {
      {0, "fullname"},   {256, "passport"},  {512, "inn"},          {768, "ogrnip"},
      {1024, "product"}, {1280, "gost"},     {1536, "kind"},        {1792, "ownership"},
      {2048, "name"},    {2304, "industry"}, {2564, "competition"},
  };
  for (const auto& f : fields) {
    // A slot starts with its length, then the text: for "passport", byte 256 holds 8 and bytes 257
    // to 264 the letters. The length is asserted first because the next check reads that many
    // bytes.
    ASSERT_EQ(bytes[f.offset], f.text.size()) << f.text;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[f.offset + 1]), f.text.size()),
              f.text);
  }
  EXPECT_EQ(bytes[2560], 0x04);
  EXPECT_EQ(bytes[2561], 0x03);
  EXPECT_EQ(bytes[2562], 0x02);
  EXPECT_EQ(bytes[2563], 0x01);
}

TEST(EnterpriseRecord, NegativeCountIsLittleEndianTwosComplement) {
  Enterprise e;
  e.PartnerCount = -5;
  const auto bytes = BytesOf(ToRecord(e));
  EXPECT_EQ(bytes[2560], 0xFB);
  EXPECT_EQ(bytes[2561], 0xFF);
  EXPECT_EQ(bytes[2562], 0xFF);
  EXPECT_EQ(bytes[2563], 0xFF);
  EXPECT_EQ(Enterprise(ToRecord(e)).PartnerCount, -5);
}

// A round trip alone would miss two fields swapped the same way in both directions; the offsets
// test catches that.
TEST(EnterpriseRecord, ConversionsMapFieldsByName) {
  const Enterprise original = DistinctEnterprise();
  EXPECT_EQ(Enterprise(ToRecord(original)), original);
}

TEST(EnterpriseRecord, WritingOverAnotherRecordLeavesNothingOfIt) {
  for (const Enterprise& e : {DistinctEnterprise(), Enterprise{}}) {
    EnterpriseRecord record;
    std::memset(static_cast<void*>(&record), 0xA5, sizeof record);
    WriteRecord(e, record);
    EXPECT_EQ(BytesOf(record), BytesOf(ToRecord(e)));
  }
  EXPECT_EQ(BytesOf(ToRecord(Enterprise{})), BytesOf(EnterpriseRecord{}));
}

// A record from a file or from a hand may hold anything after a slot's text; the file holds the
// text and zeros, the count as it is.
TEST(EnterpriseRecord, StoredRecordZeroesEverySlotAfterItsTextAndKeepsTheRest) {
  for (const std::uint8_t length : {std::uint8_t{0}, std::uint8_t{3}, std::uint8_t{255}}) {
    SCOPED_TRACE(int{length});
    EnterpriseRecord record;
    std::memset(static_cast<void*>(&record), 0xA5, sizeof record);
    // Set after the fill, which would otherwise leave 0xA5, a length of 165, in every slot.
    for (const TextField field : kTextFields) (record.*RecordSlot(field)).Bytes[0] = length;
    const EnterpriseRecord stored = StoredRecord(record);
    for (const TextField field : kTextFields) {
      const auto& before = (record.*RecordSlot(field)).Bytes;
      const auto& after = (stored.*RecordSlot(field)).Bytes;
      for (std::size_t i = 0; i < kShortTextSize; ++i) {
        // Index 0 is the length byte itself, hence <=: with length 3, bytes 0 to 3 stay and the
        // rest become zero; with 255 nothing is cleared.
        ASSERT_EQ(after[i], i <= length ? before[i] : 0) << "field " << int(field) << " byte " << i;
      }
    }
    EXPECT_EQ(stored.PartnerCount, record.PartnerCount);
  }
}

TEST(EnterpriseRecord, AllZeroRecordGivesAnEmptyEnterprise) {
  const Enterprise e{EnterpriseRecord{}};
  EXPECT_EQ(e, Enterprise{});
  EXPECT_TRUE(e.Name.empty());
  EXPECT_EQ(e.PartnerCount, 0);
}

TEST(SummaryColumnsOfRecord, FiveColumnsInOrder) {
  const SummaryRow row = SummaryColumns(ToRecord(DistinctEnterprise()));
  EXPECT_EQ(row, (SummaryRow{u"name", u"fullname", u"ownership", u"product", u"industry"}));
  const auto& headers = SummaryHeaders();
  EXPECT_EQ(headers[0], u"Название");
  EXPECT_EQ(headers[1], u"Владелец");
  EXPECT_EQ(headers[2], u"Форма собственности");
  EXPECT_EQ(headers[3], u"Продукция");
  EXPECT_EQ(headers[4], u"Отрасль");
}

TEST(SummaryColumnsOfRecord, AnEnterpriseShowsWhatItsRecordWouldShow) {
  Enterprise e = DistinctEnterprise();
  // The 300 letters are cut to the 255 a slot holds, which drops the final 中 too; Industry is
  // short, so there the character survives the cut and shows up as a question mark.
  e.Name = std::u16string(300, u'Щ') + u"中";
  e.Industry = u"Завод 中";
  EXPECT_EQ(SummaryColumns(e), SummaryColumns(ToRecord(e)));
  EXPECT_EQ(SummaryColumns(e)[0], std::u16string(255, u'Щ'));
  EXPECT_EQ(SummaryColumns(e)[4], u"Завод ?");
}

}  // namespace
