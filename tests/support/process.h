// Runs a program the way a user would and captures what it prints.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

// The parent's environment, which the constructor copies into the child's.
extern char** environ;

namespace plumet::test {

// exitCode stays -1 when the program never started or was ended by a signal.
struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A program started with args, both output streams going to files in
// scratch; extra entries ("NAME=value") override the environment.
class RunningProcess {
 public:
  // The program is spawned right away, with stdout and stderr opened in the child as truncated
  // files, so each run starts them empty.
  RunningProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& scratch, const std::vector<std::string>& environment = {})
      : outPath_(scratch / "stdout"), errPath_(scratch / "stderr") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string name = program.string();
    // argv needs non-const char pointers, so the strings are copied, and the copies must live
    // until posix_spawn returns.
    std::vector<std::string> copies = args;
    std::vector<char*> argv{name.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The given entries come first. An inherited entry is dropped only if some given entry starts
    // with its "NAME=" prefix, so "LANG=C" replaces the inherited LANG while LANGUAGE is still
    // inherited.
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable; ++variable) {
      const std::string entry = *variable;
      const std::string key = entry.substr(0, entry.find('=') + 1);
      bool overridden = false;
      for (const std::string& given : environment) overridden = overridden || given.starts_with(key);
      if (!overridden) variables.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    // pid_ 0 is what marks a failed start for started(), wait() and the destructor.
    if (posix_spawn(&pid_, name.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  // A child that was started but not yet reaped is killed and reaped, so no process outlives the
  // test.
  ~RunningProcess() {
    if (pid_ && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  bool started() const { return pid_ != 0; }
  // The exit code once the program ended (-1 for a signal); nullopt while
  // it still runs after timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::hours(1)) {
    // Polls with WNOHANG every 10 ms until the child ends or the deadline passes. The status is
    // cached, so later calls return it at once.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ && !status_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      } else if (std::chrono::steady_clock::now() > deadline) {
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    // A program that never started reports -1, as it would for a signal.
    return pid_ ? status_ : std::optional<int>(-1);
  }
  // Reads the file as it stands, so while the program runs it holds only what has been written so
  // far.
  std::string out() const { return readText(outPath_); }
  std::string err() const { return readText(errPath_); }

 private:
  std::filesystem::path outPath_, errPath_;
  pid_t pid_ = 0;
  std::optional<int> status_;
};

// Runs program with args to its end, capturing both output streams.
inline ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const std::filesystem::path& scratch) {
  RunningProcess process(program, args, scratch);
  ProcessResult result;
  // wait() is given its one-hour default; if the start failed, exitCode keeps its -1 while the
  // output files are still read.
  if (process.started()) result.exitCode = *process.wait();
  result.out = process.out();
  result.err = process.err();
  return result;
}

}  // namespace plumet::test
