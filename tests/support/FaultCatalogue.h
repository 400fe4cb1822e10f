#pragma once
// The named faults of the data file's writes, one table for every test that makes them: the call
// that fails, the system's error, which file it is on (by its role), and the error's text. The core
// tests read the tables directly; the window tests through FaultRows.h.

#include <cstddef>
#include <string>
#include <vector>

#include "support/FaultyFileSystem.h"

// The file a fault is on, by the part it plays in a save.
enum class FileRole {
  Any,         // whichever file the call is on
  Register,    // the data file itself
  NewVersion,  // a new file made beside it (a new version, or a journal before it is named)
  Journal,     // the journal of a rewrite in place, under its own name
};

// How the name of a file in that role ends, as FaultyFileSystem::FailOn takes it.
std::string NameEnding(FileRole role);

inline constexpr std::size_t kUnlimitedBytes = static_cast<std::size_t>(-1);

struct NamedFault {
  std::string Name;
  FaultyFileSystem::Call Call = FaultyFileSystem::Call::None;
  int OsError = 0;
  int Occurrence = 0;  // the how-manieth such call on that file fails, counted from 1
  FileRole File = FileRole::Any;
  std::size_t WriteLimit = kUnlimitedBytes;  // bytes the disk takes before it is full
  std::string Message;                       // the error's text, as IoError::what() gives it
};

// The text of an error the register has no text of its own for: the system's number.
std::string UnmappedError(int osError);

// Makes the fault happen from the next call on; Disarm puts the file layer back to passing
// every call.
void Arm(FaultyFileSystem& fs, const NamedFault& fault);
void Disarm(FaultyFileSystem& fs);

// A deletion's save through a new version and a rename. The register is opened for its lock, then
// again as the file to be replaced, and its status read; then the new version is created,
// written, flushed and renamed.
// A deletion (of an enterprise that is not the last) failing at each of its steps: its journal
// written and flushed, the records after it moved, the file cut and flushed.
const std::vector<NamedFault>& DeletionFaults();
const std::vector<NamedFault>& NewVersionFaults();

// A rewrite in place (a file with a second name) under a journal of its old bytes. The journal is
// written as a new file, flushed and given its name; then the file is written from its start
// (the journal noting each page of new bytes before it is written), cut and flushed.
const std::vector<NamedFault>& RewriteInPlaceFaults();

// An addition to a file that is as it was read appends one record: it is placed at the end, written
// and flushed.
const std::vector<NamedFault>& AppendFaults();
