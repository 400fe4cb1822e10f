#pragma once
// Removing bytes from the middle of a file in place: the bytes after them move down over them,
// and the file is cut. The three things done with such a move: making it, telling whether a file
// is as an interrupted one left it, and putting the old bytes back from a copy of them.
//
// A move is described by where the removed bytes start (`from`), how many there are (`by`) and
// the file's size before it (`oldSize`); its new bytes are a function of its old ones (the byte
// at `from + k` becomes the old byte at `from + by + k`). Writes go in blocks aligned to
// kCopyBlock from the file's start, so each sector of the file is written by one write: however
// an interrupted move is left (a kill, or a power cut that lost, kept or tore its unflushed
// writes in any order), each sector below `oldSize - by` is wholly old or wholly moved, and the
// file's size is the old one or the new one.
//
// Every call answers the system's error code (0 for success), or kShiftCameShort for a read that
// found the file or the old bytes shorter than they must be, and never throws.

#include <cstdint>
#include <functional>

#include "registry/FileSystem.h"

struct RecordShift {
  std::uint64_t From = 0;     // where the removed bytes start
  std::uint64_t By = 0;       // how many bytes are removed
  std::uint64_t OldSize = 0;  // the file's size before the move
  std::uint64_t NewSize() const noexcept { return OldSize - By; }
  std::uint64_t OldBytes() const noexcept { return OldSize - From; }
};

// The unit a medium writes whole or not at all (the smallest there is: a disk of larger sectors
// writes each of these whole too).
inline constexpr std::uint64_t kSector = 512;
// Answered for a read that ended before the bytes it needed.
inline constexpr int kShiftCameShort = -1;

// Moves the bytes after the removed ones down over them, block by block (calling `tick` after
// each), and cuts the file to its new size. Nothing is forced to disk.
int ShiftDown(FileSystem& fs, FileSystem::Handle file, const RecordShift& shift,
              const std::function<void()>& tick);

// Whether the file is as an interrupted move left it: its size between the new and the old one,
// and each sector from `from` on wholly old or wholly moved (past the new end, old or zeros: a
// restore cut short by a power cut leaves zeros where it grew the file). The old bytes from
// `from` on are read from `old`, from its position `oldAt`. Answers the error of a read; `left`
// says what was found.
int ShiftAsLeft(FileSystem& fs, FileSystem::Handle old, std::uint64_t oldAt,
                const RecordShift& shift, FileSystem::Handle file, bool& left,
                const std::function<void()>& tick);

// Puts the old bytes from `from` on back into the file, from the highest block down (so that a
// kill during it leaves a file ShiftAsLeft still recognises), after cutting a file that grew
// beyond the old size; then forces the file to disk.
int PutBackShifted(FileSystem& fs, FileSystem::Handle old, std::uint64_t oldAt,
                   const RecordShift& shift, FileSystem::Handle file,
                   const std::function<void()>& tick);
