#pragma once
// The common frame of the program's dialogs.

#include <QString>

class QDialog;

// A tool-window frame (narrow caption bar, fixed size), the caption, the frame's screen position
// and the client area's size.
void SetUpToolWindow(QDialog& dialog, const char* objectName, const QString& caption, int left,
                     int top, int clientWidth, int clientHeight);
