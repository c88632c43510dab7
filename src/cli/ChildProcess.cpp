/*
 * Runs a program with its output and error on two pipes, reads both to their end and then collects
 * its exit status. The order matters: the parent closes its write ends after the spawn, or the
 * reads would never see the end, and waits for the child only after reading, as a child blocked on
 * a full pipe would not exit.
 */
#include "cli/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char **environ;

namespace marvo::cli {

namespace {

// Both ends of a pipe, closed when it goes.
struct TPipe {
  int Fd[2] = {-1, -1};
  TPipe() {
    // The child's own copies of these descriptors close when the program starts; the ones made by
    // dup2 stay open.
    if (pipe2(Fd, O_CLOEXEC) != 0) Fd[0] = Fd[1] = -1;
  }
  ~TPipe() {
    CloseRead();
    CloseWrite();
  }
  bool Ok() const { return Fd[0] >= 0; }
  void CloseRead() {
    if (Fd[0] >= 0) close(Fd[0]);
    Fd[0] = -1;
  }
  void CloseWrite() {
    if (Fd[1] >= 0) close(Fd[1]);
    Fd[1] = -1;
  }
};

}  // namespace

TProgramResult RunProgram(const std::vector<std::string> &argv) {
  TProgramResult result;
  TPipe out, err;
  if (argv.empty() || !out.Ok() || !err.Ok()) {
    result.Error = std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.Fd[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.Fd[1], STDERR_FILENO);
  std::vector<char *> args;
  for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  out.CloseWrite();
  err.CloseWrite();
  if (spawned != 0) {
    // posix_spawnp returns its error number, so errno is not used here.
    result.Error = std::strerror(spawned);
    return result;
  }
  result.Started = true;
  // Both pipes at once, so that a program filling one while we wait on the other never stalls.
  pollfd fds[2] = {{out.Fd[0], POLLIN, 0}, {err.Fd[0], POLLIN, 0}};
  std::string *texts[2] = {&result.Out, &result.Err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // poll skips negative descriptors, so a finished pipe no longer wakes the loop while the
        // other is still read.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by signal 9 gives 137.
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace marvo::cli
