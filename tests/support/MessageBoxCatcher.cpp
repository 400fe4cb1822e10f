/*
 * The constructor installs a hook that turns each message box into a record and an answer, and the
 * destructor removes it, because the hook holds a pointer to the catcher.
 */
#include "support/MessageBoxCatcher.h"

#include <QAbstractButton>
#include <QPushButton>

#include "ui/MessageBoxes.h"

MessageBoxCatcher::MessageBoxCatcher() {
  SetMessageBoxHook([this](QMessageBox& box) {
    CaughtBox caught{box.icon(), box.windowTitle(), box.text(), {}, {}};
    for (QAbstractButton* button : box.buttons()) caught.Buttons.append(button->text());
    // A box may have no default button; the text then stays empty.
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
