/*
 * Holds the tables of faults for the ways the data file is written, and the two functions that put
 * a fault on a FaultyFileSystem or take it off. A row either names a call to fail, with the error,
 * the file's role and which occurrence, or leaves the call as None and sets a limit on written
 * bytes. Arm turns the role into a name ending and passes both parts on. The message in a row is
 * the text expected from that error, so the two have to be changed together. Tables are built on
 * first use and live until the program ends, so references to them stay valid.
 */
#include "support/FaultCatalogue.h"

#include "registry/SiblingNames.h"
#include "support/OsErrors.h"

namespace {

using Call = FaultyFileSystem::Call;

// EFBIG on Linux; a code with no text of its own on Windows as well.
constexpr int kFileTooLarge = 27;

}  // namespace

// For example, kFileTooLarge gives "I/O error 27".
std::string UnmappedError(int osError) { return "I/O error " + std::to_string(osError); }

// Rows for the register only take effect when the test's data file has a name ending in "in.clt".
// Its journal and temporary names end differently, so a fault on one role does not hit another.
std::string NameEnding(FileRole role) {
  switch (role) {
    case FileRole::Any:
      return {};
    case FileRole::Register:
      return "in.clt";
    case FileRole::NewVersion:
      return EndingOf(Sibling::Temporary);
    case FileRole::Journal:
      return EndingOf(Sibling::Journal);
  }
  return {};
}

// Both settings are made for any fault, so a row with a failing call also lifts the byte limit a
// row before it had set, and a row with only a limit replaces the earlier failing call with None.
void Arm(FaultyFileSystem& fs, const NamedFault& fault) {
  fs.FailOn(fault.Call, fault.OsError, fault.Occurrence, NameEnding(fault.File));
  fs.LimitWrittenBytes(fault.WriteLimit);
}

// Relies on the defaults of NamedFault: no call, and an unlimited number of bytes. Changing those
// defaults would change what disarming does.
void Disarm(FaultyFileSystem& fs) { Arm(fs, NamedFault{}); }

// The journal's rows use the NewVersion role because it is written and flushed under a temporary
// name, before it gets its own. The last three rows fail on the register itself, when the journal
// already has its name.
const std::vector<NamedFault>& DeletionFaults() {
  static const std::vector<NamedFault> faults{
      {"the journal is not written", Call::Write, oserror::kDiskFull, 1, FileRole::NewVersion,
       kUnlimitedBytes, "Disk full"},
      {"the journal is not flushed", Call::Sync, oserror::kDeviceFailure, 1, FileRole::NewVersion,
       kUnlimitedBytes, UnmappedError(oserror::kDeviceFailure)},
      {"the records are not moved", Call::Write, oserror::kDeviceFailure, 1, FileRole::Register,
       kUnlimitedBytes, UnmappedError(oserror::kDeviceFailure)},
      {"the register is not cut", Call::Truncate, oserror::kDeviceFailure, 1, FileRole::Register,
       kUnlimitedBytes, UnmappedError(oserror::kDeviceFailure)},
      {"the moved register is not flushed", Call::Sync, oserror::kDeviceFailure, 1,
       FileRole::Register, kUnlimitedBytes, UnmappedError(oserror::kDeviceFailure)},
  };
  return faults;
}

// Occurrence 2 lets the first open or status of the register through and fails the one on the file
// to be replaced. The "second write" row needs a save that makes at least two write calls, and the
// limit of 100000 needs one that writes more than that many bytes; with a smaller list these
// faults would not happen.
const std::vector<NamedFault>& NewVersionFaults() {
  static const std::vector<NamedFault> faults{
      {"open of the file to be replaced", Call::Open, oserror::kAccessDenied, 2, FileRole::Register,
       kUnlimitedBytes, "File access denied"},
      {"open of the new version", Call::Open, oserror::kTooManyOpenFiles, 1, FileRole::NewVersion,
       kUnlimitedBytes, "Too many open files"},
      {"new version on a full disk", Call::Open, oserror::kDiskFull, 1, FileRole::NewVersion,
       kUnlimitedBytes, "Disk full"},
      {"first status of the register", Call::GetStatus, oserror::kDeviceFailure, 1,
       FileRole::Register, kUnlimitedBytes, UnmappedError(oserror::kDeviceFailure)},
      {"status of the file to be replaced", Call::GetStatus, oserror::kDeviceFailure, 2,
       FileRole::Register, kUnlimitedBytes, UnmappedError(oserror::kDeviceFailure)},
      {"write", Call::Write, oserror::kDeviceFailure, 1, FileRole::NewVersion, kUnlimitedBytes,
       UnmappedError(oserror::kDeviceFailure)},
      {"second write", Call::Write, oserror::kDiskFull, 2, FileRole::NewVersion, kUnlimitedBytes,
       "Disk full"},
      {"disk full just past the first record", Call::None, 0, 0, FileRole::Any, 3000, "Disk full"},
      {"disk full part of the way", Call::None, 0, 0, FileRole::Any, 100000, "Disk full"},
      {"disk full at once", Call::None, 0, 0, FileRole::Any, 0, "Disk full"},
      {"flush to disk", Call::Sync, oserror::kDeviceFailure, 1, FileRole::NewVersion,
       kUnlimitedBytes, UnmappedError(oserror::kDeviceFailure)},
      {"rename across devices", Call::Rename, oserror::kNotSameDevice, 1, FileRole::NewVersion,
       kUnlimitedBytes, UnmappedError(oserror::kNotSameDevice)},
      {"rename refused", Call::Rename, oserror::kAccessDenied, 1, FileRole::NewVersion,
       kUnlimitedBytes, "File access denied"},
  };
  return faults;
}

// The note of the new bytes is the one row with the Journal role. Its occurrence is 1 although the
// journal was written before, since those earlier writes went to the temporary name and do not
// count for this ending.
const std::vector<NamedFault>& RewriteInPlaceFaults() {
  static const std::vector<NamedFault> faults{
      {"journal cannot be made", Call::Open, oserror::kTooManyOpenFiles, 1, FileRole::NewVersion,
       kUnlimitedBytes, "Too many open files"},
      {"journal on a full disk", Call::Write, oserror::kDiskFull, 1, FileRole::NewVersion,
       kUnlimitedBytes, "Disk full"},
      {"journal not flushed", Call::Sync, oserror::kDeviceFailure, 1, FileRole::NewVersion,
       kUnlimitedBytes, UnmappedError(oserror::kDeviceFailure)},
      {"first write of the rewrite", Call::Write, oserror::kDeviceFailure, 1, FileRole::Register,
       kUnlimitedBytes, UnmappedError(oserror::kDeviceFailure)},
      {"the journal's note of the new bytes", Call::Write, oserror::kDiskFull, 1, FileRole::Journal,
       kUnlimitedBytes, "Disk full"},
      {"cut to the new length", Call::Truncate, oserror::kDeviceFailure, 1, FileRole::Register,
       kUnlimitedBytes, UnmappedError(oserror::kDeviceFailure)},
      {"flush of the rewrite", Call::Sync, oserror::kDeviceFailure, 1, FileRole::Register,
       kUnlimitedBytes, UnmappedError(oserror::kDeviceFailure)},
  };
  return faults;
}

// The flush here is SyncData, unlike the other tables, which fail Sync; a fault on Sync would not
// meet this step. An addition writes a single record, so the limit of 1000 is meant to run out
// inside it, while 0 refuses its first byte.
const std::vector<NamedFault>& AppendFaults() {
  static const std::vector<NamedFault> faults{
      {"position at the end", Call::SetPosition, oserror::kDeviceFailure, 1, FileRole::Register,
       kUnlimitedBytes, UnmappedError(oserror::kDeviceFailure)},
      {"write", Call::Write, oserror::kDeviceFailure, 1, FileRole::Register, kUnlimitedBytes,
       UnmappedError(oserror::kDeviceFailure)},
      {"file size limit", Call::Write, kFileTooLarge, 1, FileRole::Register, kUnlimitedBytes,
       UnmappedError(kFileTooLarge)},
      {"disk full part of the way", Call::None, 0, 0, FileRole::Any, 1000, "Disk full"},
      {"disk full at once", Call::None, 0, 0, FileRole::Any, 0, "Disk full"},
      {"flush to disk", Call::SyncData, oserror::kDeviceFailure, 1, FileRole::Register,
       kUnlimitedBytes, UnmappedError(oserror::kDeviceFailure)},
  };
  return faults;
}
