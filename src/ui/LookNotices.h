#pragma once
// What the looks at the open register have to tell the user: a failure of a look, said once
// however long it lasts; the data file removed, said once each time; and, in the window's title,
// that another copy has been in the middle of a change for a while. What is to be said in a box
// waits until no message box is open, so that no box opens over another.

#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "registry/EnterpriseList.h"

class QWidget;

// Told once when a look finds the data file removed: the table is empty after it.
inline constexpr char kRegisterFileRemovedMessage[] =
    "Файл реестра удалён, поэтому список предприятий пуст.";

class LookNotices final {
 public:
  // How long another copy's change lasts before the window says that the table waits for it.
  static constexpr std::chrono::milliseconds kChangingMarkedAfter{2000};
  // What the window's title gets then.
  static constexpr char kChangingElsewhereMark[] =
      " (реестр изменяет другая копия программы, список показан, каким был до изменения)";

  // Told after a look, once no message box is open: what the window has to tell after one.
  using Tell = std::function<void()>;

  // Says what there is to say over `window`.
  explicit LookNotices(QWidget& window, Tell tell = {});
  LookNotices(const LookNotices&) = delete;
  LookNotices& operator=(const LookNotices&) = delete;

  // A look is over: it found `followed`, or failed with `failure`; another copy is or is not in
  // the middle of a change.
  void Looked(std::optional<EnterpriseList::Followed> followed, const std::exception_ptr& failure,
              bool changingElsewhere);

 private:
  // Marks the window's title while another copy has been in the middle of a change for a while
  // (the table shows the register as it was before it), and unmarks it once that is over.
  void MarkChangingElsewhere(bool changingElsewhere);
  // Says what the looks have to say, unless a message box is open: then a later look does.
  void TellWhenFree();

  QWidget& m_window;
  Tell m_tell;
  // The failure the last look reported: the same one again is not reported every second.
  std::string m_lastFailure;
  // What the looks have yet to say, once no message box is open.
  std::exception_ptr m_failureToTell;
  bool m_removalToTell = false;
  // Since when looks have found another copy in the middle of a change; the title before it
  // was marked.
  std::optional<std::chrono::steady_clock::time_point> m_changingSince;
  std::optional<QString> m_titleBeforeMark;
};
