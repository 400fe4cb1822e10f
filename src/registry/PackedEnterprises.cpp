/*
 * Stores enterprises by column: each text field has its own byte blocks and a table of 32-bit
 * offsets into them, and the partner counts have a table beside these. A text is kept undecoded,
 * as a length byte and its bytes, within a single block. Adding takes two passes, one that grows
 * the tables and one that copies without allocating. Reading decodes copies, so changing them
 * leaves the store as it was.
 */
#include "registry/PackedEnterprises.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "domain/CodePage.h"

namespace {

// Room for one more element, growing as push_back would.
template <typename T>
void MakeRoomForOne(std::vector<T>& items) {
  // Capacity goes 0, 16, 32, 64: reserving just one more each time could move all the elements on
  // every addition.
  if (items.size() == items.capacity()) items.reserve(std::max<std::size_t>(16, 2 * items.size()));
}

std::u16string Decoded(std::string_view bytes) {
  std::u16string text(bytes.size(), u'\0');
  codepage::DecodeInto(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       text.data());
  return text;
}

}  // namespace

PackedEnterprises::PackedEnterprises() = default;

// Finds where a text goes without changing anything. If blocks had 1024 bytes, with End at 1000,
// 23 bytes plus the length byte would just fit, while 30 would reach 1031 and so start at 1024, in
// the next block.
std::uint64_t PackedEnterprises::Column::StartFor(std::size_t length) const {
  std::uint64_t start = End;
  if ((start & kBlockMask) + 1 + length > kBlockSize) start = (start | kBlockMask) + 1;
  // Append narrows the start to 32 bits, so the limit is checked here, before any text is stored.
  if (start + 1 + length > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("The register's texts exceed 4 GiB in one field");
  }
  return start;
}

void PackedEnterprises::Column::MakeRoomFor(std::size_t length) {
  const auto block = static_cast<std::size_t>(StartFor(length) >> kBlockBits);
  // A start is at most one block past the last, so one new block is enough; after pop_back the
  // block may exist already.
  if (block == Blocks.size()) {
    // Left uninitialised: memory the texts never reach is never touched.
    Blocks.push_back(std::make_unique_for_overwrite<unsigned char[]>(kBlockSize));
  }
}

// Needs MakeRoomFor with the same length first. A text of 5 bytes copies 6, its length byte
// included, and moves End to start + 6.
void PackedEnterprises::Column::Append(const ShortText& slot) {
  const std::size_t length = slot.Bytes[0];
  const std::uint64_t start = StartFor(length);
  const auto block = static_cast<std::size_t>(start >> kBlockBits);
  Starts.push_back(static_cast<std::uint32_t>(start));
  std::memcpy(Blocks[block].get() + (start & kBlockMask), slot.Bytes.data(), 1 + length);
  End = start + 1 + length;
}

void PackedEnterprises::reserve(std::size_t count) {
  for (Column& column : m_columns) column.Starts.reserve(count);
  m_partnerCounts.reserve(count);
}

void PackedEnterprises::MakeRoomFor(const EnterpriseRecord& record) {
  for (Column& column : m_columns) MakeRoomForOne(column.Starts);
  MakeRoomForOne(m_partnerCounts);
  for (std::size_t field = 0; field < kTextFieldCount; ++field) {
    m_columns[field].MakeRoomFor((record.*RecordSlot(kTextFields[field])).Bytes[0]);
  }
}

void PackedEnterprises::emplace_back(const EnterpriseRecord& record) {
  // Every table grows first, so that a failure leaves them all as they were.
  MakeRoomFor(record);
  for (std::size_t field = 0; field < kTextFieldCount; ++field) {
    m_columns[field].Append(record.*RecordSlot(kTextFields[field]));
  }
  m_partnerCounts.push_back(record.PartnerCount.Get());
}

void PackedEnterprises::pop_back() noexcept {
  // The last enterprise's texts are the highest ones still referred to: the next one reuses
  // their room.
  for (Column& column : m_columns) {
    // Needs at least one enterprise. Blocks stay allocated for later texts.
    column.End = column.Starts.back();
    column.Starts.pop_back();
  }
  m_partnerCounts.pop_back();
}

// The removed texts' bytes stay in their blocks unreferenced. The remaining starts keep their
// ascending order, which pop_back relies on when it moves End back.
void PackedEnterprises::erase(std::size_t index) {
  const auto at = static_cast<std::ptrdiff_t>(index);
  for (Column& column : m_columns) column.Starts.erase(column.Starts.begin() + at);
  m_partnerCounts.erase(m_partnerCounts.begin() + at);
}

void PackedEnterprises::clear() noexcept {
  for (Column& column : m_columns) {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // End must return to 0 along with the blocks, or the next text would be placed in a block that
    // is gone.
    std::vector<std::unique_ptr<unsigned char[]>>().swap(column.Blocks);
    std::vector<std::uint32_t>().swap(column.Starts);
    column.End = 0;
  }
  std::vector<std::int32_t>().swap(m_partnerCounts);
}

Enterprise PackedEnterprises::Decode(std::size_t index) const {
  Enterprise enterprise;
  for (const TextField field : kTextFields) {
    EnterpriseText(enterprise, field) = Decoded(Text(index, field));
  }
  enterprise.PartnerCount = PartnerCount(index);
  return enterprise;
}

SummaryRow PackedEnterprises::Summary(std::size_t index) const {
  SummaryRow row;
  for (std::size_t column = 0; column < kSummaryColumnCount; ++column) {
    row[column] = Decoded(Text(index, kSummaryFields[column]));
  }
  return row;
}

void PackedEnterprises::WriteRecord(std::size_t index, EnterpriseRecord& record) const noexcept {
  for (const TextField field : kTextFields) {
    const std::string_view text = Text(index, field);
    ShortText& slot = record.*RecordSlot(field);
    slot.Bytes[0] = static_cast<std::uint8_t>(text.size());
    std::memcpy(slot.Bytes.data() + 1, text.data(), text.size());
    // The caller's record may still hold a longer text past the bytes just copied.
    ZeroTail(slot);
  }
  record.PartnerCount.Set(PartnerCount(index));
}
