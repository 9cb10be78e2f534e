// Starting other programs: directly, never through a shell, so that no part
// of a command line can change what runs beyond the program and its words.
#pragma once

#include <filesystem>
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
// not our child. False when it could not be started.
bool startProgram(const std::filesystem::path& program, std::span<const std::string> arguments,
                  const std::filesystem::path& workingDirectory);

}  // namespace plumet::platform
