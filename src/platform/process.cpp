#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>

extern char** environ;

namespace plumet::platform {

namespace {

bool isFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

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

  int spawn(pid_t& pid) { return posix_spawn(&pid, program_.c_str(), &actions_, &attributes_, argv_.data(), environ); }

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

// A short-lived intermediate process spawns the program, reports its id
// through a pipe and exits at once; the program is then an orphan that init
// reaps, and we wait only for the intermediate, by its id, so no other child
// of ours is disturbed. Its exit status carries the spawn's error number.
std::optional<int> startProgram(const std::filesystem::path& program, std::span<const std::string> arguments,
                                const std::filesystem::path& workingDirectory) {
  SpawnRequest request(program, arguments, workingDirectory);
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t intermediate = fork();
  if (intermediate == 0) {
    pid_t pid = 0;
    const int error = request.spawn(pid);
    if (error == 0 && write(channel[1], &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) _exit(EIO);
    _exit(error);
  }
  close(channel[1]);
  pid_t pid = 0;
  ssize_t got = -1;
  if (intermediate > 0) {
    do {
      got = read(channel[0], &pid, sizeof pid);
    } while (got < 0 && errno == EINTR);
  }
  close(channel[0]);
  if (intermediate < 0) return std::nullopt;
  int status = 0;
  while (waitpid(intermediate, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != static_cast<ssize_t>(sizeof pid)) return std::nullopt;
  return pid;
}

std::optional<std::filesystem::path> findProgram(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    return isFile(std::filesystem::path(name)) ? std::optional(std::filesystem::path(name)) : std::nullopt;
  }
  const char* searchPath = std::getenv("PATH");
  return findOnSearchPath(name, searchPath ? searchPath : "");
}

std::optional<std::filesystem::path> findOnSearchPath(std::string_view name, std::string_view searchPath) {
  size_t start = 0;
  while (start <= searchPath.size()) {
    const size_t end = std::min(searchPath.find(':', start), searchPath.size());
    const std::string_view folder = searchPath.substr(start, end - start);
    if (!folder.empty() && isFile(std::filesystem::path(folder) / name)) return std::filesystem::path(folder) / name;
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<int> startCommandLine(std::string_view line) {
  std::vector<std::string> words = splitCommandLine(line);
  if (words.empty()) return std::nullopt;
  const auto program = findProgram(words.front());
  if (!program) return std::nullopt;
  return startProgram(*program, std::span(words).subspan(1), {});
}

// The state letter follows the last ")" of the stat line, since the
// command name before it may hold anything.
bool processRunning(int processId) {
  if (processId <= 0) return false;
  std::ifstream stat("/proc/" + std::to_string(processId) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

}  // namespace plumet::platform
