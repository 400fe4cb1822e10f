#pragma once
// What the benchmarks of the windows share: waiting for a widget's first paint, noting when the
// register's load ended; message boxes are caught by the tests' MessageBoxCatcher.

#include <QObject>
#include <chrono>

#include "tests/support/ForwardingFileSystem.h"
#include "tests/support/MessageBoxCatcher.h"

class QEvent;
class QWidget;

namespace bench {

using Clock = std::chrono::steady_clock;

// Notes whether a widget has been painted since it was last reset.
class PaintWatcher final : public QObject {
 public:
  explicit PaintWatcher(QWidget& target);
  ~PaintWatcher() override;
  bool Seen() const noexcept { return m_seen; }
  void Reset() noexcept { m_seen = false; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& m_target;
  bool m_seen = false;
};

// Shows the window and runs its events until `target` has been painted once; false when that
// did not happen within the timeout.
bool ShowUntilPainted(QWidget& window, QWidget& target, std::chrono::milliseconds timeout);

// The system's file layer, noting when a file was last read or closed: the end of a load.
class ClosingClockFileSystem final : public ForwardingFileSystem {
 public:
  Clock::time_point LastClose() const noexcept { return m_lastClose; }

  int Close(Handle handle) override;
  int Read(Handle handle, void* buffer, std::size_t size, std::size_t& done) override;

 private:
  Clock::time_point m_lastClose{};
};

}  // namespace bench
