#include "ui/ProgramWindows.h"

#include <array>

#include "ui/ProgramLook.h"
#include "ui/ScreenPlacement.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"
#include "ui/Unit6.h"

Program::Program(const std::filesystem::path& dataFile, FileSystem& fs) {
  ApplyProgramLook();

  // The main window comes first: it loads the register while the others do not exist yet.
  m_form1 = std::make_unique<TForm1>(m_windows, dataFile, fs);
  m_windows.Form1 = m_form1.get();
  m_form2 = std::make_unique<TForm2>(m_windows, m_form1.get());
  m_windows.Form2 = m_form2.get();
  m_form3 = std::make_unique<TForm3>(m_windows, m_form1.get());
  m_windows.Form3 = m_form3.get();
  m_form4 = std::make_unique<TForm4>(m_windows, m_form1.get());
  m_windows.Form4 = m_form4.get();
  m_form5 = std::make_unique<TForm5>(m_windows, m_form1.get());
  m_windows.Form5 = m_form5.get();
  m_form6 = std::make_unique<TForm6>(m_windows, m_form1.get());
  m_windows.Form6 = m_form6.get();

  // On a small screen, or at a large scale, a window would reach past the screen's edge.
  const std::array<QWidget*, 6> windows = {m_form1.get(), m_form2.get(), m_form3.get(),
                                           m_form4.get(), m_form5.get(), m_form6.get()};
  for (QWidget* window : windows) KeepOnScreenWhenShown(*window);
}

// The members go in reverse order: the dialogs, children of the main window, before it.
Program::~Program() = default;
