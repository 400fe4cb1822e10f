#pragma once
// A message's text shown whole: read-only, selectable, plain, wrapped at blanks where it can be
// and anywhere within a run too long for a line, so a long path wraps inside its box without a
// character added to it.

#include <QTextEdit>

class WrappingTextView final : public QTextEdit {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(WrappingTextView)

 public:
  // `widest` is the widest the view asks to be; a text that needs more wraps.
  WrappingTextView(const QString& text, int widest, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  // Ctrl+C with nothing selected is left to the window, which copies its whole message.
  void keyPressEvent(QKeyEvent* event) override;
  // The selection exactly as it is in the text (a no-break space stays one), lines ending in
  // a line feed.
  QMimeData* createMimeDataFromSelection() const override;

 private:
  int m_widest;
};
