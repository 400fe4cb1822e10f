#pragma once
// Memory kept aside for the day it runs out. Qt cannot survive an allocation that fails inside it,
// so the program makes sure of the room Qt will need: the error box gets a reserve given back just
// before it is shown, and a table checks that its rows' share is there before it takes them.

#include <cstddef>
#include <functional>

// Sets the reserve aside; false when there was no room for it. Taken again after each error box.
bool KeepMemoryReserve() noexcept;
// Gives the reserve back, so that what follows (the error box) has room; harmless without one.
void ReleaseMemoryReserve() noexcept;
bool MemoryReserveHeld() noexcept;

// Whether `bytes` could be allocated now, besides the reserve.
bool MemoryAvailable(std::size_t bytes);
// Throws std::bad_alloc unless they could.
void EnsureMemoryFor(std::size_t bytes);

// What Qt needs to start and show the windows, with the threads it starts on the way (the X
// connection's reader, the paint threads, the accessibility bus): a thread Qt cannot start is
// waited for for ever, so the room is made sure of before any of them.
inline constexpr std::size_t kMemoryToStart = std::size_t{96} << 20;

// The memory a table's header keeps for `rows` rows, with room for it to grow into.
std::size_t MemoryForTableRows(std::size_t rows) noexcept;

// For tests: when set, asked in place of the allocator whether `bytes` are there.
using MemoryProbe = std::function<bool(std::size_t bytes)>;
void SetMemoryProbe(MemoryProbe probe);
