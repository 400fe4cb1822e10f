#pragma once
// The register: every enterprise in memory, in order, with the data file behind it.

#include <cstddef>
#include <filesystem>
#include <functional>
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

// Why a deletion, or any save of the whole register, is refused after a load that stopped part
// of the way.
inline constexpr char kRegisterPartlyLoadedMessage[] =
    "Реестр загружен не полностью, поэтому удалять предприятия нельзя: файл реестра был бы "
    "перезаписан без непрочитанных предприятий, а добавлять их можно.";

class EnterpriseList final {
 public:
  // Told of every enterprise that joins or leaves the list, by its index, once just before the
  // list changes and once just after, so that a table can follow the list row by row. Any of the
  // four may be left empty. An addition is told only once it is final: one whose save failed is
  // never seen. Only running out of memory while a loaded record is decoded comes between an
  // "about to add" and its "added": the list then stays as it was and no "added" follows.
  struct Listener {
    std::function<void(std::size_t index)> AboutToAdd;
    std::function<void(std::size_t index)> Added;
    std::function<void(std::size_t index)> AboutToRemove;
    std::function<void(std::size_t index)> Removed;
  };

  // The data file's path is resolved against the working folder when it is relative.
  explicit EnterpriseList(std::filesystem::path dataFile, FileSystem& fs = SystemFileSystem());

  void SetListener(Listener listener) { m_listener = std::move(listener); }

  // Called now and then while a load or a save goes on, between blocks of records, with the
  // records done so far and the records in all (0 of 0 while a backup or the journal is copied),
  // so that a window can show how far it has come.
  using WorkTicker = std::function<void(std::size_t done, std::size_t total)>;
  void SetWorkTicker(WorkTicker ticker) {
    m_file.SetWorkTicker(ticker ? std::function<void()>([ticker] { ticker(0, 0); })
                                : std::function<void()>());
    m_workTicker = std::move(ticker);
  }

  // What the user should be told after a load or a save besides its errors: that the last
  // change was undone, or where a file this program had not seen was kept. Empty when nothing;
  // taking it clears it.
  std::string TakeNotice() { return std::exchange(m_notice, {}); }
  // The user has read the notice taken: a rewrite undone is told no more.
  void NoticeShown() noexcept { m_file.NoticeShown(); }

  // Reads every whole record of the data file into the list, in file order; a trailing fragment
  // shorter than one record is ignored. On a failure the enterprises read before it stay, and
  // from then on changes that would write the register anew from them are refused (see
  // PartlyLoaded). The file stays open for the whole run, locked against other copies of the
  // program.
  void LoadAll();

  // Rewrites the data file from the list: on any failure it stays exactly as it was. Refused with
  // RegisterReadOnly after a load that stopped part of the way.
  void SaveAll();

  // Writes the enterprise to the file, then appends it to the list, where the listener sees it
  // join. When the file is exactly what was last read or written (after a load that stopped
  // part of the way: as it was opened), only the new record is appended to it; otherwise the
  // whole register is saved with the new record last. A failed write leaves the list as it was
  // and rethrows.
  void AddEnterprise(EnterpriseRecord record);

  // Drops the enterprise at a valid index; later entries move one place towards the front. The
  // file is not saved. Refused with RegisterReadOnly after a load that stopped part of the way.
  void RemoveEnterprise(std::size_t index);

  // Another copy of the program holds the data file, or a journal this user may not apply lies
  // beside it: additions, deletions and saves are refused with RegisterReadOnly, for the reason
  // given, and change nothing.
  bool ReadOnly() const noexcept { return m_file.ReadOnly(); }
  const std::string& ReadOnlyReason() const noexcept { return m_file.ReadOnlyReason(); }
  // The load stopped part of the way: the list holds only some of the file's enterprises.
  bool PartlyLoaded() const noexcept { return m_partlyLoaded; }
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
  std::filesystem::path m_dataFile;
  FileSystem& m_fs;
  // Puts the enterprise made from the record at the end of the list, told to the listener before
  // and after.
  void Append(const EnterpriseRecord& record);
  // Rewrites the data file from the list, and the stored record after it when there is one.
  void SaveWith(const EnterpriseRecord* trailing);

  RegisterFile m_file;
  PackedEnterprises m_enterprises;
  Listener m_listener;
  WorkTicker m_workTicker;
  // Set when the file could not be opened to be loaded: the next save keeps it as a backup.
  bool m_keepBackupOnSave = false;
  // Set when a load stopped part of the way: no save writes the register from this list.
  bool m_partlyLoaded = false;
  void RefuseWhenPartlyLoaded() const;
  std::string m_notice;
  void AddNotice(std::string notice);
};
