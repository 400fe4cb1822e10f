#pragma once
// The program's windows, created once in a fixed order and kept until it ends. The main window is
// handed callables that reach the dialogs it opens through the one set of references here; a
// dialog is handed what it needs when it is made.

#include <filesystem>
#include <memory>

#include "registry/FileSystem.h"

class OpenRegister;
class TForm1;
class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;

// References to every window; a window that is not created yet is null.
struct ProgramWindows {
  TForm1* Form1 = nullptr;
  TForm2* Form2 = nullptr;
  TForm3* Form3 = nullptr;
  TForm4* Form4 = nullptr;
  TForm5* Form5 = nullptr;
  TForm6* Form6 = nullptr;
};

// Opens the register, then creates the windows in the order TForm1 ... TForm6; the main window's
// creation loads the register from the data file. The main window is the dialogs' parent and owns
// them: they go with it, and the register after them.
class Program final {
 public:
  explicit Program(const std::filesystem::path& dataFile, FileSystem& fs = SystemFileSystem());
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program();

  const ProgramWindows& Windows() const noexcept { return m_windows; }
  TForm1& MainWindow() const noexcept { return *m_windows.Form1; }
  OpenRegister& Register() const noexcept { return *m_register; }

 private:
  std::unique_ptr<OpenRegister> m_register;
  ProgramWindows m_windows;
  std::unique_ptr<TForm1> m_mainWindow;
};
