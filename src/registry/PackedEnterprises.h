#pragma once
// The register's enterprises held compactly: every text as the code page bytes the data file
// stores, in an arena of large blocks, one run of blocks per field; an enterprise is decoded to
// UTF-16 only when someone asks for it. A million enterprises then take about as much memory as
// their texts, and a query reads one field's bytes one after another.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "domain/Business.h"
#include "domain/EnterpriseRecord.h"
#include "domain/RecordFields.h"
#include "domain/SummaryColumns.h"

class PackedEnterprises final {
 public:
  // The enterprises in order, each decoded as it is reached.
  class Iterator final {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Enterprise;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Enterprise;

    Iterator(const PackedEnterprises& owner, std::size_t index) : m_owner(&owner), m_index(index) {}
    Enterprise operator*() const { return m_owner->Decode(m_index); }
    Iterator& operator++() {
      ++m_index;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++m_index;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_index == b.m_index; }

   private:
    const PackedEnterprises* m_owner;
    std::size_t m_index;
  };

  PackedEnterprises();

  std::size_t size() const noexcept { return m_partnerCounts.size(); }
  // Room for this many enterprises in the per-enterprise tables; the texts grow block by block,
  // so that no growth ever moves them.
  void reserve(std::size_t count);
  // Makes the room the record's enterprise needs: the emplace_back of the same record that
  // follows then cannot fail.
  void MakeRoomFor(const EnterpriseRecord& record);
  // Copies the record's texts into the arena, each once, with no allocation of its own.
  void emplace_back(const EnterpriseRecord& record);
  void pop_back() noexcept;
  // Later enterprises move one place towards the front. The texts stay in the arena, unreferenced:
  // a few hundred bytes per deletion, gone when the program ends.
  void erase(std::size_t index);
  // No enterprises, and their memory given back.
  void clear() noexcept;

  // The text's code page bytes, exactly the L bytes of its slot; valid until the next change.
  std::string_view Text(std::size_t index, TextField field) const noexcept {
    const Column& column = m_columns[static_cast<std::size_t>(field)];
    const std::uint32_t start = column.Starts[index];
    const unsigned char* slot = column.Blocks[start >> kBlockBits].get() + (start & kBlockMask);
    return {reinterpret_cast<const char*>(slot + 1), slot[0]};
  }
  std::int32_t PartnerCount(std::size_t index) const noexcept { return m_partnerCounts[index]; }

  // The enterprise as the record it came from would construct it.
  Enterprise Decode(std::size_t index) const;
  // The five summary texts, decoded straight from the bytes.
  SummaryRow Summary(std::size_t index) const;
  // Writes every byte of the record as the data file stores it: the texts as they were read,
  // zeros after each.
  void WriteRecord(std::size_t index, EnterpriseRecord& record) const noexcept;

  Iterator begin() const noexcept { return {*this, 0}; }
  Iterator end() const noexcept { return {*this, size()}; }

 private:
  // Blocks of 1 MiB: few enough for a million enterprises to need only a few hundred, and a text
  // (at most 256 bytes with its length) never straddles two.
  static constexpr unsigned kBlockBits = 20;
  static constexpr std::uint32_t kBlockSize = std::uint32_t{1} << kBlockBits;
  static constexpr std::uint32_t kBlockMask = kBlockSize - 1;

  // One field's texts: each one a length byte and its bytes, where Starts says.
  struct Column {
    std::vector<std::unique_ptr<unsigned char[]>> Blocks;
    std::vector<std::uint32_t> Starts;
    // Where the next text goes, counted over all the column's blocks.
    std::uint64_t End = 0;

    // Where a text of this length would start: a text never straddles two blocks, one that would
    // starts the next block.
    std::uint64_t StartFor(std::size_t length) const;
    // Makes sure the block where a text of this length would go exists.
    void MakeRoomFor(std::size_t length);
    // Stores the text where StartFor says, in room made before: no allocation, no failure.
    void Append(const ShortText& slot);
  };

  std::array<Column, kTextFieldCount> m_columns;
  std::vector<std::int32_t> m_partnerCounts;
};
