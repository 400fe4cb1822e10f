#include "ui/PlainTextDisplay.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <vector>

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

QString WithLineBreaks(const QString& text) {
  // Counted in characters as the user sees them (graphemes: an emoji with its modifiers, a
  // letter with its accents). A word (a run without a blank) no longer than kLongestWord fits any
  // box and stays as it is; a longer one is offered a break after each folder separator and
  // after every kLongestRun characters without one.
  constexpr int kLongestWord = 40;
  constexpr int kLongestRun = 20;
  std::vector<QStringView> clusters;
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  for (qsizetype end = graphemes.toNextBoundary(); end > start;
       start = end, end = graphemes.toNextBoundary()) {
    clusters.push_back(QStringView(text).mid(start, end - start));
  }
  const auto blank = [](QStringView cluster) {
    return cluster.front().isSpace() || cluster.front() == QChar(kLineBreakOpportunity);
  };
  QString broken;
  broken.reserve(text.size() + text.size() / 8);
  for (std::size_t at = 0; at < clusters.size();) {
    if (blank(clusters[at])) {
      broken += clusters[at++];
      continue;
    }
    std::size_t wordEnd = at;
    while (wordEnd < clusters.size() && !blank(clusters[wordEnd])) ++wordEnd;
    const bool longWord = wordEnd - at > static_cast<std::size_t>(kLongestWord);
    int run = 0;
    for (; at < wordEnd; ++at) {
      if (longWord && run >= kLongestRun) {
        broken += QChar(kLineBreakOpportunity);
        run = 0;
      }
      broken += clusters[at];
      ++run;
      const bool separator = clusters[at] == u"/" || clusters[at] == u"\\" ||
                             broken.endsWith(u"%2F") || broken.endsWith(u"%5C");
      if (longWord && separator && at + 1 < wordEnd) {
        broken += QChar(kLineBreakOpportunity);
        run = 0;
      }
    }
  }
  return broken;
}
