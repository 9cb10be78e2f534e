#include "projector/exec_command.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/process.h"
#include "projector/fscommand_dispatcher.h"

namespace plumet::projector {

namespace fs = std::filesystem;

namespace {

bool isFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Windows names use "\" (and a leading one means the drive's root, which
// has no counterpart here): the name becomes relative with "/" separators,
// so joining it to a folder can never replace the folder.
std::string relativeName(std::string_view program) {
  std::string name(program);
  std::replace(name.begin(), name.end(), '\\', '/');
  name.erase(0, name.find_first_not_of('/'));
  return name;
}

struct FoundProgram {
  fs::path path;
  bool fromArchive = false;
};

// An absolute name is taken as it stands; otherwise the first existing
// file among the archive entry, the executable's folder, its "fscommand"
// folder and the search path. The system folders of Windows have no
// counterpart here.
std::optional<FoundProgram> resolveProgram(DispatcherHost& host, std::string_view program,
                                           std::string_view searchPath) {
  if (program.starts_with('/')) return FoundProgram{fs::path(program)};
  const std::string name = relativeName(program);
  if (name.empty()) return std::nullopt;
  if (const std::string extracted = host.additionalFile(name); !extracted.empty()) {
    return FoundProgram{fs::path(extracted), true};
  }
  const fs::path folder = host.executable().parent_path();
  for (const fs::path& candidate : {folder / name, folder / "fscommand" / name}) {
    if (isFile(candidate)) return FoundProgram{candidate};
  }
  if (const auto found = platform::findOnSearchPath(name, searchPath)) return FoundProgram{*found};
  return std::nullopt;
}

// Nothing matched the program part: the line's first word, when it is a
// bare name, may still name a program where the system's own program start
// looks (the current folder aside): beside the executable, then the search
// path.
std::optional<ProgramStart> planFromWords(DispatcherHost& host, std::string_view line, std::string_view searchPath) {
  std::vector<std::string> words = platform::splitCommandLine(line);
  if (words.empty() || words.front().find_first_of("/\\") != std::string::npos) return std::nullopt;
  std::optional<fs::path> found = host.executable().parent_path() / words.front();
  if (!isFile(*found)) found = platform::findOnSearchPath(words.front(), searchPath);
  if (!found) return std::nullopt;
  words.erase(words.begin());
  return ProgramStart{*found, std::move(words), {}};
}

// Files the archive hands out carry no permission bits: the one the author
// names as a program must be executable to run.
void makeExecutable(const fs::path& program) {
  std::error_code error;
  fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add, error);
}

}  // namespace

ExecLine splitExecLine(std::string_view line) {
  if (const size_t quote = line.rfind('"'); quote != std::string_view::npos) {
    std::string program(line.substr(0, quote));
    std::erase(program, '"');
    return {std::move(program), std::string(line.substr(quote + 1))};
  }
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return {std::string(line), {}};
  return {std::string(line.substr(0, blank)), std::string(line.substr(blank))};
}

std::optional<ProgramStart> planExec(DispatcherHost& host, std::string_view line, std::string_view searchPath) {
  const ExecLine split = splitExecLine(line);
  const auto found = resolveProgram(host, split.program, searchPath);
  if (!found) return planFromWords(host, line, searchPath);
  return ProgramStart{found->path, platform::splitCommandLine(split.parameters), found->path.parent_path(),
                      found->fromArchive};
}

bool execCommand(DispatcherHost& host, std::string_view line) {
  const char* searchPath = std::getenv("PATH");
  const auto start = planExec(host, line, searchPath != nullptr ? searchPath : "");
  if (!start) return false;
  if (start->fromArchive) makeExecutable(start->program);
  return platform::startProgram(start->program, start->arguments, start->workingDirectory).has_value();
}

}  // namespace plumet::projector
