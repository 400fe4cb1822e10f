#pragma once
// Keeps a window on its screen: a window that fits stays where it was put; one that reaches past
// an edge moves in, and one larger than the screen shrinks to it.

#include <QMargins>
#include <QRect>

class QWidget;

// Where a window goes: its client area's new geometry, given its client area now, its frame's
// margins around it and the part of the screen windows may cover. The client area keeps its
// place when the frame lies wholly inside that part.
QRect PlaceOnScreen(const QRect& client, const QMargins& frame, const QRect& available);

// Places the window so now, on the screen that holds the middle of its frame.
void KeepOnScreen(QWidget& window);

// Places the window so every time it is shown, before it appears.
void KeepOnScreenWhenShown(QWidget& window);
