#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace plumet::platform {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// Splits words one at a time; `inWord` keeps an empty quoted word ("") alive.
class CommandLineSplitter {
 public:
  explicit CommandLineSplitter(std::string_view line) : line_(line) {}

  std::vector<std::string> words() {
    while (at_ < line_.size()) {
      const char c = line_[at_];
      if (c == '\\') {
        backslashes();
      } else if (c == '"') {
        quote();
      } else if (isBlank(c) && !quoted_) {
        endWord();
        ++at_;
      } else {
        append(std::string_view(&line_[at_++], 1));
      }
    }
    endWord();
    return std::move(words_);
  }

 private:
  void backslashes() {
    size_t count = 0;
    for (; at_ < line_.size() && line_[at_] == '\\'; ++at_) ++count;
    const bool beforeQuote = at_ < line_.size() && line_[at_] == '"';
    append(std::string(beforeQuote ? count / 2 : count, '\\'));
    if (beforeQuote && count % 2 == 1) {
      append("\"");
      ++at_;
    }
  }

  void quote() {
    ++at_;
    inWord_ = true;
    if (quoted_ && at_ < line_.size() && line_[at_] == '"') {
      append("\"");
      ++at_;
      return;
    }
    quoted_ = !quoted_;
  }

  void append(std::string_view text) {
    word_ += text;
    inWord_ = true;
  }

  void endWord() {
    if (inWord_) words_.push_back(std::move(word_));
    word_.clear();
    inWord_ = false;
  }

  std::string_view line_;
  size_t at_ = 0;
  bool quoted_ = false;
  bool inWord_ = false;
  std::string word_;
  std::vector<std::string> words_;
};

// Everything the spawn needs, built before the fork: the intermediate
// process only spawns and exits.
class SpawnRequest {
 public:
  SpawnRequest(const std::filesystem::path& program, std::span<const std::string> arguments,
               const std::filesystem::path& workingDirectory)
      : program_(program.string()), workingDirectory_(workingDirectory.string()) {
    argv_.push_back(program_.data());
    for (const std::string& argument : arguments) argv_.push_back(const_cast<char*>(argument.c_str()));
    argv_.push_back(nullptr);
    posix_spawn_file_actions_init(&actions_);
    if (!workingDirectory_.empty()) posix_spawn_file_actions_addchdir_np(&actions_, workingDirectory_.c_str());
    posix_spawnattr_init(&attributes_);
    // The caller's signal handling is its own business: the program starts
    // as any program would, and in its own group, so a Ctrl+C meant for the
    // projector does not end what it launched.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes_, &all);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  }
  ~SpawnRequest() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnRequest(const SpawnRequest&) = delete;
  SpawnRequest& operator=(const SpawnRequest&) = delete;

  int spawn() {
    pid_t pid;
    return posix_spawn(&pid, program_.c_str(), &actions_, &attributes_, argv_.data(), environ);
  }

 private:
  std::string program_;
  std::string workingDirectory_;
  std::vector<char*> argv_;
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view line) {
  return CommandLineSplitter(line).words();
}

// A short-lived intermediate process spawns the program and exits at once;
// the program is then an orphan that init reaps, and we wait only for the
// intermediate, by its id, so no other child of ours is disturbed. Its exit
// status carries the spawn's error number.
bool startProgram(const std::filesystem::path& program, std::span<const std::string> arguments,
                  const std::filesystem::path& workingDirectory) {
  SpawnRequest request(program, arguments, workingDirectory);
  const pid_t intermediate = fork();
  if (intermediate < 0) return false;
  if (intermediate == 0) _exit(request.spawn());
  int status = 0;
  while (waitpid(intermediate, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace plumet::platform
