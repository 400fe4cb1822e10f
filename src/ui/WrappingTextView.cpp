/*
 * Sizes a text view to its content, so that a layout can give the whole text room without scroll
 * bars. Both measurements lay out a clone of the document, which leaves the shown one as it is,
 * and the preferred width decides the preferred height.
 */
#include "ui/WrappingTextView.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <memory>

WrappingTextView::WrappingTextView(const QString& text, int widest, QWidget* parent)
    : QTextEdit(parent), m_widest(widest) {
  setAcceptRichText(false);
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFocusPolicy(Qt::ClickFocus);
  setTabChangesFocus(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document()->setDocumentMargin(0);
  // Drawn on the window's own background, as a label is.
  viewport()->setAutoFillBackground(false);
  setPlainText(text);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

QSize WrappingTextView::sizeHint() const {
  // As wide as the longest line, up to the widest the view may be; as high as that takes.
  std::unique_ptr<QTextDocument> unwrapped(document()->clone());
  QTextOption option = document()->defaultTextOption();
  option.setWrapMode(QTextOption::NoWrap);
  unwrapped->setDefaultFont(document()->defaultFont());
  unwrapped->setDefaultTextOption(option);
  unwrapped->setDocumentMargin(0);
  const int longest = static_cast<int>(std::ceil(unwrapped->idealWidth()));
  // The extra pixel keeps rounding from wrapping the longest line: with a limit of 400, an ideal
  // width of 250.3 asks for 252, and one of 900 for 400.
  const int width = std::min(longest + 1, m_widest);
  return {width, heightForWidth(width)};
}

QSize WrappingTextView::minimumSizeHint() const { return sizeHint(); }

bool WrappingTextView::hasHeightForWidth() const { return true; }

int WrappingTextView::heightForWidth(int width) const {
  // The clone must share the shown document's font, wrapping and margin, or its lines would break
  // elsewhere and the height would be wrong.
  std::unique_ptr<QTextDocument> laidOut(document()->clone());
  laidOut->setDefaultFont(document()->defaultFont());
  laidOut->setDefaultTextOption(document()->defaultTextOption());
  laidOut->setDocumentMargin(document()->documentMargin());
  laidOut->setTextWidth(width);
  return static_cast<int>(std::ceil(laidOut->size().height()));
}

void WrappingTextView::keyPressEvent(QKeyEvent* event) {
  // An ignored key event goes on to the parent widget; the base class could consume it.
  if (event->matches(QKeySequence::Copy) && !textCursor().hasSelection()) {
    event->ignore();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

QMimeData* WrappingTextView::createMimeDataFromSelection() const {
  auto* selection = new QMimeData;
  // Qt separates the paragraphs of selected text with U+2029, which many programs do not take as a
  // line break.
  selection->setText(textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'));
  return selection;
}
