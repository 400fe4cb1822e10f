#pragma once
// Shared helpers of the window tests: message boxes caught instead of shown, and data files
// made from records.

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <deque>
#include <filesystem>
#include <functional>
#include <vector>

#include "domain/EnterpriseRecord.h"

// One message box as the program built it.
struct CaughtBox {
  QMessageBox::Icon Icon;
  QString Title;
  QString Text;
  QStringList Buttons;  // button texts in the box's order
  QString DefaultButton;
};

// While it lives, every message box is recorded instead of shown and answered with the next
// queued answer (OK when none is queued).
class MessageBoxCatcher final {
 public:
  MessageBoxCatcher();
  MessageBoxCatcher(const MessageBoxCatcher&) = delete;
  MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;
  ~MessageBoxCatcher();

  void Answer(QMessageBox::StandardButton button) { m_answers.push_back(button); }
  const std::vector<CaughtBox>& Boxes() const { return m_boxes; }
  QStringList Texts() const;
  void Clear() { m_boxes.clear(); }

 private:
  std::vector<CaughtBox> m_boxes;
  std::deque<QMessageBox::StandardButton> m_answers;
};

// Writes records back to back as a data file.
void WriteDataFile(const std::filesystem::path& path, const std::vector<EnterpriseRecord>& records);

// A record with the given five table texts; the others are fixed sample values.
EnterpriseRecord TableRecord(const std::u16string& name,
                             const std::u16string& owner = u"Иванов И. И.",
                             const std::u16string& ownership = u"Частная",
                             const std::u16string& product = u"Трубы",
                             const std::u16string& industry = u"МЕТАЛЛУРГИЯ");

std::uintmax_t FileSize(const std::filesystem::path& path);

class QWidget;
// Types text into a widget one key at a time, Cyrillic included (QTest::keyClicks handles only
// Latin-1).
void TypeText(QWidget* widget, const QString& text);

// Runs an action and answers the modal window it opened, or null; a window that opens is closed
// again at once, so the action returns.
QWidget* ModalWindowOpenedBy(const std::function<void()>& action);
