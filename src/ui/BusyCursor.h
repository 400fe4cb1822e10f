#pragma once
// The busy cursor over work that takes long: shown once the work has gone on for a tenth of a
// second, so that short work never makes the cursor flicker.

#include <chrono>

class BusyCursor final {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kDelay = std::chrono::milliseconds(100);

  // The work starts now; work known to take long shows the busy cursor at once.
  explicit BusyCursor(bool longExpected = false);
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
  // The work is over: the cursor the application had before comes back.
  ~BusyCursor();

  // A sign of life from the work: the first one after the delay shows the busy cursor.
  void Tick();
  // Whether the work has gone on for the delay or longer.
  bool Long() const { return Clock::now() - m_start >= kDelay; }

 private:
  void Show();

  Clock::time_point m_start;
  bool m_shown = false;
};
