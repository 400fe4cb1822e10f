#include "ui/UiTestSupport.h"

#include <QAbstractButton>
#include <QPushButton>
#include <fstream>

#include "ui/MessageBoxes.h"

namespace {

// The window tests run on an offscreen screen of an ordinary size, 1280x1024, however they are
// started: Qt's offscreen default, 800x800, is narrower than the main window, which would be
// shrunk to fit it. This runs before main(), before the application reads the variable.
[[maybe_unused]] const bool kOrdinaryScreen = [] {
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TEST_SCREEN_CONFIG);
  }
  return true;
}();

}  // namespace

MessageBoxCatcher::MessageBoxCatcher() {
  SetMessageBoxHook([this](QMessageBox& box) {
    CaughtBox caught{box.icon(), box.windowTitle(), box.text(), {}, {}};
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

void WriteDataFile(const std::filesystem::path& path,
                   const std::vector<EnterpriseRecord>& records) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& record : records) {
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
  }
}

EnterpriseRecord TableRecord(const std::u16string& name, const std::u16string& owner,
                             const std::u16string& ownership, const std::u16string& product,
                             const std::u16string& industry) {
  EnterpriseRecord record{};
  record.Name = ToShortText(name);
  record.OwnerFullName = ToShortText(owner);
  record.Ownership = ToShortText(ownership);
  record.ProductName = ToShortText(product);
  record.Industry = ToShortText(industry);
  record.Competition = ToShortText(u"Низкая");
  return record;
}

std::uintmax_t FileSize(const std::filesystem::path& path) {
  return std::filesystem::file_size(path);
}

#include <QtTest>

void TypeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(ch.toUpper().unicode()), QString(ch),
                        Qt::NoModifier);
  }
}

#include <QApplication>
#include <QPointer>
#include <QTimer>

QWidget* ModalWindowOpenedBy(const std::function<void()>& action) {
  QPointer<QWidget> opened;
  // Polls rather than firing once: a single shot could run before the window opens.
  QTimer watcher;
  watcher.setInterval(0);
  QObject::connect(&watcher, &QTimer::timeout, [&opened] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      opened = modal;
      modal->close();
    }
  });
  watcher.start();
  action();
  watcher.stop();
  return opened;
}
