/*
 * Prepares a dialog's identity, frame, geometry and modality before it is shown.
 */
#include "ui/ToolWindow.h"

#include <QDialog>
#include <QLatin1String>

void SetUpToolWindow(QDialog& dialog, const char* objectName, const QString& caption, int left,
                     int top, int clientWidth, int clientHeight) {
  dialog.setObjectName(QLatin1String(objectName));
  dialog.setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  dialog.setWindowTitle(caption);
  dialog.setFixedSize(clientWidth, clientHeight);
  dialog.move(left, top);
  // Qt applies modality when a window is shown, so it is set beforehand.
  dialog.setModal(true);
}
