#include "ui/OpenRegister.h"

#include <QScopeGuard>
#include <QWidget>

#include "ui/MemoryReserve.h"
#include "ui/MessageBoxes.h"
#include "ui/RegisterFollower.h"
#include "ui/StringConversion.h"

OpenRegister::OpenRegister(const std::filesystem::path& dataFile, FileSystem& fs)
    : m_enterprises(dataFile, fs) {}

OpenRegister::~OpenRegister() { Hide(); }

void OpenRegister::ShowIn(QWidget& window, SummaryTableModel& model, QTableView& table) {
  Hide();
  m_window = &window;
  m_longWork.emplace(window, m_enterprises);
  // A look that finds the register changed in other ways than by additions reloads it: a load.
  // A look that took the lock may have undone an interrupted rewrite, or found a journal that
  // makes the register refuse changes: told once no message box is open.
  m_follower = new RegisterFollower(
      m_enterprises, model, table, window,
      [this](const std::function<void()>& work) {
        bool tookLong = false;
        RunLongWork(tookLong, QStringLiteral("Загрузка данных..."), work);
      },
      [this] { TellNews(); });
}

void OpenRegister::Hide() noexcept {
  // The follower listens to the list, which outlives the window it belongs to.
  delete std::exchange(m_follower, nullptr);
  m_longWork.reset();
  m_window = nullptr;
}

void OpenRegister::StartFollowing() {
  if (m_follower) m_follower->Start();
}

void OpenRegister::RunLongWork(bool& tookLong, const QString& text,
                               const std::function<void()>& work) {
  std::optional<RegisterFollower::Hold> still;
  if (m_follower) still.emplace(m_follower->HoldStill());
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

void OpenRegister::DeleteEnterprise(const EnterpriseList::EnterpriseIdentity& chosen) {
  // The chosen enterprise leaving is this copy's deletion however the register tells it, even
  // when another copy deleted it first.
  const auto tell = qScopeGuard([this] { ShowNotice(); });
  bool deleted = false;
  if (m_follower) m_follower->SetDeletingHere(chosen);
  const auto done = qScopeGuard([this] {
    if (m_follower) m_follower->SetDeletingHere(std::nullopt);
  });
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
