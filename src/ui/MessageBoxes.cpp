#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

#include "ui/MemoryReserve.h"
#include "ui/PlainTextDisplay.h"
#include "ui/WrappingTextView.h"

namespace {

MessageBoxHook& Hook() {
  static MessageBoxHook hook;
  return hook;
}

QWidget* Owner(QWidget* parent) {
  if (parent && parent->isVisible()) return parent;
  return QApplication::activeWindow();
}

// Qt sizes a message box by its text alone, but a window manager draws the title in its own,
// usually bold, font beside its icon and buttons: a short text would cut the title short.
void MakeRoomForTitle(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(true);
  const QFontMetrics metrics(font);
  const int titleBarButtons = 4 * (metrics.height() + 12);
  const int width = metrics.horizontalAdvance(box.windowTitle()) + titleBarButtons;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(),
                0, 1, grid->columnCount());
}

// Qt's label breaks lines only at blanks, so a path would run past the box's edge. The text is
// shown instead by a view that also wraps within a run too long for a line; the label stays,
// hidden, and holds the text the box copies on Ctrl+C exactly as it was given.
void WrapTextAnywhere(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  const int index = grid && label ? grid->indexOf(label) : -1;
  if (index < 0) return;
  int row = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(index, &row, &column, &rows, &columns);
  // As wide as Qt lets a box grow before it wraps its text.
  const QScreen* screen = box.screen();
  const int widest = std::min(500, screen ? screen->availableGeometry().width() / 2 : 500);
  auto* view = new WrappingTextView(box.text(), widest, &box);
  view->setObjectName(QStringLiteral("MessageText"));
  label->hide();
  grid->addWidget(view, row, column, rows, columns);
}

QMessageBox::StandardButton Run(QMessageBox& box) {
  ShowAsPlainText(box);
  WrapTextAnywhere(box);
  MakeRoomForTitle(box);
  if (Hook()) return Hook()(box);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

QString ApplicationTitle(const QString& executablePath) {
  QString name = QFileInfo(executablePath).fileName();
  name = name.left(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

QString WithFullStop(const QString& message) {
  if (!message.isEmpty() && message.back() > u'.') return message + u'.';
  return message;
}

void ShowErrorBox(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), WithFullStop(message),
                  QMessageBox::Ok, Owner(parent));
  box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  Run(box);
}

void ShowOutOfMemoryBox(QWidget* parent) {
  ReleaseMemoryReserve();
  const auto keepAgain = qScopeGuard([] { KeepMemoryReserve(); });
  ShowErrorBox(parent, QString::fromLatin1(kOutOfMemoryMessage));
}

void ShowPlainMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                  Owner(parent));
  box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  Run(box);
}

bool AskOkCancel(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                  Owner(parent));
  // Exact texts whatever the desktop's theme would make of them.
  box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Cancel);
  return Run(box) == QMessageBox::Ok;
}

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }
