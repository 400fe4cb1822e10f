#include "ui/OpenRegister.h"

#include <QScopeGuard>
#include <QWidget>
#include <exception>
#include <memory>

#include "ui/LookNotices.h"
#include "ui/MemoryReserve.h"
#include "ui/MessageBoxes.h"
#include "ui/RegisterWatch.h"
#include "ui/StringConversion.h"
#include "ui/TablePlaceKeeper.h"

OpenRegister::OpenRegister(const std::filesystem::path& dataFile, FileSystem& fs)
    : m_enterprises(dataFile, fs) {}

OpenRegister::~OpenRegister() { Hide(); }

void OpenRegister::ShowIn(QWidget& window, SummaryTableModel& model, QTableView& table) {
  Hide();
  m_window = &window;
  m_longWork.emplace(window, m_enterprises);
  m_place = std::make_unique<TablePlaceKeeper>(m_enterprises, model, table);
  // A look that took the lock may have undone an interrupted rewrite, or found a journal that
  // makes the register refuse changes: told once no message box is open.
  m_lookNotices = std::make_unique<LookNotices>(window, [this] { TellNews(); });
  m_watch = new RegisterWatch(
      m_enterprises.DataFile(), [this] { Look(); }, &window);
}

void OpenRegister::Hide() noexcept {
  // The place keeper listens to the list, which outlives the window it belongs to.
  delete std::exchange(m_watch, nullptr);
  m_lookNotices.reset();
  m_place.reset();
  m_longWork.reset();
  m_window = nullptr;
}

void OpenRegister::StartFollowing() {
  if (m_watch) m_watch->Start();
}

void OpenRegister::Look() {
  std::optional<EnterpriseList::Followed> followed;
  std::exception_ptr failure;
  try {
    // A look that finds the register changed in other ways than by additions reloads it: a load.
    // Held only while the register is looked at: a box that tells what the look found lets the
    // next looks through.
    bool tookLong = false;
    RunLongWork(tookLong, QStringLiteral("Загрузка данных..."),
                [this, &followed] { followed = m_enterprises.Follow(); });
  } catch (...) {
    failure = std::current_exception();
  }
  // Another copy's change under way ends with no notice of its own (the lock let go): looked at
  // again shortly, so that it shows as soon as it is done.
  if (!failure && m_enterprises.ChangingElsewhere() && m_watch) m_watch->LookSoon();
  if (m_lookNotices) m_lookNotices->Looked(followed, failure, m_enterprises.ChangingElsewhere());
}

void OpenRegister::RunLongWork(bool& tookLong, const QString& text,
                               const std::function<void()>& work) {
  std::optional<RegisterWatch::Hold> still;
  if (m_watch) still.emplace(m_watch->HoldStill());
  if (m_longWork) {
    m_longWork->Run(tookLong, text, work);
  } else {
    work();
  }
}

void OpenRegister::Load() {
  bool tookLong = false;
  RunLongWork(tookLong, QStringLiteral("Загрузка данных..."), [this] { m_enterprises.LoadAll(); });
}

std::size_t OpenRegister::KeepWhatMemoryAllows() {
  std::size_t fits = 0;
  std::size_t tooMany = m_enterprises.Count();
  while (fits + 1 < tooMany) {
    const std::size_t rows = fits + (tooMany - fits) / 2;
    (MemoryAvailable(MemoryForTableRows(rows + 1)) ? fits : tooMany) = rows;
  }
  m_enterprises.KeepFirst(fits);
  return fits;
}

std::string OpenRegister::WhyNot(Change change) const {
  if (m_enterprises.ReadOnly()) return m_enterprises.ReadOnlyReason();
  // Asked before the question is put: the list refuses it as well, under the lock.
  if (change == Change::Deletion && m_enterprises.PartlyLoaded()) {
    return kRegisterPartlyLoadedMessage;
  }
  return {};
}

bool OpenRegister::Refuse(Change change) {
  const std::string why = WhyNot(change);
  if (why.empty()) return false;
  ShowPlainMessage(m_window, FromCoreText(why));
  return true;
}

void OpenRegister::AddEnterprise(const EnterpriseRecord& record) {
  const auto tell = qScopeGuard([this] { ShowNotice(); });
  RunLongWork(m_longAdditions, QStringLiteral("Сохранение данных..."),
              [&] { m_enterprises.AddEnterprise(record); });
}

void OpenRegister::DeleteEnterprise(EnterpriseList::PinId chosen) {
  const auto tell = qScopeGuard([this] { ShowNotice(); });
  bool deleted = false;
  RunLongWork(m_longDeletions, QStringLiteral("Сохранение данных..."),
              [&] { deleted = m_enterprises.DeleteEnterprise(chosen); });
  if (!deleted) ShowPlainMessage(m_window, FromCoreText(kEnterpriseGoneMessage));
}

void OpenRegister::TellNews() {
  ShowNotice();
  TellReadOnly();
}

void OpenRegister::ShowNotice() {
  const std::string notice = m_enterprises.TakeNotice();
  if (notice.empty()) return;
  ShowPlainMessage(m_window, FromCoreText(notice));
  // Read: an undone change is not told again at the next start.
  m_enterprises.NoticeShown();
}

void OpenRegister::TellReadOnly() {
  if (!m_enterprises.ReadOnly()) {
    m_toldReadOnly.clear();
    return;
  }
  if (m_enterprises.ReadOnlyReason() == m_toldReadOnly) return;
  m_toldReadOnly = m_enterprises.ReadOnlyReason();
  ShowPlainMessage(m_window, FromCoreText(m_toldReadOnly));
}
