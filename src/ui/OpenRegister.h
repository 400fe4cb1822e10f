#pragma once
// The register the program has open, as its windows share it: the list of enterprises over the
// data file, when it is looked at while other copies change its file (RegisterWatch), long work
// on it (a load or a change under the busy cursor and the progress window), what the register has
// to tell the user besides errors, and whether it may be changed now and, if not, why.
//
// A change goes down once and its news comes up once: the main window asks for it here, the list
// makes it in the file under the register's lock and, with the lock let go, tells its listeners
// (the main table's model and place through TablePlaceKeeper, the query results), and what the
// register has to say after it is said over the main window. A look goes the same way: the watch
// says it is time, the list takes in what other copies changed and tells its listeners, and what
// the look has to say goes to LookNotices. The windows subscribe to the list; none of them stands
// between the list and another. The file and its bytes stay in the list and below it.

#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "domain/EnterpriseRecord.h"
#include "registry/EnterpriseList.h"
#include "registry/FileSystem.h"
#include "ui/LongWork.h"

class LookNotices;
class QTableView;
class QWidget;
class RegisterWatch;
class SummaryTableModel;
class TablePlaceKeeper;

class OpenRegister final {
 public:
  explicit OpenRegister(const std::filesystem::path& dataFile, FileSystem& fs = SystemFileSystem());
  OpenRegister(const OpenRegister&) = delete;
  OpenRegister& operator=(const OpenRegister&) = delete;
  ~OpenRegister();

  EnterpriseList& Enterprises() noexcept { return m_enterprises; }
  const EnterpriseList& Enterprises() const noexcept { return m_enterprises; }

  // The register is shown in the window's table: from now on the model and the table's place
  // follow the list, and long work and what the register has to say show over the window (not
  // yet looking at the file: see StartFollowing). Until the window goes (Hide).
  void ShowIn(QWidget& window, SummaryTableModel& model, QTableView& table);
  void Hide() noexcept;
  // When the file is looked at; there while shown.
  RegisterWatch& Watch() const noexcept { return *m_watch; }
  // Starts looking at the file; the register has been loaded and shown by then.
  void StartFollowing();

  // Reads the register from its data file as long work; raises what went wrong.
  void Load();
  // Keeps as many of the enterprises loaded as memory allows a table rows for, when the table
  // could not take them all (Qt would not survive running out inside); the register then refuses
  // to be saved from them. Answers how many are kept.
  std::size_t KeepWhatMemoryAllows();

  // The kinds of change a user asks for.
  enum class Change { Addition, Deletion };
  // Why the register may not be changed so now, as the user is told; empty when it may.
  std::string WhyNot(Change change) const;
  // Tells the user why, over the window, when it may not; true then.
  bool Refuse(Change change);

  // Adds an enterprise to the register and its file, after whatever other copies added meanwhile;
  // raises what went wrong.
  void AddEnterprise(const EnterpriseRecord& record);
  // Deletes the chosen (pinned) enterprise from the register and its file; tells the user when
  // another copy deleted it first. Raises what went wrong.
  void DeleteEnterprise(EnterpriseList::PinId chosen);

  // Tells the user what the register has to tell besides errors (a change undone at start-up, a
  // file kept as a backup before it was written over) and why it began to refuse changes, each
  // once.
  void TellNews();

 private:
  // Runs a load or a change of the register as long work (see LongWork), while the watch does
  // not look: the progress window lets events through, the watch's timer among them, and the
  // register is not looked at again from inside its own change.
  void RunLongWork(bool& tookLong, const QString& text, const std::function<void()>& work);
  // Looks at the file and takes in what another copy changed: what the watch calls.
  void Look();
  void ShowNotice();
  void TellReadOnly();

  EnterpriseList m_enterprises;
  QWidget* m_window = nullptr;
  std::optional<LongWork> m_longWork;
  RegisterWatch* m_watch = nullptr;
  std::unique_ptr<TablePlaceKeeper> m_place;
  std::unique_ptr<LookNotices> m_lookNotices;
  bool m_longAdditions = false;
  bool m_longDeletions = false;
  // Why the register refuses changes, as last told; empty while it does not.
  std::string m_toldReadOnly;
};
