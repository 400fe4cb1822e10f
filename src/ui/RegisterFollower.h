#pragma once
// Keeps the main table on the register while other copies of the program change its file. A
// watcher reports changes to the file and its folder where the system gives one, and a look at
// the file's status about every second covers network folders, which send no notice. Whatever
// changed, the same rows stay at the top of the view and the current row stays on the same
// enterprise. When another copy deleted that enterprise, nothing stays current or selected: the
// row that took its place is one the user never chose. This copy's own deletion makes the next
// row current, as it always does.
//
// Looking is left out while a change or a load of the register is under way (their progress
// window lets events through, the timer's among them); the next look after that catches up. An
// open message box or dialog does not stop it, but what a look has to say (a failure, the file
// removed, the window's own notices) waits until no message box is open, so that no box opens
// over another.

#include <QObject>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "registry/EnterpriseList.h"

class QFileSystemWatcher;
class QTableView;
class QTimer;
class QWidget;
class SummaryTableModel;

// Told once when a look finds the data file removed: the table is empty after it.
inline constexpr char kRegisterFileRemovedMessage[] =
    "Файл реестра удалён, поэтому список предприятий пуст.";

class RegisterFollower final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(RegisterFollower)

 public:
  static constexpr std::chrono::milliseconds kLookInterval{1000};
  // How long another copy's change lasts before the window says that the table waits for it.
  static constexpr std::chrono::milliseconds kChangingMarkedAfter{2000};
  // What the window's title gets then.
  static constexpr char kChangingElsewhereMark[] =
      " (реестр изменяет другая копия программы, список показан, каким был до изменения)";

  // Runs work on the register that can take long (a look that reloads it), the way the window
  // runs its loads and saves.
  using LongWork = std::function<void(const std::function<void()>& work)>;

  // Told after a look, once no message box is open: what the window has to tell after one.
  using Tell = std::function<void()>;

  // Becomes one of the register's listeners: the model follows every change, and the table keeps
  // its place. Failures of a look are reported over `window`.
  RegisterFollower(EnterpriseList& enterprises, SummaryTableModel& model, QTableView& table,
                   QWidget& window, LongWork runLong, Tell tell = {});
  ~RegisterFollower() override;

  // Starts watching the file and looking at it; the register has been loaded by then.
  void Start();

  // While a hold lives, nothing is looked at. Holds nest.
  class Hold final {
   public:
    explicit Hold(RegisterFollower& follower) noexcept;
    Hold(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Hold& operator=(Hold&&) = delete;
    ~Hold();

   private:
    RegisterFollower* m_follower;
  };
  [[nodiscard]] Hold HoldStill() noexcept { return Hold(*this); }

  // Told after a look that took in another copy's change, with what it found.
  void SetAfterFollow(std::function<void(EnterpriseList::Followed)> told) {
    m_afterFollow = std::move(told);
  }

  // While this copy deletes the enterprise the user chose, its row going is this copy's own
  // deletion: the next row becomes current. Any other enterprise that goes meanwhile (taken in
  // from another copy first) is another copy's deletion. Empty when no deletion runs.
  void SetDeletingHere(std::optional<EnterpriseList::EnterpriseIdentity> chosen) {
    m_deletingHere = std::move(chosen);
  }

  // Looks at the file now and takes in what another copy changed: what the watcher and the
  // timer call. Nothing while held.
  void Look();

 private:
  // A place in the table: the enterprise a row showed and those below it, so that when it is
  // gone the next one still there takes its place; no enterprises for the trailing empty row.
  struct Place {
    std::vector<EnterpriseList::EnterpriseIdentity> Enterprises;
    int Row = 0;
  };

  EnterpriseList::Listener MakeListener();
  bool Viewed() const;
  // Says what the looks have to say, unless a message box is open: then a later look does.
  void TellWhenFree();
  // Marks the window's title while another copy has been in the middle of a change for a while
  // (the table shows the register as it was before it), and unmarks it once that is over.
  void MarkChangingElsewhere();
  bool DeletedHere(std::size_t index) const;
  bool DeletedHere(const EnterpriseList::EnterpriseIdentity& enterprise) const;
  void Watch();
  void LookSoon();
  Place PlaceOf(int row) const;
  int RowOf(const Place& place) const;
  int TopRow() const;
  void ScrollTopTo(int row);
  void SelectCurrent(int row);
  // Nothing current, nothing selected; the view stays where it is.
  void ClearCurrent();

  EnterpriseList& m_enterprises;
  SummaryTableModel& m_model;
  QTableView& m_table;
  QWidget& m_window;
  LongWork m_runLong;
  Tell m_tell;
  EnterpriseList::ListenerId m_listener = 0;
  std::function<void(EnterpriseList::Followed)> m_afterFollow;
  std::optional<EnterpriseList::EnterpriseIdentity> m_deletingHere;
  QFileSystemWatcher* m_watcher = nullptr;
  QTimer* m_everySecond = nullptr;
  // A notice from the watcher starts a look shortly after, once a burst of them has passed.
  QTimer* m_soon = nullptr;
  int m_holds = 0;
  bool m_started = false;
  // A look left out while held is made as soon as the last hold goes.
  bool m_lookPending = false;
  // The failure the last look reported: the same one again is not reported every second.
  std::string m_lastFailure;
  // What the looks have yet to say, once no message box is open.
  std::exception_ptr m_failureToTell;
  bool m_removalToTell = false;
  // Since when looks have found another copy in the middle of a change; the title before it
  // was marked.
  std::optional<std::chrono::steady_clock::time_point> m_changingSince;
  std::optional<QString> m_titleBeforeMark;
  // Where the table was before the register changed under it; no current place when nothing
  // was current.
  std::optional<Place> m_currentBefore;
  Place m_topBefore;
  // The current row is going with another copy's deletion: nothing is current after it.
  bool m_currentGoes = false;
};
