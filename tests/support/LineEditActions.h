#pragma once
// Edits a text field the ways a user can besides typing: its own context menu, the clipboard
// shortcuts, and a drag-and-drop from elsewhere. Each goes through the field's real event
// handling, so the field sees exactly what it would see from a user.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

#include "support/UiTestSupport.h"

// Opens the field's context menu, as a right click does, and chooses the action whose text, less
// its "&" and shortcut, is `text` ("Delete", "Paste", "Undo", "Redo", "Cut", "Select All").
// Answers whether the action was there and enabled.
inline bool ChooseFromContextMenu(QLineEdit* edit, const QString& text) {
  const QPoint at = edit->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
  QApplication::sendEvent(edit, &event);
  // The field pops its menu up without waiting for it.
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) return false;
  QAction* wanted = nullptr;
  for (QAction* action : menu->actions()) {
    QString plain = action->text().section(u'\t', 0, 0);
    plain.remove(u'&');
    if (plain == text) wanted = action;
  }
  const bool enabled = wanted && wanted->isEnabled();
  if (enabled) wanted->trigger();
  menu->close();
  return enabled;
}

inline void SetClipboardText(const QString& text) {
  QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

// Drops `text` onto the field at character position `position`, as dragging it from another
// program does.
inline void DropText(QLineEdit* edit, const QString& text, int position) {
  // The first point of the field that the field itself reads as that character position.
  QPointF at(-1, edit->height() / 2.0);
  for (int x = 0; x < edit->width() && at.x() < 0; ++x) {
    if (edit->cursorPositionAt(QPoint(x, edit->height() / 2)) == position) at.setX(x);
  }
  QVERIFY2(at.x() >= 0, "no point of the field is at that position");
  QMimeData data;
  data.setText(text);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit, &enter);
  QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit, &move);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit, &drop);
}

// Runs one user step on an editable drop-down list: "type:TEXT", "select all", "menu:ACTION" (the
// field's context menu), "clip:TEXT" (puts TEXT on the clipboard), "drop:POSITION:TEXT",
// "set:TEXT" (the program sets the text), or a key: "Backspace", "End", "Return", "Down", "Up",
// "Ctrl+X", "Ctrl+V", "Ctrl+Z".
inline void EditByUser(QComboBox& box, const QString& step) {
  const QString argument = step.section(u':', 1);
  if (step.startsWith("type:")) {
    TypeText(&box, argument);
  } else if (step == "select all") {
    box.lineEdit()->selectAll();
  } else if (step.startsWith("menu:")) {
    QVERIFY2(ChooseFromContextMenu(box.lineEdit(), argument), qPrintable(step));
  } else if (step.startsWith("clip:")) {
    SetClipboardText(argument);
  } else if (step.startsWith("drop:")) {
    DropText(box.lineEdit(), step.section(u':', 2), step.section(u':', 1, 1).toInt());
  } else if (step.startsWith("set:")) {
    box.setEditText(argument);
  } else {
    const QKeySequence sequence(step);
    QVERIFY2(sequence.count() == 1, qPrintable(step));
    const QKeyCombination key = sequence[0];
    QTest::keyClick(&box, key.key(), key.keyboardModifiers());
  }
}
