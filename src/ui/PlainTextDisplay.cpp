#include "ui/PlainTextDisplay.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>

namespace {

// The widest line of a tooltip: about eighty characters, less on a narrow screen.
qreal ToolTipLineWidth(const QFont& font) {
  const qreal readable = QFontMetricsF(font).averageCharWidth() * 80;
  const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return readable;
  return std::min(readable, screen->availableGeometry().width() * 0.75);
}

}  // namespace

QString PlainToolTip(const QString& text) {
  if (text.isEmpty()) return text;
  // QToolTip has no plain text mode: the text is escaped into markup that keeps every blank and
  // tab as it is ("white-space: pre"). Such markup never wraps by itself, and the tooltip would
  // only break lines at blanks anyway, so the lines are broken here: at blanks where they can be,
  // anywhere where a run without blanks is too long.
  const QFont font = QToolTip::font();
  const qreal width = ToolTipLineWidth(font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  QStringList lines;
  for (const QString& paragraph : text.split(u'\n')) {
    const qsizetype before = lines.size();
    QTextLayout layout(paragraph, font);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      lines.append(paragraph.mid(line.textStart(), line.textLength()).toHtmlEscaped());
    }
    layout.endLayout();
    if (lines.size() == before) lines.append(QString());
  }
  return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) +
         QStringLiteral("</p>");
}

void ShowAsPlainText(QLabel& label) { label.setTextFormat(Qt::PlainText); }

void ShowAsPlainText(QMessageBox& box) { box.setTextFormat(Qt::PlainText); }
