#include "registry/PackedEnterprises.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "domain/CodePage.h"

namespace {

// The record's slot for each field, in the order of TextField.
constexpr std::array<ShortText EnterpriseRecord::*, kTextFieldCount> kSlots = {
    &EnterpriseRecord::OwnerFullName, &EnterpriseRecord::OwnerPassport,
    &EnterpriseRecord::OwnerINN,      &EnterpriseRecord::OwnerOGRNIP,
    &EnterpriseRecord::ProductName,   &EnterpriseRecord::ProductGOST,
    &EnterpriseRecord::ProductKind,   &EnterpriseRecord::Ownership,
    &EnterpriseRecord::Name,          &EnterpriseRecord::Industry,
    &EnterpriseRecord::Competition,
};

// Room for one more element, growing as push_back would.
template <typename T>
void MakeRoomForOne(std::vector<T>& items) {
  if (items.size() == items.capacity()) items.reserve(std::max<std::size_t>(16, 2 * items.size()));
}

std::u16string Decoded(std::string_view bytes) {
  std::u16string text(bytes.size(), u'\0');
  codepage::DecodeInto(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       text.data());
  return text;
}

}  // namespace

std::u16string& EnterpriseText(Enterprise& enterprise, TextField field) noexcept {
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

PackedEnterprises::PackedEnterprises() = default;

void PackedEnterprises::Column::Append(const ShortText& slot) {
  const std::size_t length = slot.Bytes[0];
  std::uint64_t start = End;
  // A text never straddles two blocks: one that would starts the next block.
  if ((start & kBlockMask) + 1 + length > kBlockSize) start = (start | kBlockMask) + 1;
  if (start + 1 + length > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("The register's texts exceed 4 GiB in one field");
  }
  const std::size_t block = static_cast<std::size_t>(start >> kBlockBits);
  if (block == Blocks.size()) {
    // Left uninitialised: memory the texts never reach is never touched.
    Blocks.push_back(std::make_unique_for_overwrite<unsigned char[]>(kBlockSize));
  }
  Starts.push_back(static_cast<std::uint32_t>(start));
  std::memcpy(Blocks[block].get() + (start & kBlockMask), slot.Bytes.data(), 1 + length);
  End = start + 1 + length;
}

void PackedEnterprises::reserve(std::size_t count) {
  for (Column& column : m_columns) column.Starts.reserve(count);
  m_partnerCounts.reserve(count);
}

void PackedEnterprises::emplace_back(const EnterpriseRecord& record) {
  // All the tables grow first, so that a failure part of the way leaves them in step.
  for (Column& column : m_columns) MakeRoomForOne(column.Starts);
  MakeRoomForOne(m_partnerCounts);
  std::size_t done = 0;
  try {
    for (; done < kTextFieldCount; ++done) m_columns[done].Append(record.*kSlots[done]);
  } catch (...) {
    for (std::size_t i = 0; i < done; ++i) m_columns[i].Starts.pop_back();
    throw;
  }
  m_partnerCounts.push_back(record.PartnerCount.Get());
}

void PackedEnterprises::pop_back() noexcept {
  // The last enterprise's texts are the highest ones still referred to: the next one reuses
  // their room.
  for (Column& column : m_columns) {
    column.End = column.Starts.back();
    column.Starts.pop_back();
  }
  m_partnerCounts.pop_back();
}

void PackedEnterprises::erase(std::size_t index) {
  const auto at = static_cast<std::ptrdiff_t>(index);
  for (Column& column : m_columns) column.Starts.erase(column.Starts.begin() + at);
  m_partnerCounts.erase(m_partnerCounts.begin() + at);
}

void PackedEnterprises::clear() noexcept {
  for (Column& column : m_columns) {
    std::vector<std::unique_ptr<unsigned char[]>>().swap(column.Blocks);
    std::vector<std::uint32_t>().swap(column.Starts);
    column.End = 0;
  }
  std::vector<std::int32_t>().swap(m_partnerCounts);
}

Enterprise PackedEnterprises::Decode(std::size_t index) const {
  Enterprise enterprise;
  for (std::size_t field = 0; field < kTextFieldCount; ++field) {
    const auto slot = static_cast<TextField>(field);
    EnterpriseText(enterprise, slot) = Decoded(Text(index, slot));
  }
  enterprise.PartnerCount = PartnerCount(index);
  return enterprise;
}

SummaryRow PackedEnterprises::Summary(std::size_t index) const {
  return {Decoded(Text(index, TextField::Name)), Decoded(Text(index, TextField::OwnerFullName)),
          Decoded(Text(index, TextField::Ownership)), Decoded(Text(index, TextField::ProductName)),
          Decoded(Text(index, TextField::Industry))};
}

void PackedEnterprises::WriteRecord(std::size_t index, EnterpriseRecord& record) const noexcept {
  for (std::size_t field = 0; field < kTextFieldCount; ++field) {
    const std::string_view text = Text(index, static_cast<TextField>(field));
    unsigned char* const bytes = (record.*kSlots[field]).Bytes.data();
    bytes[0] = static_cast<unsigned char>(text.size());
    std::memcpy(bytes + 1, text.data(), text.size());
    std::fill(bytes + 1 + text.size(), bytes + kShortTextSize, std::uint8_t{0});
  }
  record.PartnerCount.Set(PartnerCount(index));
}
