// plumet-pack: builds projectors from project folders and looks inside them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "pack/output_file.h"
#include "pack/pack_error.h"
#include "pack/projector_builder.h"
#include "pack/projector_reader.h"

namespace {

using namespace plumet::pack;

// Exit statuses as the help text lists them.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Progress appears only when the total exceeds 50,000,000 bytes.
constexpr uint64_t kProgressThreshold = 50 * 1000 * 1000;

constexpr std::string_view kHelp = R"(Usage:
  plumet-pack build PROJECT_DIR -o OUTPUT [--runtime EXE] [--no-player]
  plumet-pack set-player RUNTIME PACKAGE
  plumet-pack list PROJECTOR
  plumet-pack cat PROJECTOR ENTRY
  plumet-pack --help | --version

Commands:
  build  Packs the project folder PROJECT_DIR (project.ini, Application/,
         masks/*.msk, scripts/*.ems or *.emc; see docs/project-file.md) into
         the projector OUTPUT: a copy of the runtime with the application
         attached. Script sources are compiled on the way; their warnings
         and errors read "FILE:LINE: message". The runtime is the plumet
         executable beside plumet-pack unless --runtime names another.
         The movie player the runtime carries goes along, unless
         --no-player leaves it out (for a project that supplies its own
         with flashPlayerPackage). OUTPUT is replaced only when the build
         succeeds.
  set-player
         Makes the runtime RUNTIME carry the player package PACKAGE (a
         .tar.gz holding one folder with the player's files) in place of
         the one it has.
  list   Prints what a projector carries:
           archive:
             PATH            one a line, in stored order, relative to the
                             top folder; folders end in "/"
           resources:
             TYPE NAME SIZE  size as stored, in bytes
  cat    Writes one archive entry, decompressed, to standard output. ENTRY
         is relative to the top folder, "/" or "\" separated, matched
         without regard to case.

Exit status: 0 success, 1 the job failed, 2 bad usage.
)";

// Thrown for bad usage; main prints it with a hint and exits with status 2.
struct Usage {
  std::string message;
};

struct BuildArguments {
  std::string projectFolder;
  std::string output;
  std::optional<std::string> runtime;
  bool withoutPlayer = false;
};

// Reads "--name VALUE" or "--name=VALUE" at args[i]; advances i past it.
std::optional<std::string> option(const std::vector<std::string_view>& args, size_t& i,
                                  std::initializer_list<std::string_view> names) {
  // An exact match takes the next argument as its value. The "=" form works only for names
  // starting with "--": "--output=out" yields "out", but "-o=out" does not match. A name given
  // last with no value throws Usage.
  const std::string_view arg = args[i];
  for (std::string_view name : names) {
    if (arg == name) {
      if (i + 1 >= args.size()) throw Usage{std::string(name) + " needs a value"};
      return std::string(args[++i]);
    }
    // The length test makes sure a character follows the name, so "--output" alone is not read
    // here.
    if (name.starts_with("--") && arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
      return std::string(arg.substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

BuildArguments buildArguments(const std::vector<std::string_view>& args) {
  BuildArguments parsed;
  std::optional<std::string> output;
  std::vector<std::string> positional;
  // Starts at 1 to skip the word "build".
  for (size_t i = 1; i < args.size(); ++i) {
    if (auto value = option(args, i, {"-o", "--output"})) {
      output = std::move(value);
    } else if (auto runtime = option(args, i, {"--runtime"})) {
      parsed.runtime = std::move(runtime);
    } else if (args[i] == "--no-player") {
      parsed.withoutPlayer = true;
    } else if (args[i].starts_with('-') && args[i] != "-") {
      throw Usage{"unknown option " + std::string(args[i])};
    } else {
      positional.emplace_back(args[i]);
    }
  }
  if (positional.size() != 1) throw Usage{"build takes one PROJECT_DIR"};
  // Also rejects an empty value such as "--output=".
  if (!output || output->empty()) throw Usage{"build needs -o OUTPUT"};
  parsed.projectFolder = positional[0];
  parsed.output = *output;
  return parsed;
}

// A percentage on the terminal while a large archive is written.
class ProgressLine {
 public:
  // Prints only when the whole percentage changes: 30,000,000 of 120,000,000 shows 25. The leading
  // "\r" rewrites the same terminal line each time.
  void operator()(uint64_t done, uint64_t total) {
    if (total <= kProgressThreshold) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == shown_) return;
    shown_ = percent;
    std::fprintf(stderr, "\rpacking %d%% of %llu MB", percent, static_cast<unsigned long long>(total / 1000000));
    std::fflush(stderr);
  }
  void end() {
    // Ends the line only if something was shown, and resets so a later call starts fresh.
    if (shown_ >= 0) std::fputc('\n', stderr);
    shown_ = -1;
  }

 private:
  int shown_ = -1;
};

int runBuild(const std::vector<std::string_view>& args) {
  const BuildArguments parsed = buildArguments(args);
  BuildOptions options;
  options.projectFolder = parsed.projectFolder;
  options.output = parsed.output;
  options.runtime = parsed.runtime ? std::filesystem::path(*parsed.runtime) : defaultRuntime();
  options.withoutPlayer = parsed.withoutPlayer;
  ProgressLine progress;
  // Set only when standard error is a terminal; std::ref makes the callbacks update this object,
  // whose shown_ end() reads later.
  if (isatty(STDERR_FILENO)) options.progress = std::ref(progress);
  options.warning = [](const std::string& warning) {
    std::cerr << "plumet-pack: " << plumet::text::printable(warning) << '\n';
  };
  removeOutputOnInterrupt();
  try {
    buildProjector(options);
  } catch (...) {
    progress.end();
    throw;
  }
  progress.end();
  return 0;
}

int run(const std::vector<std::string_view>& args) {
  if (args.empty()) throw Usage{"a command is required"};
  // --help or -h anywhere wins, even after an unknown command.
  for (std::string_view arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    }
  }
  const std::string_view command = args[0];
  // --version is recognised only as the command word.
  if (command == "--version") {
    std::cout << "plumet-pack " << PLUMET_VERSION << '\n';
    return 0;
  }
  if (command == "build") return runBuild(args);
  if (command == "set-player") {
    // The count includes the command word itself.
    if (args.size() != 3) throw Usage{"set-player takes a RUNTIME and a PACKAGE"};
    setRuntimePlayer(args[1], args[2]);
    return 0;
  }
  if (command == "list") {
    if (args.size() != 2) throw Usage{"list takes one PROJECTOR"};
    listProjector(args[1], std::cout);
    return 0;
  }
  if (command == "cat") {
    if (args.size() != 3) throw Usage{"cat takes a PROJECTOR and an ENTRY"};
    catEntry(args[1], args[2], std::cout);
    return 0;
  }
  throw Usage{"unknown command " + std::string(command)};
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    return run(args);
  } catch (const Usage& usage) {
    std::cerr << "plumet-pack: " << plumet::text::printable(usage.message) << " (see plumet-pack --help)\n";
    return kExitUsage;
  } catch (const std::exception& error) {
    // Messages quote names from projectors and project folders: one line each.
    std::cerr << "plumet-pack: " << plumet::text::printable(error.what()) << '\n';
    return kExitFailed;
  }
}
