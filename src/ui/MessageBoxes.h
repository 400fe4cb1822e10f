#pragma once
// The program's message boxes: the error box every handler reports through, plain messages and
// the OK/Cancel question.

#include <QMessageBox>
#include <QString>
#include <exception>
#include <functional>
#include <new>

#include "registry/RegisterFile.h"
#include "ui/StringConversion.h"

// The application's title: the executable's file name up to its first ".", every letter after
// the first in lower case.
QString ApplicationTitle(const QString& executablePath);

// The error box's text: a full stop is appended when the last character sorts after ".".
QString WithFullStop(const QString& message);

// The error icon and "OK", captioned with the application's title.
void ShowErrorBox(QWidget* parent, const QString& message);

// No icon and "OK", captioned with the application's title.
void ShowPlainMessage(QWidget* parent, const QString& text);

// The information icon, "OK" (the default) and "Cancel"; true when "OK" was chosen.
bool AskOkCancel(QWidget* parent, const QString& caption, const QString& text);

// The error box's text when memory ran out.
inline constexpr char kOutOfMemoryMessage[] = "Out of memory";

// The error box for memory that ran out, shown with the memory reserve given back for it.
void ShowOutOfMemoryBox(QWidget* parent);

// Runs an event handler so that no exception leaves it: every error goes to the error box.
template <typename Handler>
void RunGuarded(QWidget* parent, Handler&& handler) noexcept {
  try {
    try {
      handler();
    } catch (const ChangeCancelled&) {
      // The user gave the change up while it waited: nothing was done, nothing to tell.
    } catch (const std::bad_alloc&) {
      ShowOutOfMemoryBox(parent);
    } catch (const std::exception& error) {
      ShowErrorBox(parent, FromCoreText(error.what()));
    } catch (...) {
      ShowErrorBox(parent, QStringLiteral("Unknown error"));
    }
  } catch (...) {
    // The error box itself failed; there is nothing left to report it with.
  }
}

// A slot that runs a window's handler as RunGuarded does:
//   connect(Button1, &QPushButton::clicked, this, Guarded(this, &TForm1::Button1Click));
template <typename Window>
auto Guarded(Window* window, void (Window::*handler)()) {
  return [window, handler] { RunGuarded(window, [window, handler] { (window->*handler)(); }); };
}

// For tests: when set, a box is handed to the hook, fully built, instead of being shown, and the
// hook answers the button that was "pressed".
using MessageBoxHook = std::function<QMessageBox::StandardButton(QMessageBox& box)>;
void SetMessageBoxHook(MessageBoxHook hook);
