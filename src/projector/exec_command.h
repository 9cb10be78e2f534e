// The "exec" command: a command line from the movie names a program the
// application ships (or one on the search path) and its parameters.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plumet::projector {

class DispatcherHost;

struct ExecLine {
  std::string program;
  std::string parameters;  // with the blank that separated them
};

// With a double quote, the program is everything before the last one with
// all quotes removed; otherwise the text up to the first blank.
ExecLine splitExecLine(std::string_view line);

struct ProgramStart {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::filesystem::path workingDirectory;  // empty: the current one
  bool fromArchive = false;                // extracted by us into the run folder
};

// What "exec" starts for the command line, looking programs up in
// `searchPath` (folders separated by ":"); nullopt when nothing can be.
std::optional<ProgramStart> planExec(DispatcherHost& host, std::string_view line, std::string_view searchPath);

// Plans with the "PATH" of the environment and starts the program; false
// when nothing was started.
bool execCommand(DispatcherHost& host, std::string_view line);

}  // namespace plumet::projector
