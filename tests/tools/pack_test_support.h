// Test helpers for plumet-pack: a temporary folder per test, small file
// writers, and a runner for the real executable.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"
#include "support/scoped.h"

extern char** environ;

namespace plumet::pack::testing {

using Bytes = std::vector<uint8_t>;

using TempFolder = test::TempDir;
using test::readFile;
using test::readText;
using test::writeFile;

// Not compressible, so the archive writer goes through several chunks.
inline Bytes noise(size_t n, uint32_t seed) {
  Bytes bytes(n);
  for (uint8_t& byte : bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs program with args, capturing both output streams through files.
inline ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const TempFolder& scratch) {
  const std::filesystem::path outPath = scratch / "stdout", errPath = scratch / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  std::string name = program.string();
  argv.push_back(name.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  ProcessResult result;
  pid_t pid = 0;
  if (posix_spawn(&pid, name.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = readText(outPath);
  result.err = readText(errPath);
  return result;
}

}  // namespace plumet::pack::testing
