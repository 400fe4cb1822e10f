/*
 * Lends the register two callbacks for one piece of work, passing its counts and waits to a cursor
 * and window on the stack.
 */
#include "ui/LongWork.h"

#include <QScopeGuard>

#include "registry/EnterpriseList.h"
#include "ui/BusyCursor.h"
#include "ui/WorkProgress.h"

LongWork::LongWork(QWidget& owner, EnterpriseList& enterprises)
    : m_owner(owner), m_enterprises(enterprises) {}

void LongWork::Run(bool& tookLong, const QString& text, const std::function<void()>& work) {
  BusyCursor busy(tookLong);
  WorkProgress progress(m_owner, text);
  m_enterprises.SetWorkTicker([&busy, &progress](std::size_t done, std::size_t total) {
    busy.Tick();
    progress.Tick(done, total);
  });
  m_enterprises.SetWaitTicker([&busy, &progress](RegisterFile::Holder holder) {
    // Waiting counts towards the tenth of a second too.
    busy.Tick();
    return progress.Wait(
        holder == RegisterFile::Holder::Other
            ? QStringLiteral("Ожидание: файл реестра заблокирован другой программой или другим "
                             "пользователем...")
            : QStringLiteral("Ожидание: реестр изменяет другая копия программы..."));
  });
  // Declared last, so destroyed first, even when the work throws: the tickers go before the
  // objects they refer to.
  const auto done = qScopeGuard([&] {
    m_enterprises.SetWorkTicker({});
    m_enterprises.SetWaitTicker({});
    tookLong = busy.Long();
  });
  work();
}
