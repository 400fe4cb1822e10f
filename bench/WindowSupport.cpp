#include "bench/WindowSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace bench {
PaintWatcher::PaintWatcher(QWidget& target) : m_target(target) { target.installEventFilter(this); }

PaintWatcher::~PaintWatcher() { m_target.removeEventFilter(this); }

bool PaintWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &m_target && event->type() == QEvent::Paint) m_seen = true;
  return false;
}

bool ShowUntilPainted(QWidget& window, QWidget& target, std::chrono::milliseconds timeout) {
  PaintWatcher watcher(target);
  const Clock::time_point deadline = Clock::now() + timeout;
  window.show();
  // The paint event is seen before it is handled; the painting is done once the event loop
  // returns from the call that delivered it.
  while (!watcher.Seen()) {
    if (Clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

int ClosingClockFileSystem::Read(Handle handle, void* buffer, std::size_t size, std::size_t& done) {
  const int error = Next().Read(handle, buffer, size, done);
  // The register keeps its file open for the whole run: its last read ends a load.
  m_lastClose = Clock::now();
  return error;
}
int ClosingClockFileSystem::Close(Handle handle) {
  const int error = Next().Close(handle);
  m_lastClose = Clock::now();
  return error;
}

}  // namespace bench
