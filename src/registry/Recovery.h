#pragma once
// The recovery of a register from an interrupted rewrite in place, at each open and whenever a
// change finds a journal: finding the journals of the register (see SiblingNames.h for their
// names and places), judging whose they are and of which file, and applying one or refusing
// changes, with what the user is told. The journal's bytes are Journal's.
//
// A journal is trusted like a key: it is applied only when it is a plain file of this user's
// own with one name (a journal also reached under its temporary name is first given its one
// name), of this very file (by the identity it names, or, when that identity is another
// system's, by the file being exactly as its rewrite left it), and only to the file as the
// interrupted rewrite left it; a file changed since is first kept as a backup. A journal that
// fails any of these at the register's own journal name is never passed over in silence: the
// register stays read-only, and the user is told why.
//
// Reports by its answer (Outcome); throws only the IoError of putting the old bytes back, which
// leaves the journal for the next try.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "registry/FileHandles.h"
#include "registry/FileSystem.h"
#include "registry/Journal.h"
#include "registry/RegisterBackups.h"

// Told when a rewrite of the file in place was interrupted (the program was killed or the
// machine stopped) and the next open put back the register as it was before it.
inline constexpr char kRewriteUndoneMessage[] =
    "Последнее изменение реестра отменено, потому что программа остановилась во время его "
    "сохранения.";
// As above, when the file had changed since the interruption; %1 is where it was kept first.
inline constexpr char kRewriteUndoneChangedKeptMessage[] =
    "Последнее изменение реестра отменено, потому что программа остановилась во время его "
    "сохранения, а файл, изменённый после этого, сохранён как %1.";
// Told by a copy that is running when it undid another copy's interrupted rewrite: the change
// undone was not its user's. (The user whose change it was hears kRewriteUndoneMessage when
// their copy starts again.)
inline constexpr char kRewriteElsewhereUndoneMessage[] =
    "Изменение реестра, которое сохраняла другая копия программы, отменено, потому что та копия "
    "остановилась во время сохранения.";
// As above, when the file had changed since the interruption; %1 is where it was kept first.
inline constexpr char kRewriteElsewhereUndoneChangedKeptMessage[] =
    "Изменение реестра, которое сохраняла другая копия программы, отменено, потому что та копия "
    "остановилась во время сохранения, а файл, изменённый после этого, сохранён как %1.";
// Why a copy may not change the register: a journal of another user's lies beside it.
inline constexpr char kJournalOfAnotherUserMessage[] =
    "Сохранение реестра другим пользователем было прервано, поэтому здесь реестр открыт только "
    "для чтения, а изменение будет отменено, когда тот пользователь снова откроет реестр; до тех "
    "пор список предприятий может быть неполным.";
// ... a journal that is no file of this user's own with one name, or that cannot be read; %1 is
// its path.
inline constexpr char kJournalNotAppliedMessage[] =
    "Журнал прерванного сохранения реестра %1 не создан этим пользователем или повреждён, "
    "поэтому программа его не применяет и открывает реестр только для чтения.";
// ... a journal at the register's own journal name made for another file: its identity is not
// this file's, and the file is not as its interrupted rewrite left it; %1 is its path.
inline constexpr char kJournalOfAnotherFileMessage[] =
    "Журнал прерванного сохранения реестра %1 не совпадает с файлом реестра, поэтому программа "
    "его не применяет и открывает реестр только для чтения.";
// ... the file changed since an interrupted rewrite and no backup of it could be made; %1 is the
// journal kept.
inline constexpr char kJournalKeptMessage[] =
    "Файл реестра изменился после прерванного сохранения, а сохранить его копию не удалось, "
    "поэтому журнал %1 оставлен и реестр открыт только для чтения.";

class Recovery final {
 public:
  // errorName fills the text of the errors raised; a changed file is kept through `backups`, and
  // journals are read and put back through `journal`.
  Recovery(FileSystem& fs, std::string errorName, RegisterBackups& backups, Journal& journal);

  // What the open of a register found of journals of it.
  struct Outcome {
    // For the user: a rewrite was undone (now, or by a copy killed before it could say so).
    std::string Notice;
    // The register may not be changed, and why: a journal that is not this user's to apply.
    std::optional<std::string> Refusal;
  };
  // Looks for journals of the register at `target`, open for reading and writing through
  // `handle` (`status` is that file's). The journal of this user's own of an interrupted rewrite
  // of this very file puts its old bytes back: straight away when the file is as the rewrite
  // left it, after keeping the file as a backup when it changed since. Throws the IoError of the
  // restore, leaving the journal for the next try.
  // `starting`: this copy has opened the register and not yet looked at it under the lock, and
  // a rewrite undone may be its user's own (killed last time): the journal's maker is told at
  // that first look, of a restore this copy made or of one another copy made (marked restored,
  // waiting to be told), once until the notice is read. A copy that is already running made no
  // change of it: it says that another copy's change was undone, when it undoes it. A start also
  // removes what killed saves left (RemoveLeftovers).
  Outcome RollBack(const std::filesystem::path& target, FileSystem::Handle handle,
                   const FileSystem::Status& status, bool starting);
  // The user has read the notices RollBack gave since the last call: the journals they told of
  // go.
  void NoticeShown() noexcept;

 private:
  // The register RollBack looks at.
  struct Register {
    const std::filesystem::path& Target;
    FileSystem::Handle Handle;
    const FileSystem::Status& Status;
    bool Starting;
  };
  // A journal found under a name, and as much as could be read of it.
  struct Found;
  // Looks at the journal at `name`, if there is one; `exactName`: the register's own journal
  // name in its place (others are judged only when they are this file's by their bytes).
  void Consider(const std::filesystem::path& name, bool exactName, const Register& file,
                Outcome& outcome);
  // Whether the same journal was looked at already under another name; remembers it if not.
  bool SeenBefore(const FileSystem::Status& entry);
  // Opens a journal found and reads its header, where it is a plain file.
  void Read(Found& found);
  // Whether a journal of this user's naming another file is this one's by its bytes: the file is
  // exactly as its interrupted rewrite left it.
  bool ThisFileByBytes(const Found& found, bool exactName, const Register& file);
  // Why a journal may not be applied, or nothing when it may.
  std::optional<std::string> Refusal(const Found& found);
  // Puts back the old bytes of an interrupted rewrite's journal and marks it restored; answers
  // where a changed file was kept (empty when the file was as left), or nothing when the journal
  // may not be applied after all (`outcome` says why).
  std::optional<std::string> Apply(Found& found, bool byBytes, const Register& file,
                                   Outcome& outcome);
  // A journal is written under a temporary name and then given its own as a second name: a kill
  // between the two leaves both, and a journal with two names is nobody's to apply. When the
  // journal at `name` (`entry`) is a file of this user's whose other name is that temporary
  // one, the temporary name goes and `entry` is looked at again.
  void DropTemporaryName(const std::filesystem::path& name, FileSystem::Status& entry);

  FileSystem& m_fs;
  std::string m_errorName;
  RegisterBackups& m_backups;
  Journal& m_journal;
  // Journals this copy told its user of, each with the file it was of, removed once the user
  // has read the notice: until then they are told again at the next start, never twice here.
  struct Restored {
    std::filesystem::path Name;
    FileSystem::Status For;
  };
  std::vector<Restored> m_restored;
  // The journals the open in progress has looked at, each once whatever names it is found under.
  std::vector<FileSystem::Status> m_considered;
};
