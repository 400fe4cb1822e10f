#include "support/UiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "ui/MessageBoxes.h"
#include "ui/PlainTextDisplay.h"

MessageBoxCatcher::MessageBoxCatcher() {
  SetMessageBoxHook([this](QMessageBox& box) {
    QString text = box.text();
    text.remove(QChar(kLineBreakOpportunity));
    CaughtBox caught{box.icon(), box.windowTitle(), text, {}, {}};
    for (QAbstractButton* button : box.buttons()) caught.Buttons.append(button->text());
    if (box.defaultButton()) caught.DefaultButton = box.defaultButton()->text();
    m_boxes.push_back(caught);
    if (m_answers.empty()) return QMessageBox::Ok;
    const auto answer = m_answers.front();
    m_answers.pop_front();
    return answer;
  });
}

MessageBoxCatcher::~MessageBoxCatcher() { SetMessageBoxHook(nullptr); }

QStringList MessageBoxCatcher::Texts() const {
  QStringList texts;
  for (const auto& box : m_boxes) texts.append(box.Text);
  return texts;
}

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
