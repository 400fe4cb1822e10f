#include "ui/ProgramWindows.h"

#include <array>
#include <utility>

#include "ui/OpenRegister.h"
#include "ui/ProgramLook.h"
#include "ui/ScreenPlacement.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/Unit4.h"
#include "ui/Unit5.h"
#include "ui/Unit6.h"

Program::Program(const std::filesystem::path& dataFile, FileSystem& fs)
    : m_register(std::make_unique<OpenRegister>(dataFile, fs)) {
  ApplyProgramLook();

  // The main window comes first: it loads the register while the others do not exist yet. What it
  // asks of them finds each once it is there.
  ProgramWindows& w = m_windows;
  TForm1::Dialogs dialogs;
  dialogs.Add = [&w] {
    if (w.Form2) w.Form2->exec();
  };
  dialogs.FillDetails = [&w](const Enterprise& enterprise) {
    if (w.Form3) w.Form3->ShowEnterprise(enterprise);
  };
  dialogs.Details = [&w] {
    if (w.Form3) w.Form3->exec();
  };
  dialogs.DetailsGone = [&w] {
    if (w.Form3) w.Form3->ShowDeleted();
  };
  dialogs.Query = [&w] {
    if (w.Form6) w.Form6->exec();
  };
  dialogs.About = [&w] {
    if (w.Form4) w.Form4->exec();
  };
  m_mainWindow = std::make_unique<TForm1>(std::move(dialogs), *m_register);
  TForm1* const main = m_mainWindow.get();
  m_windows.Form1 = main;
  m_windows.Form2 =
      new TForm2([main](const EnterpriseRecord& record) { main->AddEnterprise(record); }, main);
  m_windows.Form3 = new TForm3(main);
  m_windows.Form4 = new TForm4(main);
  m_windows.Form5 = new TForm5(m_register->Enterprises(), main);
  m_windows.Form6 = new TForm6(m_register->Enterprises(), *m_windows.Form5, main);

  // On a small screen, or at a large scale, a window would reach past the screen's edge.
  const std::array<QWidget*, 6> windows = {
      main, m_windows.Form2, m_windows.Form3, m_windows.Form4, m_windows.Form5, m_windows.Form6};
  for (QWidget* window : windows) KeepOnScreenWhenShown(*window);
}

Program::~Program() = default;
