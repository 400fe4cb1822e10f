#include "ui/PaintThreads.h"

#include <QSemaphore>
#include <QThreadPool>
#include <algorithm>
#include <memory>

namespace {

// A thread the system started runs its first task at once; one it refused never does. The wait
// only has to outlast a busy machine's scheduling.
constexpr int kStartWaitMs = 10'000;
// A few threads are plenty for the windows' painting, whatever the number of processors, and the
// work of each needs little stack: together they keep little of the address space from the data.
constexpr int kMostThreads = 4;
constexpr uint kStackBytes = 1u << 20;

}  // namespace

bool StartPaintThreads() {
  QThreadPool* pool = QThreadPool::globalInstance();
  // A thread that expired would have to be started again, when memory may have run out.
  pool->setExpiryTimeout(-1);
  pool->setStackSize(kStackBytes);
  const int count = std::clamp(pool->maxThreadCount(), 1, kMostThreads);
  pool->setMaxThreadCount(count);
  // Each first task holds its thread until every one has started, so that each runs on a thread
  // of its own. The semaphores outlive this call: tasks of a thread never started stay queued.
  struct Gate {
    QSemaphore started;
    QSemaphore go;
  };
  const auto gate = std::make_shared<Gate>();
  for (int i = 0; i < count; ++i) {
    pool->start([gate] {
      gate->started.release();
      gate->go.acquire();
    });
  }
  const bool all = gate->started.tryAcquire(count, kStartWaitMs);
  gate->go.release(count);
  // The pool now holds as many threads as it may use, all waiting for work: it recycles them
  // and never starts another.
  return all;
}
