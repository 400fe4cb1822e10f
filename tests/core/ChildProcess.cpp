#include "core/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace {

// Forks with the child's standard output on a pipe; answers the pid and the reading end.
std::pair<pid_t, int> ForkWithPipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);  // or the child would print the parent's buffered output again
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);  // dup2 clears close-on-exec on the copy
    ::close(fds[0]);
    ::close(fds[1]);
    return {0, -1};
  }
  ::close(fds[1]);
  return {pid, fds[0]};
}

}  // namespace

ChildProcess ChildProcess::Fork(const std::function<int()>& body) {
  const auto [pid, output] = ForkWithPipe();
  if (pid == 0) {
    int code = 125;
    try {
      code = body();
    } catch (const std::exception& error) {
      std::printf("exception: %s\n", error.what());
    } catch (...) {
      std::printf("exception\n");
    }
    std::fflush(nullptr);
    ::_exit(code);
  }
  return ChildProcess(pid, output);
}

ChildProcess ChildProcess::Exec(const std::vector<std::string>& argv,
                                const std::function<void()>& prepare) {
  const auto [pid, output] = ForkWithPipe();
  if (pid == 0) {
    if (prepare) prepare();
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    std::printf("cannot run %s\n", args[0]);
    std::fflush(nullptr);
    ::_exit(errno == ENOENT ? kChildCannotTry : 126);
  }
  return ChildProcess(pid, output);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_output(std::exchange(other.m_output, -1)),
      m_pending(std::move(other.m_pending)),
      m_ended(other.m_ended),
      m_status(other.m_status) {}

ChildProcess::~ChildProcess() {
  if (m_pid > 0 && !m_status) {
    ::kill(m_pid, SIGKILL);
    Wait();
  }
  if (m_output >= 0) ::close(m_output);
}

bool ChildProcess::Fill() {
  if (m_ended) return false;
  char buffer[4096];
  ssize_t n;
  do {
    n = ::read(m_output, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    m_ended = true;
    return false;
  }
  m_pending.append(buffer, static_cast<std::size_t>(n));
  return true;
}

std::optional<std::string> ChildProcess::ReadLine() {
  for (;;) {
    const auto end = m_pending.find('\n');
    if (end != std::string::npos) {
      std::string line = m_pending.substr(0, end);
      m_pending.erase(0, end + 1);
      return line;
    }
    if (!Fill()) break;
  }
  if (m_pending.empty()) return std::nullopt;
  return std::exchange(m_pending, {});
}

std::string ChildProcess::ReadAll() {
  while (Fill()) {
  }
  return std::exchange(m_pending, {});
}

void ChildProcess::Kill(int signal) {
  if (m_pid > 0 && !m_status) ::kill(m_pid, signal);
}

int ChildProcess::Wait() {
  if (m_status) return *m_status;
  int status = 0;
  while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_status = status;
  return status;
}

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

int SignalOf(int status) { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
