#pragma once
// The register's lock: the one room that knows how copies of the program keep out of each
// other's way. It owns
//   - the lock itself: one byte of the register's file (kRegisterLockByte), locked through an
//     open handle of it, which every copy on every system sees;
//   - taking it for a change: waiting (with a deadline and a ticker the user can cancel by)
//     until the lock of the file the name gives is this copy's, making the file when there is
//     none, and checking after locking that the name still gives the file locked;
//   - a new version being put in place by another copy, whose lock counts as the register's
//     (where an open file cannot be replaced, that copy lets the old file's lock go for the
//     rename);
//   - the file a rewrite writes: the lock moves to a file put in place behind this program's
//     back, or made anew after it was removed;
//   - handing the lock to a new version at the rename, and letting it go. The register is whole
//     and its change logged before the lock goes; the handles of a file replaced are closed only
//     after it has gone (the last close of a large file that lost its name frees its blocks,
//     which takes long, and other copies need not wait for it);
//   - the one rule by which a file under a temporary name of the register is a new version being
//     put in place (NewVersionHeld), asked by the lock's wait and by the removal of leftovers.
// A look at the file (RegisterFile::Follow) never waits: it takes the lock only when it can have
// it at once, or asks who holds it.
//
// Errors: no call throws; each answers what kept it from its work as a LockError (the system's
// error, or why the change may not go ahead), which the register file raises as the user's
// error (RegisterReadOnly, RegisterBusy, ChangeCancelled, or the IoError).

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "registry/FileHandles.h"
#include "registry/FileSystem.h"

class NewVersion;

// What the user reads when this copy may not write the register (the file or its folder is
// not this user's to change, or the disk is read-only).
inline constexpr char kRegisterReadOnlyMessage[] =
    "Файл реестра нельзя изменять отсюда, поэтому реестр открыт только для чтения: добавлять и "
    "удалять предприятия нельзя.";

// What the user reads when another copy of the program kept the register's lock for longer than
// a change waits.
inline constexpr char kRegisterBusyMessage[] =
    "Реестр слишком долго изменяет другая копия программы, поэтому изменение не сделано: "
    "попробуйте ещё раз.";

// ... when the lock was held by something that is no copy of this program: a program or a user
// that took a lock on the register's file for reading.
inline constexpr char kRegisterHeldByOtherMessage[] =
    "Файл реестра заблокирован другой программой или другим пользователем, поэтому изменение не "
    "сделано: попробуйте ещё раз.";

// Told when a save could not put the new file in place because another program (another copy
// starting, reading the register) held the old one open, and the system replaces no file that
// is open; nothing was changed.
inline constexpr char kRegisterHeldOpenMessage[] =
    "Файл реестра в этот момент читала другая программа или копия программы, поэтому изменение "
    "не сохранено: попробуйте ещё раз.";

// Raised by every change refused because this copy may not write the register, or may not
// change it now (a journal it may not apply), with the reason.
class RegisterReadOnly final : public std::runtime_error {
 public:
  explicit RegisterReadOnly(const std::string& reason = kRegisterReadOnlyMessage)
      : std::runtime_error(reason) {}
};

// Raised by a change that waited for the register's lock in vain; nothing was changed.
class RegisterBusy final : public std::runtime_error {
 public:
  explicit RegisterBusy(const std::string& reason = kRegisterBusyMessage)
      : std::runtime_error(reason) {}
};

// Raised by a change whose wait for the register's lock the user cancelled; nothing was changed,
// and there is nothing to tell.
class ChangeCancelled final : public std::runtime_error {
 public:
  ChangeCancelled() : std::runtime_error("cancelled") {}
};

// What kept a call of the lock from its work; nothing (false) when it was done.
struct LockError {
  enum class Kind {
    None,
    System,       // the system's error, in OsError
    NotAFile,     // a folder, device or pipe named like the register: access denied
    ReadOnly,     // this user may not write the file (RegisterReadOnly)
    Busy,         // another copy kept the lock past the deadline (RegisterBusy)
    HeldByOther,  // ... something that is no copy of this program did
    Cancelled,    // the user gave up the wait (ChangeCancelled)
  };
  Kind What = Kind::None;
  int OsError = 0;

  static LockError System(int osError) { return {Kind::System, osError}; }
  explicit operator bool() const noexcept { return What != Kind::None; }
};

class RegisterLock final {
 public:
  using Holder = FileSystem::LockHolder;
  // Called while a change waits, with who holds the lock; answers false to give the change up.
  using WaitTicker = std::function<bool(Holder holder)>;
  using Clock = std::chrono::steady_clock;

  explicit RegisterLock(FileSystem& fs);
  RegisterLock(const RegisterLock&) = delete;
  RegisterLock& operator=(const RegisterLock&) = delete;
  ~RegisterLock() { Release(); }

  // The file the lock was taken on: its path without links, and its status when locked; or why
  // it was not.
  struct Taken {
    LockError Error;
    std::filesystem::path Target;
    FileSystem::Status Status;
  };
  // Waits until `deadline` for the lock of the file `path` gives (following its links), opening
  // it for reading and writing, or making it, empty, when there is none; answers with the lock
  // held on the file the name gives. Fails ReadOnly when this user may not write the file, Busy
  // at the deadline (HeldByOther when what holds it is no copy of this program), Cancelled when
  // `ticker` answers false, NotAFile for a folder, device or pipe named like the file, and with
  // the system's error of anything else.
  Taken Acquire(const std::filesystem::path& path, Clock::time_point deadline,
                const WaitTicker& ticker);

  // A look's lock, through a handle the look holds (closing it lets the lock go): answers
  // whether it was had at once.
  bool TryAt(FileSystem::Handle handle) noexcept { return m_fs.LockExclusive(handle) == 0; }
  // Whether another copy of this program holds the lock of the file open through `handle`.
  bool HeldByCopy(FileSystem::Handle handle) noexcept;

  // The file a rewrite writes: the file `target` gives now, open for writing.
  struct Writable {
    explicit Writable(FileSystem& fs) : Guard(fs, FileSystem::kNoHandle) {}
    HandleGuard Guard;
    FileSystem::Status Status;
    bool MadeHere = false;  // made anew, empty, by this call: the file had been removed
  };
  // Opens the file `target` gives now for writing, and moves the lock there when it is not the
  // file held: one removed behind this program's back is made anew, empty, and locked; one put
  // in place since the lock was taken is locked, unless another copy holds its lock (Busy).
  // Fails with the system's error of an open, or NotAFile.
  [[nodiscard]] LockError OpenForRewrite(const std::filesystem::path& target, Writable& file);

  // Puts the new version in place at `target` and hands it the lock: it is locked before it
  // takes the name, so that the name never gives a file another copy could lock, and is held
  // from then on. Answers the rename's error, the new version staying uncommitted then; where an
  // open file cannot be replaced the old file's handle, and so the lock, goes for the rename
  // whatever its result (Held() tells). Fails Busy when the new version's lock cannot be had.
  // The old file's handle, when it stays open, is closed by Release.
  [[nodiscard]] LockError HandOver(NewVersion& next, const std::filesystem::path& target);

  // Lets the lock go (before the handle is closed, so that no copy waits on a closing handle),
  // then closes the handles of the files it was held on before.
  void Release() noexcept;

  // Whether the file under a temporary name of the register at `path` (`entry`, its status by
  // that name) is a new version being put in place: another handle holds its lock. A save locks
  // its new version before the version takes the register's name, and holds it from then on; a
  // new version left by a save that was killed holds no lock. A name that gives another file by
  // the time it is opened counts as held (it changed hands in that moment), one that gives none
  // as free; a file that cannot be opened for writing can be no copy's new version.
  static bool NewVersionHeld(FileSystem& fs, const std::filesystem::path& path,
                             const FileSystem::Status& entry);
  bool Held() const noexcept { return m_handle != FileSystem::kNoHandle; }
  // The file held: open for reading and writing when Acquire took it, for writing at least once
  // OpenForRewrite moved the lock.
  FileSystem::Handle Handle() const noexcept { return m_handle; }

 private:
  // One try at the lock of the file open through `handle` (`status` its status): 0, or
  // LockHeldElsewhereOsError() with who holds it, or another error of a file system with no
  // locks.
  int TryOnce(const std::filesystem::path& target, FileSystem::Handle handle,
              const FileSystem::Status& status, Holder& holder);
  // Whether another copy is putting a new version of the register in place: a new version
  // beside it whose lock is held. A save locks its new version before the version takes the
  // name; where an open file cannot be replaced (Windows), it lets its handle on the old file go
  // for the rename, and with it the old file's lock, which then no longer keeps others out.
  bool ReplacementUnderWay(const std::filesystem::path& target,
                           const FileSystem::Status& registerStatus);
  // Holds `handle` (locked) in place of the file held before, which is kept open (and locked)
  // until Release.
  void Hold(FileSystem::Handle handle) noexcept;

  FileSystem& m_fs;
  // The file held open and locked while a change goes on.
  FileSystem::Handle m_handle = FileSystem::kNoHandle;
  // Handles of files the lock was held on before in this change (a file replaced, a file put in
  // place behind this program's back), closed once the lock is let go.
  std::vector<FileSystem::Handle> m_retired;
};
