#pragma once
// The register: every enterprise in memory, in order, with the data file behind it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/Business.h"
#include "domain/EnterpriseRecord.h"
#include "registry/FileSystem.h"
#include "registry/PackedEnterprises.h"
#include "registry/RegisterFile.h"

// Told when a save found the data file other than this program last read or wrote it (it
// appeared after start-up, or another program changed it); %1 is where it was kept.
inline constexpr char kUnseenFileKeptMessage[] =
    "Файл реестра изменился без ведома программы, поэтому прежний файл сохранён как %1.";

// Told when a deletion found the chosen enterprise already gone: another copy of the program
// deleted it.
inline constexpr char kEnterpriseGoneMessage[] =
    "Это предприятие уже удалено в другой копии программы, поэтому удалять нечего.";

// Why a deletion, or any save of the whole register, is refused after a load that stopped part
// of the way.
inline constexpr char kRegisterPartlyLoadedMessage[] =
    "Реестр загружен не полностью, поэтому удалять предприятия нельзя: файл реестра был бы "
    "перезаписан без непрочитанных предприятий, а добавлять их можно.";

class EnterpriseList final {
 public:
  // Told of every enterprise that joins or leaves the list, by its index, once just before the
  // list changes and once just after, so that a table can follow the list row by row; and of a
  // list replaced whole by what the file now holds (another copy deleted an enterprise, or the
  // file was replaced), once before and once after. Any of them may be left empty. An addition
  // is told only once it is final: one whose save failed is never seen. Only running out of
  // memory while a loaded record is decoded comes between an "about to add" and its "added": the
  // list then stays as it was and no "added" follows. A removal says who caused it (Cause).
  enum class Cause { ThisCopy, AnotherCopy };
  struct Listener {
    std::function<void(std::size_t index)> AboutToAdd;
    std::function<void(std::size_t index)> Added;
    std::function<void(std::size_t index, Cause cause)> AboutToRemove;
    std::function<void(std::size_t index, Cause cause)> Removed;
    std::function<void()> AboutToReset;
    std::function<void()> Reset;
  };

  // Which enterprise a row shows, whatever its row number: its record's stored bytes, and which
  // of several enterprises with those bytes it is (0 for the first in list order).
  struct EnterpriseIdentity {
    EnterpriseRecord Record{};
    std::size_t Occurrence = 0;
  };
  // A place in the list that follows one enterprise (see Pin).
  using PinId = std::size_t;

  // What Follow found: the file unchanged, records appended to it, records removed from it (and
  // any appended after), the file read anew whole, or the file gone (the list empty).
  using Followed = RegisterFile::Caught;

  // The data file's path is resolved against the working folder when it is relative.
  explicit EnterpriseList(std::filesystem::path dataFile, FileSystem& fs = SystemFileSystem());

  // Several listeners may follow the list, each told in the order they joined. A listener is
  // known by the number it was given until it is removed.
  using ListenerId = std::size_t;
  ListenerId AddListener(Listener listener);
  void RemoveListener(ListenerId id) noexcept;
  // Makes this the list's only listener (none, when it is empty).
  void SetListener(Listener listener);

  // Called now and then while a load or a save goes on, between blocks of records, with the
  // records done so far and the records in all (0 of 0 while a backup or the journal is copied),
  // so that a window can show how far it has come.
  using WorkTicker = std::function<void(std::size_t done, std::size_t total)>;
  void SetWorkTicker(WorkTicker ticker) {
    m_file.SetWorkTicker(ticker ? std::function<void()>([ticker] { ticker(0, 0); })
                                : std::function<void()>());
    m_workTicker = std::move(ticker);
  }
  // Called about every 50 ms while a change waits for another copy (or another program) to let
  // the register go, with who holds it; answering false gives the change up (ChangeCancelled).
  using WaitTicker = RegisterFile::WaitTicker;
  void SetWaitTicker(WaitTicker ticker) { m_file.SetWaitTicker(std::move(ticker)); }
  // How long a change waits for another copy before it gives up (about half a minute).
  void SetLockWait(std::chrono::milliseconds wait) { m_file.SetLockWait(wait); }

  // What the user should be told after a load or a change besides its errors: that the last
  // change was undone, or where a file this program had not seen was kept. Empty when nothing;
  // taking it clears it.
  std::string TakeNotice() { return std::exchange(m_notice, {}); }
  // The user has read the notice taken: a rewrite undone is told no more.
  void NoticeShown() noexcept { m_file.NoticeShown(); }

  // Reads every whole record of the data file into the list, in file order; a trailing fragment
  // shorter than one record is ignored. On a failure part of the way through the file the
  // enterprises read before it stay, and the list is partly loaded (see PartlyLoaded) until a
  // whole read of the file completes; on a failure to open it the next change or Follow reads
  // it anew. No handle of the file stays open.
  void LoadAll();

  // Between changes: looks at the file's status (one call), and when it is not what this copy
  // last read or wrote, takes the change in: records appended after the known ones join the
  // list (AboutToAdd/Added for each), enterprises another copy deleted leave it
  // (AboutToRemove/Removed for each), and a change that cannot be accounted for so replaces the
  // list whole (AboutToReset ... Reset). Never waits for another copy; while another copy is in
  // the middle of a change, the list stays as it was (ChangingElsewhere). Throws the IoError of a
  // failed read once; the same file is not read again until it changes.
  Followed Follow();

  // Every change waits for the register's lock (SetWaitTicker, SetLockWait), else throws
  // RegisterBusy; a copy that may not write throws RegisterReadOnly. Under the lock it first
  // takes in what other copies changed, as Follow does, then makes the change and lets the lock
  // go. A failed change leaves the list equal to the file. What other copies changed is told as
  // it is taken in, under the lock, since the change is made from the list that holds it; the
  // change itself is told once the lock is let go.

  // Writes the enterprise to the file after what other copies appended, then, with the lock let
  // go, appends it to the list, where the listeners see it join. While the list is partly loaded,
  // only an append to the file as it was opened goes ahead.
  void AddEnterprise(EnterpriseRecord record);

  // Deletes the enterprise with this identity, found under the lock, then, with the lock let go,
  // drops it from the list, where the listeners see it go; answers false, writing nothing, when
  // it is already gone (kEnterpriseGoneMessage). Refused with RegisterReadOnly
  // (kRegisterPartlyLoadedMessage) while the list is partly loaded. Its removal is told as this
  // copy's.
  bool DeleteEnterprise(const EnterpriseIdentity& which);
  // The same for the pinned enterprise, wherever the pin has moved to under the lock; false when
  // the pin is empty then. Another copy's deletion of that very enterprise, taken in under the
  // lock, is told as this copy's too: the user asked for it to go here.
  bool DeleteEnterprise(PinId pin);

  // Rewrites the data file whole from the list, after taking in what other copies changed.
  // Refused as a deletion is while the list is partly loaded.
  void SaveAll();

  // This copy may not write the register, or a journal it may not apply lies beside it: it
  // follows the file, and every change is refused with RegisterReadOnly, for the reason given.
  bool ReadOnly() const noexcept { return m_file.ReadOnly(); }
  // The last look found another copy in the middle of a change, and the list shows the register
  // as it was before it.
  bool ChangingElsewhere() const noexcept { return m_file.ChangingElsewhere(); }
  const std::string& ReadOnlyReason() const noexcept { return m_file.ReadOnlyReason(); }
  // The list holds only some of the file's enterprises: a load stopped part of the way, or the
  // register could not be shown whole (KeepFirst). A whole read of the file (another copy's
  // change taken in) ends it.
  bool PartlyLoaded() const noexcept { return m_file.HeldInPart() || m_keptFirst; }
  // Keeps only the first `count` enterprises, as after a load that stopped there (when the
  // register could not be shown whole).
  void KeepFirst(std::size_t count) noexcept;

  std::size_t Count() const noexcept { return m_enterprises.size(); }
  // -1 when the list is empty.
  std::ptrdiff_t LastIndex() const noexcept {
    return static_cast<std::ptrdiff_t>(m_enterprises.size()) - 1;
  }
  // The enterprise at a valid index, decoded from the register's bytes; std::out_of_range
  // otherwise.
  Enterprise At(std::size_t index) const;
  // Which enterprise is at a valid index; std::out_of_range otherwise.
  EnterpriseIdentity IdentityAt(std::size_t index) const;
  // Where the enterprise is now, if it is in the list.
  std::optional<std::size_t> Find(const EnterpriseIdentity& which) const;

  // A pin holds on to one row's enterprise while rows come and go around it, so that of several
  // enterprises with the same bytes the very one chosen is meant. It moves up as rows before it
  // leave and is empty once its own row leaves. When the list is read anew whole (there was no
  // change log to follow), the enterprise is found again by its identity, as it was just before.
  // Pins the enterprise at a valid index; std::out_of_range otherwise.
  PinId Pin(std::size_t index);
  void Unpin(PinId pin) noexcept;
  // Where the pinned enterprise is now; empty once it has left the list.
  std::optional<std::size_t> Pinned(PinId pin) const noexcept;

  // One text of the enterprise at a valid index as the code page bytes the file holds.
  std::string_view TextBytes(std::size_t index, TextField field) const noexcept {
    return m_enterprises.Text(index, field);
  }
  // The five summary texts of the enterprise at an index; empty texts past the end.
  SummaryRow Summary(std::size_t index) const;
  // The enterprises in list order, each decoded as it is reached.
  auto begin() const noexcept { return m_enterprises.begin(); }
  auto end() const noexcept { return m_enterprises.end(); }

  const std::filesystem::path& DataFile() const noexcept { return m_dataFile; }

 private:
  // Records read from the file, held until the read is final.
  struct Incoming {
    bool Restart = false;
    std::uint64_t Expected = 0;
    PackedEnterprises Records;
  };

  // Takes the lock for one change and takes in what other copies changed.
  RegisterFile::Change BeginChange();
  // The digest of the record the enterprise at a valid index is stored as.
  std::uint64_t DigestAt(std::size_t index) const;
  // Whether the enterprise at a valid index was made from a record with these stored bytes.
  bool Holds(std::size_t index, const EnterpriseRecord& record) const noexcept;
  // The reader that gathers into m_incoming.
  RegisterFile::Reader IncomingReader();
  // Whether the enterprises another copy removed, by the change log, are the ones this list
  // holds there, and the file has the ones it holds after them where they now are.
  bool HoldsWhatWasRemoved(const RegisterFile::Read& read) const;
  // The read, or, when the log's removals do not hold for this list, the file read anew whole.
  RegisterFile::Read Believed(RegisterFile::Read read);
  // Makes what was read the list's, told to the listener; drops it when nothing is final.
  void TakeIncoming(const RegisterFile::Read& read);
  // Drops what was read for a read that failed; keeps the notice it could not give.
  void DropIncoming();
  void RefuseWhenPartlyLoaded() const;
  // Puts the enterprise made from the record at the end of the list, told to the listener before
  // and after.
  void Append(const EnterpriseRecord& record);
  // Rewrites the data file from the list, leaving out the enterprise at `skipped` (when it is a
  // valid index) and adding the stored record after it when there is one.
  void SaveWith(const RegisterFile::Change& change, const EnterpriseRecord* trailing,
                std::size_t skipped, const RegisterFile::Edit& edit = {});
  void AddNotice(std::string notice);
  // Deletes the enterprise `where` finds under the lock, if any.
  bool DeleteFound(const std::function<std::optional<std::size_t>()>& where);
  // Drops the enterprise at a valid index from the list, told to the listeners, the pins moved.
  void RemoveAt(std::size_t index, Cause cause);
  // The list is about to be replaced whole: each pin remembers its enterprise's identity.
  void RememberPinned();
  // The list was replaced whole: each pin finds its enterprise again.
  void RepinRemembered();

  std::filesystem::path m_dataFile;
  RegisterFile m_file;
  PackedEnterprises m_enterprises;
  Incoming m_incoming;
  // Tells every listener of one event.
  template <typename... Index>
  void Tell(std::function<void(Index...)> Listener::*event, Index... index) const;

  std::vector<std::pair<ListenerId, Listener>> m_listeners;
  ListenerId m_nextListener = 0;
  struct PinnedPlace {
    PinId Id = 0;
    std::optional<std::size_t> Index;
    EnterpriseIdentity Remembered;  // only while the list is replaced whole
  };
  std::vector<PinnedPlace> m_pins;
  PinId m_nextPin = 0;
  // The pin this copy's deletion is for, while it runs.
  std::optional<PinId> m_deleting;
  WorkTicker m_workTicker;
  // KeepFirst dropped the enterprises after the first few. The file is still known whole and
  // followed change by change (what others append joins the list), so this is the list's own,
  // beside a load that stopped (RegisterFile::HeldInPart); a whole read of the file ends it.
  bool m_keptFirst = false;
  std::string m_notice;
};
