#include "ui/MemoryReserve.h"

#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

namespace {

// Enough for an error box, with its window, icon and text, to be made and shown.
constexpr std::size_t kReserveSize = std::size_t{32} << 20;
// Per row: a header keeps a few bytes for each section and copies them when it grows; the rest
// is room for the view's own bookkeeping.
constexpr std::size_t kBytesPerTableRow = 64;
// Besides the rows: painting, the scroll bars, and whatever the view makes once.
constexpr std::size_t kTableMargin = std::size_t{8} << 20;

void*& Reserve() {
  static void* reserve = nullptr;
  return reserve;
}

MemoryProbe& Probe() {
  static MemoryProbe probe;
  return probe;
}

}  // namespace

bool KeepMemoryReserve() noexcept {
  if (Reserve()) return true;
  Reserve() = std::malloc(kReserveSize);
  return Reserve() != nullptr;
}

void ReleaseMemoryReserve() noexcept { std::free(std::exchange(Reserve(), nullptr)); }

bool MemoryReserveHeld() noexcept { return Reserve() != nullptr; }

bool MemoryAvailable(std::size_t bytes) {
  if (Probe()) return Probe()(bytes);
  // Asking for the memory and giving it back at once is the cheapest way to learn whether the
  // system would hand it out.
  void* room = std::malloc(bytes);
  std::free(room);
  return room != nullptr;
}

void EnsureMemoryFor(std::size_t bytes) {
  if (!MemoryAvailable(bytes)) throw std::bad_alloc();
}

std::size_t MemoryForTableRows(std::size_t rows) noexcept {
  constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
  if (rows > (most - kTableMargin) / kBytesPerTableRow) return most;
  return rows * kBytesPerTableRow + kTableMargin;
}

void SetMemoryProbe(MemoryProbe probe) { Probe() = std::move(probe); }
