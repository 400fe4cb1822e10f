// Arbitrary bytes as the data file: every whole record loads, converts to an enterprise and back
// to the same bytes (the text tails aside), and saves as exactly the records that were read. Any
// byte string is also taken as UTF-16 text into a text slot and back.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "domain/Business.h"
#include "domain/EnterpriseRecord.h"
#include "domain/RecordFields.h"
#include "domain/ShortText.h"
#include "domain/SummaryColumns.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/MemoryFileSystem.h"
#include "registry/ChangeLog.h"
#include "registry/EnterpriseList.h"

namespace {

void CheckRecord(const EnterpriseRecord& record) {
  const Enterprise enterprise(record);
  const EnterpriseRecord back = ToRecord(enterprise);
  // Every byte of the code page reads as its own character and writes back as itself.
  FUZZ_CHECK(back == StoredRecord(record));
  FUZZ_CHECK(Enterprise(back) == enterprise);
  FUZZ_CHECK(enterprise.PartnerCount == record.PartnerCount.Get());
  FUZZ_CHECK(SummaryColumns(record) == SummaryColumns(enterprise));
  FUZZ_CHECK(FromShortText(record.Name).size() == record.Name.Bytes[0]);
}

void CheckText(const std::uint8_t* data, std::size_t size) {
  std::u16string text(size / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  const ShortText slot = ToShortText(text);
  FUZZ_CHECK(std::all_of(slot.Bytes.begin() + 1 + slot.Bytes[0], slot.Bytes.end(),
                         [](std::uint8_t byte) { return byte == 0; }));  // nothing after the text
  const std::u16string stored = FromShortText(slot);
  FUZZ_CHECK(stored.size() == slot.Bytes[0]);
  FUZZ_CHECK(stored.size() <= 255 && stored.size() <= text.size());
  FUZZ_CHECK(ToShortText(stored) == slot);  // storing what was read changes nothing
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryFileSystem fs;
  fs.Files["in.clt"].assign(data, data + size);
  const std::size_t whole = size / kEnterpriseRecordSize;

  EnterpriseList list("in.clt", fs);
  std::vector<std::size_t> rows;
  EnterpriseList::Listener listener;
  listener.Added = [&](std::size_t index) { rows.push_back(index); };
  list.SetListener(std::move(listener));
  list.LoadAll();
  // The load replaces the list whole, with one reset and no addition told row by row, and
  // keeps no handle on the file: the lock is taken for a change only.
  FUZZ_CHECK(list.Count() == whole && rows.empty());
  FUZZ_CHECK(fs.OpenCount() == 0);

  std::vector<std::uint8_t> expected;
  for (std::size_t i = 0; i < whole; ++i) {
    EnterpriseRecord record;
    std::memcpy(&record, data + i * kEnterpriseRecordSize, kEnterpriseRecordSize);
    CheckRecord(record);
    const EnterpriseRecord canonical = StoredRecord(record);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&canonical);
    expected.insert(expected.end(), bytes, bytes + kEnterpriseRecordSize);
  }

  // The trailing fragment is gone after the save, the records are there in order.
  list.SaveAll();
  FUZZ_CHECK(fs.OpenCount() == 0);
  // Nothing beside the register but its change log.
  const std::size_t logs = fs.Files.count(ChangeLog::PathFor("in.clt"));
  FUZZ_CHECK(fs.Files.size() == 1 + logs);
  FUZZ_CHECK(fs.Files.at("in.clt") == expected);

  // An addition after the save is appended: the bytes a whole save would write.
  if (whole > 0) {
    EnterpriseRecord first;
    std::memcpy(&first, data, kEnterpriseRecordSize);
    list.AddEnterprise(first);
    expected.insert(expected.end(), expected.begin(), expected.begin() + kEnterpriseRecordSize);
    FUZZ_CHECK(fs.Files.size() == 1 + fs.Files.count(ChangeLog::PathFor("in.clt")));
    FUZZ_CHECK(fs.Files.at("in.clt") == expected);
  }

  CheckText(data, size);
  return 0;
}
