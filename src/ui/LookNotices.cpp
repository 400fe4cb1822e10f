#include "ui/LookNotices.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <utility>

#include "ui/MessageBoxes.h"

namespace {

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

LookNotices::LookNotices(QWidget& window, Tell tell) : m_window(window), m_tell(std::move(tell)) {}

void LookNotices::Looked(std::optional<EnterpriseList::Followed> followed,
                         const std::exception_ptr& failure, bool changingElsewhere) {
  if (failure) {
    // A failure that lasts (a folder gone, a file taken away) is said once, not every second.
    std::string text = FailureText(failure);
    if (text != m_lastFailure) m_failureToTell = failure;
    m_lastFailure = std::move(text);
  } else {
    m_lastFailure.clear();
    // The file gone: the register follows it as an empty one, which would say nothing by itself.
    if (followed == EnterpriseList::Followed::Removed) m_removalToTell = true;
    MarkChangingElsewhere(changingElsewhere);
  }
  TellWhenFree();
}

void LookNotices::MarkChangingElsewhere(bool changingElsewhere) {
  if (!changingElsewhere) {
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

void LookNotices::TellWhenFree() {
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
