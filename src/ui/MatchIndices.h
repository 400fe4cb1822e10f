#pragma once
// The indices of a query's matches, in list order, held in blocks of 65,536 so that collecting
// them never moves them: one pass over the register, four bytes a match, and at most one block
// partly used (memory it never reaches is never touched).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class MatchIndices final {
 public:
  void push_back(std::uint32_t index) {
    if ((m_size & kMask) == 0 && (m_size >> kBits) == m_blocks.size()) {
      m_blocks.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(kBlockSize));
    }
    m_blocks[m_size >> kBits][m_size & kMask] = index;
    ++m_size;
  }
  std::size_t size() const noexcept { return m_size; }
  std::uint32_t operator[](std::size_t i) const noexcept { return m_blocks[i >> kBits][i & kMask]; }

 private:
  static constexpr unsigned kBits = 16;
  static constexpr std::size_t kBlockSize = std::size_t{1} << kBits;
  static constexpr std::size_t kMask = kBlockSize - 1;

  std::vector<std::unique_ptr<std::uint32_t[]>> m_blocks;
  std::size_t m_size = 0;
};
