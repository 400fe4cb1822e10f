#include "ui/WorkProgress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "ui/MemoryReserve.h"
#include "ui/PlainTextDisplay.h"

namespace {

// The work cannot be stopped half way: neither Escape nor the close box ends the window. Only a
// wait, before anything is done, can be given up: then they do what the button does.
class ProgressDialog final : public QDialog {
 public:
  ProgressDialog(QWidget* parent, Qt::WindowFlags flags, bool& waiting, bool& cancelled)
      : QDialog(parent, flags), m_waiting(waiting), m_cancelled(cancelled) {}
  void reject() override {
    if (m_waiting) m_cancelled = true;
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    reject();
  }

 private:
  bool& m_waiting;
  bool& m_cancelled;
};

// What making and showing the window takes, with room to spare.
constexpr std::size_t kMemoryForWindow = std::size_t{16} << 20;

// How often at most the program handles waiting events while the work goes on.
constexpr auto kEventInterval = std::chrono::milliseconds(30);

}  // namespace

WorkProgress::WorkProgress(QWidget& owner, QString text)
    : m_owner(owner), m_text(std::move(text)), m_start(Clock::now()) {}

WorkProgress::~WorkProgress() = default;

void WorkProgress::Tick(std::size_t done, std::size_t total) {
  const Clock::time_point now = Clock::now();
  if (!ShownBy(now)) return;
  if (m_waiting) {
    m_waiting = false;
    m_cancel->hide();
    m_label->setText(m_text);
    m_bar->setRange(0, 1000);
    m_bar->setValue(0);
  }
  if (total > 0) {
    const std::size_t shown = std::min(done, total);
    // Per mille: a register's count does not fit the bar's int range on every platform.
    m_bar->setValue(
        static_cast<int>(static_cast<double>(shown) / static_cast<double>(total) * 1000.0));
  }
  HandleEvents(now);
}

bool WorkProgress::Wait(const QString& text) {
  const Clock::time_point now = Clock::now();
  if (!ShownBy(now)) return true;
  if (!m_waiting || m_label->text() != text) {
    m_waiting = true;
    m_cancel->show();
    m_label->setText(text);
    // No range: the bar moves to show that the program is alive, with nothing to count.
    m_bar->setRange(0, 0);
  }
  HandleEvents(now);
  return !m_cancelled;
}

bool WorkProgress::ShownBy(Clock::time_point now) {
  if (m_window) return true;
  if (m_withoutWindow || now - m_start < kDelay) return false;
  // Qt would not survive running out of memory while it makes the window: with memory short,
  // the work goes on without it.
  if (!MemoryAvailable(kMemoryForWindow)) {
    m_withoutWindow = true;
    return false;
  }
  Show();
  return true;
}

void WorkProgress::HandleEvents(Clock::time_point now) {
  if (now - m_lastEvents >= kEventInterval) {
    QCoreApplication::processEvents();
    m_lastEvents = Clock::now();
  }
}

void WorkProgress::Show() {
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner) owner = &m_owner;
  m_window = std::make_unique<ProgressDialog>(
      owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
      m_waiting, m_cancelled);
  m_window->setObjectName(QStringLiteral("ProgressWindow"));
  // The program's name, as the main window's title begins: the executable's name (what the
  // message boxes say) means little over a wait.
  m_window->setWindowTitle(QStringLiteral("Реестрон"));
  m_window->setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(m_window.get());
  m_label = new QLabel(m_text, m_window.get());
  ShowAsPlainText(*m_label);
  layout->addWidget(m_label);
  m_bar = new QProgressBar(m_window.get());
  m_bar->setRange(0, 1000);
  m_bar->setValue(0);
  m_bar->setMinimumWidth(300);
  layout->addWidget(m_bar);
  m_cancel = new QPushButton(QStringLiteral("Отмена"), m_window.get());
  m_cancel->setObjectName(QStringLiteral("CancelButton"));
  m_cancel->hide();
  QObject::connect(m_cancel, &QPushButton::clicked, m_window.get(), &QDialog::reject);
  layout->addWidget(m_cancel, 0, Qt::AlignRight);
  m_window->show();
  m_lastEvents = Clock::time_point{};
}
