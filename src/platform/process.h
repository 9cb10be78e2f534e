// Starting other programs: directly, never through a shell, so that no part
// of a command line can change what runs beyond the program and its words.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plumet::platform {

// The words of a command line as a Windows program splits its own: blanks
// and tabs separate; double quotes group (a doubled quote inside a group is
// one literal quote); backslashes are literal except before a quote, where
// each pair gives one backslash and an odd one makes the quote literal.
std::vector<std::string> splitCommandLine(std::string_view line);

// Starts `program` with `arguments` (argv[0] is the program itself) in
// `workingDirectory` (the current one when empty), without waiting for it.
// The program runs in a process group of its own and nobody's zombie: it is
// not our child. Its process id; nullopt when it could not be started.
std::optional<int> startProgram(const std::filesystem::path& program, std::span<const std::string> arguments,
                                const std::filesystem::path& workingDirectory);

// The program a command line's first word names: a path when it holds "/",
// else the first file of that name on $PATH. nullopt when none.
std::optional<std::filesystem::path> findProgram(std::string_view name);
// The first file `name` in a folder of the ":"-separated list. An empty
// entry would mean the current folder, which nobody chose: skipped.
std::optional<std::filesystem::path> findOnSearchPath(std::string_view name, std::string_view searchPath);

// Starts the program a command line names with the line's other words, in
// the current folder, as startProgram does.
std::optional<int> startCommandLine(std::string_view line);

// Whether the process still runs (an ended one that nobody reaped yet does
// not).
bool processRunning(int processId);

}  // namespace plumet::platform
