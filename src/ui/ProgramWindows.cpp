#include "ui/ProgramWindows.h"

#include <QApplication>
#include <QFont>

#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"
#include "ui/Unit6.h"

Program::Program(const std::filesystem::path& dataFile, FileSystem& fs) {
  // Every window is laid out in pixels for a font 11 pixels high; the desktop's usual, larger font
  // would not fit the captions into their buttons.
  QFont font = QApplication::font();
  font.setPixelSize(11);
  QApplication::setFont(font);

  // The main window comes first: it loads the register while the others do not exist yet.
  m_mainWindow = std::make_unique<TForm1>(m_windows, dataFile, fs);
  TForm1* const main = m_mainWindow.get();
  m_windows.Form1 = main;
  m_windows.Form2 = new TForm2(*main);
  m_windows.Form3 = new TForm3(main);
  m_windows.Form4 = new TForm4(main);
  m_windows.Form5 = new TForm5(main);
  m_windows.Form6 = new TForm6(main->Enterprises(), *m_windows.Form5, main);
}

Program::~Program() = default;
