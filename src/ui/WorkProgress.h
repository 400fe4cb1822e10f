#pragma once
// The progress of a long load or save of the register. Once the work has gone on for a second, a
// small modal window shows how far it has come: the user can start nothing else meanwhile, and the
// program's windows go on painting instead of freezing until the work ends.

#include <QString>
#include <chrono>
#include <cstddef>
#include <memory>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

class WorkProgress final {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kDelay = std::chrono::seconds(1);

  // The work starts now. The window, when it comes, says `text` and belongs to the modal window
  // open at that time, or to `owner` when none is.
  WorkProgress(QWidget& owner, QString text);
  WorkProgress(const WorkProgress&) = delete;
  WorkProgress& operator=(const WorkProgress&) = delete;
  // The work is over: the window goes.
  ~WorkProgress();

  // A sign of life from the work, `done` of `total` steps: the window shows once the work has
  // taken the delay, follows the count, and lets the program handle what is waiting, such as
  // painting.
  void Tick(std::size_t done, std::size_t total);
  // A sign of life while the work waits for something outside it, such as the register's lock
  // that another copy holds: the window, once shown, says `text` over a bar with no count, with
  // a button that gives the work up (as Escape and the close box do while it waits). Answers
  // false once the user gave it up. The next Tick brings back the work's own text and count.
  bool Wait(const QString& text);

 private:
  // Whether the window is up, making it once the work has taken the delay.
  bool ShownBy(Clock::time_point now);
  void HandleEvents(Clock::time_point now);
  void Show();

  QWidget& m_owner;
  QString m_text;
  Clock::time_point m_start;
  Clock::time_point m_lastEvents;
  std::unique_ptr<QDialog> m_window;
  // Memory was too short for the window: the work goes on without it.
  bool m_withoutWindow = false;
  QLabel* m_label = nullptr;
  QProgressBar* m_bar = nullptr;
  QPushButton* m_cancel = nullptr;
  bool m_waiting = false;
  bool m_cancelled = false;
};
