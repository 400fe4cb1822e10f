#pragma once
// Child processes for tests that need a real fault the test process must not suffer itself: a
// file size limit, a private mount, another user, a kill in the middle of a save.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Exit code of a child that found its fault cannot be made here (no privilege, no tool).
inline constexpr int kChildCannotTry = 77;

class ChildProcess final {
 public:
  // Runs body in a forked copy of this process; its answer is the exit code, an escaping
  // exception exits with 125. What it prints reaches ReadLine and ReadAll.
  static ChildProcess Fork(const std::function<int()>& body);
  // Runs a program with these arguments (the first names it); prepare runs in the child first.
  static ChildProcess Exec(const std::vector<std::string>& argv,
                           const std::function<void()>& prepare = {});

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running is killed and reaped.
  ~ChildProcess();

  // The next line of the child's output without its end, or nothing at the end of the output.
  std::optional<std::string> ReadLine();
  // Gives the child a line on its standard input.
  void WriteLine(const std::string& line);
  // Gives the child a line and answers the next line it prints.
  std::string Ask(const std::string& line);
  // The child reads the end of its input.
  void CloseInput();
  // Everything the child still prints until it ends.
  std::string ReadAll();
  void Kill(int signal);
  // Waits for the child to end; answers waitpid's status.
  int Wait();

 private:
  ChildProcess(pid_t pid, int output, int input) : m_pid(pid), m_output(output), m_input(input) {}
  bool Fill();

  pid_t m_pid = -1;
  int m_output = -1;
  int m_input = -1;
  std::string m_pending;
  bool m_ended = false;
  std::optional<int> m_status;
};

// The exit code of a child that exited, or -1 when a signal ended it.
int ExitCodeOf(int status);
// The signal that ended a child, or 0.
int SignalOf(int status);
