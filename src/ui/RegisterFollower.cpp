#include "ui/RegisterFollower.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "ui/MessageBoxes.h"
#include "ui/SummaryTableModel.h"

namespace {

// How many enterprises below a row a place remembers: enough that one of them outlives a
// deletion made elsewhere, few enough to find again at once in any register.
constexpr std::size_t kPlaceDepth = 8;

// Notices come in bursts (a record written, then its time of change): one look after the burst.
constexpr std::chrono::milliseconds kAfterNotice{20};

QString PathText(const std::filesystem::path& path) {
  return QString::fromStdU16String(path.u16string());
}

bool MessageBoxOpen() {
  return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
}

// What a failure says, to know the same one again.
std::string FailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return {};
  }
}

}  // namespace

RegisterFollower::Hold::Hold(RegisterFollower& follower) noexcept : m_follower(&follower) {
  ++follower.m_holds;
}

RegisterFollower::Hold::Hold(Hold&& other) noexcept
    : m_follower(std::exchange(other.m_follower, nullptr)) {}

RegisterFollower::Hold::~Hold() {
  if (m_follower == nullptr) return;
  if (--m_follower->m_holds == 0 && m_follower->m_lookPending) m_follower->LookSoon();
}

RegisterFollower::RegisterFollower(EnterpriseList& enterprises, SummaryTableModel& model,
                                   QTableView& table, QWidget& window, LongWork runLong, Tell tell)
    : QObject(&window),
      m_enterprises(enterprises),
      m_model(model),
      m_table(table),
      m_window(window),
      m_runLong(std::move(runLong)),
      m_tell(std::move(tell)),
      m_watcher(new QFileSystemWatcher(this)),
      m_everySecond(new QTimer(this)),
      m_soon(new QTimer(this)) {
  m_listener = m_enterprises.AddListener(MakeListener());
  m_everySecond->setInterval(kLookInterval);
  m_soon->setSingleShot(true);
  m_soon->setInterval(kAfterNotice);
  connect(m_everySecond, &QTimer::timeout, this, &RegisterFollower::Look);
  connect(m_soon, &QTimer::timeout, this, &RegisterFollower::Look);
  connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &RegisterFollower::LookSoon);
  connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &RegisterFollower::LookSoon);
}

RegisterFollower::~RegisterFollower() { m_enterprises.RemoveListener(m_listener); }

void RegisterFollower::Start() {
  m_started = true;
  Watch();
  m_everySecond->start();
}

void RegisterFollower::Watch() {
  // A file renamed over the data file (how another copy puts a new version in place) ends the
  // watch on the old one, and a file that did not exist had none: the watch is renewed on every
  // look. The folder's watch sees files come and go, the data file among them.
  const std::filesystem::path& file = m_enterprises.DataFile();
  const QString filePath = PathText(file);
  const QString folderPath = PathText(file.parent_path());
  if (!m_watcher->files().contains(filePath) && QFileInfo::exists(filePath)) {
    m_watcher->addPath(filePath);
  }
  if (!m_watcher->directories().contains(folderPath)) m_watcher->addPath(folderPath);
}

void RegisterFollower::LookSoon() {
  if (m_started) m_soon->start();
}

void RegisterFollower::Look() {
  if (!m_started) return;
  if (m_holds > 0) {
    m_lookPending = true;
    return;
  }
  m_lookPending = false;
  std::optional<EnterpriseList::Followed> followed;
  std::exception_ptr failure;
  {
    // Held only while the register is looked at: a box that tells what the look found lets the
    // next looks through.
    const Hold hold = HoldStill();
    Watch();
    try {
      m_runLong([this, &followed] { followed = m_enterprises.Follow(); });
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) {
    // A failure that lasts (a folder gone, a file taken away) is said once, not every second.
    std::string text = FailureText(failure);
    if (text != m_lastFailure) m_failureToTell = failure;
    m_lastFailure = std::move(text);
  } else {
    m_lastFailure.clear();
    // The file gone: the register follows it as an empty one, which would say nothing by itself.
    if (followed == EnterpriseList::Followed::Removed) m_removalToTell = true;
    MarkChangingElsewhere();
    // Another copy's change under way ends with no notice of its own (the lock let go): looked
    // at again shortly, so that it shows as soon as it is done.
    if (m_enterprises.ChangingElsewhere()) LookSoon();
    if (followed && *followed != EnterpriseList::Followed::Unchanged && m_afterFollow) {
      m_afterFollow(*followed);
    }
  }
  TellWhenFree();
}

void RegisterFollower::MarkChangingElsewhere() {
  if (!m_enterprises.ChangingElsewhere()) {
    m_changingSince.reset();
    if (m_titleBeforeMark) m_window.setWindowTitle(*std::exchange(m_titleBeforeMark, {}));
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!m_changingSince) m_changingSince = now;
  if (m_titleBeforeMark || now - *m_changingSince < kChangingMarkedAfter) return;
  m_titleBeforeMark = m_window.windowTitle();
  m_window.setWindowTitle(*m_titleBeforeMark + QString::fromUtf8(kChangingElsewhereMark));
}

void RegisterFollower::TellWhenFree() {
  // A box over another box would leave the user two to answer; the first one's close is soon
  // followed by a look that says it. Each is taken before it is shown: the looks made while its
  // box is open do not say it again.
  if (MessageBoxOpen()) return;
  if (m_failureToTell) {
    const std::exception_ptr failure = std::exchange(m_failureToTell, nullptr);
    RunGuarded(&m_window, [&failure] { std::rethrow_exception(failure); });
  }
  if (std::exchange(m_removalToTell, false)) {
    RunGuarded(&m_window, [this] {
      ShowPlainMessage(&m_window, QString::fromUtf8(kRegisterFileRemovedMessage));
    });
  }
  if (m_tell) RunGuarded(&m_window, m_tell);
}

bool RegisterFollower::Viewed() const { return m_table.model() == &m_model; }

EnterpriseList::Listener RegisterFollower::MakeListener() {
  // The model follows the register row by row. Qt keeps the current row and the selection on the
  // same enterprise through an addition at the end and through a deletion of another row, and
  // moves it to the next row when its own goes; only another copy's deletion of the current
  // enterprise, the top of the view and a reload need help. While the register loads the view
  // has no model yet, and there is no place to keep.
  const EnterpriseList::Listener rows = m_model.RegisterListener();
  EnterpriseList::Listener listener = rows;
  listener.AboutToRemove = [this, rows](std::size_t index) {
    if (Viewed()) {
      m_topBefore.Row = TopRow();
      const QModelIndex current = m_table.currentIndex();
      m_currentGoes =
          current.isValid() && current.row() == static_cast<int>(index) && !DeletedHere(index);
    }
    rows.AboutToRemove(index);
  };
  listener.Removed = [this, rows](std::size_t index) {
    rows.Removed(index);
    if (!Viewed()) return;
    if (std::exchange(m_currentGoes, false)) {
      ClearCurrent();
    } else if (m_table.currentIndex().isValid()) {
      // The row that took the current one's place is selected as well as current.
      SelectCurrent(m_table.currentIndex().row());
    }
    if (static_cast<int>(index) < m_topBefore.Row) ScrollTopTo(m_topBefore.Row - 1);
  };
  listener.AboutToReset = [this, rows] {
    if (Viewed()) {
      const QModelIndex current = m_table.currentIndex();
      m_currentBefore.reset();
      if (current.isValid()) m_currentBefore = PlaceOf(current.row());
      m_topBefore = PlaceOf(TopRow());
    }
    rows.AboutToReset();
  };
  listener.Reset = [this, rows] {
    rows.Reset();
    if (!Viewed()) return;
    // The current row first: making it current scrolls it into view when it is not. Its
    // enterprise gone, the next one still there takes its place only after this copy's own
    // deletion.
    const Place* const current = m_currentBefore ? &*m_currentBefore : nullptr;
    if (current == nullptr ||
        (!current->Enterprises.empty() && !m_enterprises.Find(current->Enterprises.front()) &&
         !DeletedHere(current->Enterprises.front()))) {
      ClearCurrent();
    } else {
      SelectCurrent(RowOf(*current));
    }
    ScrollTopTo(RowOf(m_topBefore));
  };
  return listener;
}

bool RegisterFollower::DeletedHere(std::size_t index) const {
  return m_deletingHere && DeletedHere(m_enterprises.IdentityAt(index));
}

bool RegisterFollower::DeletedHere(const EnterpriseList::EnterpriseIdentity& enterprise) const {
  return m_deletingHere && m_deletingHere->Record == enterprise.Record &&
         m_deletingHere->Occurrence == enterprise.Occurrence;
}

RegisterFollower::Place RegisterFollower::PlaceOf(int row) const {
  Place place;
  place.Row = std::max(row, 0);
  const std::size_t count = m_enterprises.Count();
  for (auto index = static_cast<std::size_t>(place.Row);
       index < count && place.Enterprises.size() < kPlaceDepth; ++index) {
    place.Enterprises.push_back(m_enterprises.IdentityAt(index));
  }
  return place;
}

int RegisterFollower::RowOf(const Place& place) const {
  const int emptyRow = static_cast<int>(m_enterprises.Count());
  // The trailing empty row stays the empty row.
  if (place.Enterprises.empty()) return emptyRow;
  for (const auto& enterprise : place.Enterprises) {
    if (const auto index = m_enterprises.Find(enterprise)) return static_cast<int>(*index);
  }
  // Every one of them is gone: the same row number, as near as the register now allows.
  return std::min(place.Row, emptyRow);
}

int RegisterFollower::TopRow() const { return std::max(m_table.rowAt(0), 0); }

void RegisterFollower::ScrollTopTo(int row) {
  // The scroll bar's range follows the new row count only once the view lays its rows out.
  m_table.doItemsLayout();
  QScrollBar& bar = *m_table.verticalScrollBar();
  bar.setValue(m_table.verticalScrollMode() == QAbstractItemView::ScrollPerItem
                   ? row
                   : bar.value() + m_table.rowViewportPosition(row));
}

void RegisterFollower::ClearCurrent() {
  QItemSelectionModel& selection = *m_table.selectionModel();
  selection.clearSelection();
  selection.clearCurrentIndex();
}

void RegisterFollower::SelectCurrent(int row) {
  const int viewRow = std::clamp(row, 0, m_model.rowCount() - 1);
  m_table.selectionModel()->setCurrentIndex(
      m_model.index(viewRow, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
