#include "support/UiTestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QtTest>

void TypeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(ch.toUpper().unicode()), QString(ch),
                        Qt::NoModifier);
  }
}

QWidget* ModalWindowOpenedBy(const std::function<void()>& action,
                             const std::function<void(QWidget&)>& inside) {
  const QPointer<QWidget> before = QApplication::activeModalWidget();
  QPointer<QWidget> opened;
  // Polls rather than firing once: a single shot could run before the window opens.
  QTimer watcher;
  watcher.setInterval(0);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == before) return;
    // Once: a modal window that `inside` opens in turn is its own business.
    watcher.stop();
    opened = modal;
    if (inside) inside(*modal);
    if (opened && opened->isVisible()) opened->close();
  });
  watcher.start();
  action();
  watcher.stop();
  return opened;
}
