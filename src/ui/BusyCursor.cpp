#include "ui/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

BusyCursor::BusyCursor(bool longExpected) : m_start(Clock::now()) {
  if (longExpected) Show();
}

BusyCursor::~BusyCursor() {
  if (m_shown) QGuiApplication::restoreOverrideCursor();
}

void BusyCursor::Tick() {
  if (!m_shown && Long()) Show();
}

void BusyCursor::Show() {
  // The platform changes the cursor at once, without waiting for the event loop, which is busy
  // with the work.
  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  m_shown = true;
}
