#pragma once
// Long work on the register as the user sees it: a load or a change runs under the busy cursor
// once it has taken a tenth of a second, and with a progress window once it has taken a second,
// which follows the register's count, or says what the work waits for while a change waits for
// another copy to finish its own. What the register is doing reaches here through its tickers.

#include <QString>
#include <functional>

class EnterpriseList;
class QWidget;

class LongWork final {
 public:
  // The progress window belongs to `owner` (or to the modal window open at the time).
  LongWork(QWidget& owner, EnterpriseList& enterprises);

  // Runs `work`, saying `text` in the progress window. A save ends by forcing the file to disk,
  // which gives no sign of life: when the same kind of work took long last time (`tookLong` on
  // the way in), the cursor shows from the start. On the way out, also after a failure,
  // `tookLong` says whether it took long this time.
  void Run(bool& tookLong, const QString& text, const std::function<void()>& work);

 private:
  QWidget& m_owner;
  EnterpriseList& m_enterprises;
};
