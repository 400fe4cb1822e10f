/*
 * Runs a child process for a test and talks to it over two pipes, one for each direction. Fork and
 * Exec share the pipe and fork setup, then part ways in the child, whose branch ends in _exit
 * instead of going back into the test. On the parent's side, Fill moves output into m_pending,
 * from which ReadLine and ReadAll take it. Wait stores the child's status in m_status, and Kill
 * and the destructor look there before they signal the pid.
 */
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

// In the child Pid is 0 and both descriptors stay -1, because it uses its standard streams
// instead.
struct Forked {
  pid_t Pid = -1;
  int Output = -1;  // the parent's end of the child's standard output
  int Input = -1;   // the parent's end of the child's standard input
};

// Forks with the child's standard input and output on pipes.
Forked ForkWithPipes() {
  int out[2];
  int in[2];
  // Close-on-exec keeps the original pipe ends out of any program run later; a stray copy of a
  // write end would hold back the reader's end of file.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(in, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    throw std::runtime_error("pipe failed");
  }
  std::fflush(nullptr);  // or the child would print the parent's buffered output again
  const pid_t pid = ::fork();
  if (pid < 0) {
    for (const int fd : {out[0], out[1], in[0], in[1]}) ::close(fd);
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);  // dup2 clears close-on-exec on the copy
    ::dup2(in[0], STDIN_FILENO);
    // If the child kept in[1], it would hold its own input open and never see the end after
    // CloseInput.
    for (const int fd : {out[0], out[1], in[0], in[1]}) ::close(fd);
    return {0, -1, -1};
  }
  ::close(out[1]);
  ::close(in[0]);
  // With the parent's copy of out[1] closed, reading out[0] can reach end of file once the child's
  // side is gone.
  return {pid, out[0], in[1]};
}

}  // namespace

ChildProcess ChildProcess::Fork(const std::function<int()>& body) {
  const Forked forked = ForkWithPipes();
  if (forked.Pid == 0) {
    int code = 125;
    try {
      code = body();
    } catch (const std::exception& error) {
      std::printf("exception: %s\n", error.what());
    } catch (...) {
      std::printf("exception\n");
    }
    // _exit does not flush stdio buffers, so printed text would be lost without this.
    std::fflush(nullptr);
    ::_exit(code);
  }
  return ChildProcess(forked.Pid, forked.Output, forked.Input);
}

ChildProcess ChildProcess::Exec(const std::vector<std::string>& argv,
                                const std::function<void()>& prepare) {
  const Forked forked = ForkWithPipes();
  if (forked.Pid == 0) {
    if (prepare) prepare();
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    // Reached only if execvp failed, as success replaces the whole process image.
    std::printf("cannot run %s\n", args[0]);
    std::fflush(nullptr);
    ::_exit(errno == ENOENT ? kChildCannotTry : 126);
  }
  return ChildProcess(forked.Pid, forked.Output, forked.Input);
}

// The source is left with -1 for pid and descriptors, so its destructor neither kills the child
// nor closes the pipes.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_output(std::exchange(other.m_output, -1)),
      m_input(std::exchange(other.m_input, -1)),
      m_pending(std::move(other.m_pending)),
      m_ended(other.m_ended),
      m_status(other.m_status) {}

ChildProcess::~ChildProcess() {
  if (m_pid > 0 && !m_status) {
    ::kill(m_pid, SIGKILL);
    Wait();
  }
  if (m_output >= 0) ::close(m_output);
  if (m_input >= 0) ::close(m_input);
}

void ChildProcess::WriteLine(const std::string& line) {
  ::signal(SIGPIPE, SIG_IGN);  // a child that has ended answers the write with EPIPE
  const std::string text = line + "\n";
  std::size_t at = 0;
  // A pipe may take only part of the text, so the loop goes on from the first unwritten byte.
  while (at < text.size()) {
    const ssize_t n = ::write(m_input, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the child has ended
    at += static_cast<std::size_t>(n);
  }
}

std::string ChildProcess::Ask(const std::string& line) {
  WriteLine(line);
  // An empty answer can mean a blank line or the end of the output.
  return ReadLine().value_or("");
}

void ChildProcess::CloseInput() {
  if (m_input >= 0) ::close(std::exchange(m_input, -1));
}

bool ChildProcess::Fill() {
  if (m_ended) return false;
  char buffer[4096];
  ssize_t n;
  do {
    n = ::read(m_output, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  // A read error counts as the end too, and m_ended makes that final.
  if (n <= 0) {
    m_ended = true;
    return false;
  }
  m_pending.append(buffer, static_cast<std::size_t>(n));
  return true;
}

std::optional<std::string> ChildProcess::ReadLine() {
  for (;;) {
    // Output arrives in arbitrary pieces: with "ab\ncd" pending, this call answers "ab" and "cd"
    // waits for the rest of its line.
    const auto end = m_pending.find('\n');
    if (end != std::string::npos) {
      std::string line = m_pending.substr(0, end);
      m_pending.erase(0, end + 1);
      return line;
    }
    if (!Fill()) break;
  }
  // Text without a final newline is still handed out once as the last line; the next call answers
  // nothing.
  if (m_pending.empty()) return std::nullopt;
  return std::exchange(m_pending, {});
}

std::string ChildProcess::ReadAll() {
  while (Fill()) {
  }
  return std::exchange(m_pending, {});
}

void ChildProcess::Kill(int signal) {
  // Once the child is reaped its pid may be reused, so a signal could hit an unrelated process.
  if (m_pid > 0 && !m_status) ::kill(m_pid, signal);
}

int ChildProcess::Wait() {
  // A child can be reaped only once, so later calls answer the stored status.
  if (m_status) return *m_status;
  int status = 0;
  while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_status = status;
  return status;
}

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

int SignalOf(int status) { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
