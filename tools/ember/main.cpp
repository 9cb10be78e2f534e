// The Ember Script command line: run scripts, evaluate text, compile source
// to a unit, list a unit.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "platform/replacement_file.h"
#include "script/compiler/compiler.h"
#include "script/compiler/disassembler.h"
#include "script/library/library.h"
#include "script/library/script_runner.h"
#include "script/runtime/conversions.h"
#include "script/runtime/engine.h"
#include "script/runtime/strings.h"
#include "script/unit/unit_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace plumet::script;

// Printed after every usage error and by --help.
constexpr const char* kUsage =
    "usage: ember run FILE [--trace FILE]\n"
    "       ember eval TEXT\n"
    "       ember compile FILE [-o OUT.emc] [-g] [--listing FILE] [--strict] [--warn-semicolons]\n"
    "       ember disasm FILE.emc\n"
    "  run                run a script (source or compiled unit); trace output goes to\n"
    "                     standard output, or to FILE with --trace\n"
    "  eval               run TEXT as a script and print its value\n"
    "  compile            compile Ember Script source to a unit (default output: FILE with .emc)\n"
    "    -g               include the line table (debug information)\n"
    "    --listing FILE   write a listing file\n"
    "    --strict         warn about line feeds inside string literals\n"
    "    --warn-semicolons  warn about left-out semicolons\n"
    "  disasm             print a readable listing of a compiled unit\n"
    "  --help, --version\n";

// Exit status 2 marks bad usage; failure() returns 1 for a job that failed.
int usageError(const std::string& message) {
  std::fprintf(stderr, "ember: %s\n%s", plumet::text::printable(message).c_str(), kUsage);
  return 2;
}

int failure(const std::string& message) {
  std::fprintf(stderr, "ember: %s\n", plumet::text::printable(message).c_str());
  return 1;
}

// A failed write never leaves a truncated unit where a good one was.
bool writeFileAtomically(const fs::path& path, const ByteBuffer& bytes) {
  plumet::platform::ReplacementFile file(path);
  // && stops at the first step that fails, so commit runs only after the whole image was written;
  // any false sends the caller to report errno.
  return file.created() && file.write(bytes) && file.commit(plumet::platform::plainFileMode());
}

int compileCommand(const std::vector<std::string_view>& args) {
  std::optional<fs::path> source, output;
  CompileOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // A "-o" or "--listing" given as the last argument has no value, so it falls through and,
    // because it starts with "-", is reported as an unexpected argument.
    const bool hasValue = i + 1 < args.size();
    if (arg == "-o" && hasValue) {
      output = args[++i];
    } else if (arg == "--listing" && hasValue) {
      options.listingPath = args[++i];
    } else if (arg == "-g") {
      options.bits |= compiler_option::kLineInfo;
    } else if (arg == "--strict") {
      options.bits |= compiler_option::kStrictStrings;
    } else if (arg == "--warn-semicolons") {
      options.bits |= compiler_option::kSemicolonWarnings;
    } else if (!arg.starts_with("-") && !source) {
      source = arg;
    } else {
      return usageError("compile: unexpected argument " + std::string(arg));
    }
  }
  if (!source) return usageError("compile: no source file");
  // For example "game.ems" gives "game.emc", and "game" also gives "game.emc".
  if (!output) output = fs::path(*source).replace_extension(".emc");

  const CompileResult result = compileFile(*source, options);
  // Diagnostics are printed even when compiling succeeded, so warnings show for a good compile
  // too.
  std::fwrite(result.diagnostics.data(), 1, result.diagnostics.size(), stderr);
  // No image means errors occurred; the diagnostics above already say why, so only the status is
  // returned.
  if (!result.image) return 1;
  if (!writeFileAtomically(*output, *result.image)) {
    return failure(output->string() + ": cannot write: " + std::strerror(errno));
  }
  return 0;
}

// Engine line for the command line: trace lines to standard output, or to a
// trace file with the CR LF line ends trace files have; HALT must not hang.
std::unique_ptr<Engine> commandLineEngine(std::FILE* traceFile) {
  EngineOptions options;
  options.flags |= engine_option::kLineInfo;  // so failures can say where they stopped
  options.haltRaisesError = true;
  options.registerHostObjects = registerUriFunctions;
  // The lambda keeps its own copy of the FILE pointer, so the trace file must stay open for as
  // long as the engine can trace.
  options.traceSink = [traceFile](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), traceFile != nullptr ? traceFile : stdout);
    std::fputs(traceFile != nullptr ? "\r\n" : "\n", traceFile != nullptr ? traceFile : stdout);
  };
  return createEngine(options);
}

// The engine's message, then where execution stopped.
int runFailure(const Engine& engine) {
  std::string report = engineMessage(engine);
  // Ensures the location starts on its own line.
  if (!report.empty() && report.back() != '\n') report += '\n';
  if (engine.lastFailure()) {
    report += "  in function " + engine.lastFailure()->function;
    if (engine.lastFailure()->line) {
      report +=
          " (" + engine.lastFailure()->line->file + ", line " + std::to_string(engine.lastFailure()->line->line) + ")";
    }
    report += '\n';
  }
  // Neither a message nor a failure location exists, so a fixed line is reported instead of empty
  // output.
  if (report.empty()) report = "ember: nothing was run\n";
  std::fwrite(report.data(), 1, report.size(), stderr);
  return 1;
}

int runCommand(const std::vector<std::string_view>& args) {
  std::optional<fs::path> script, tracePath;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--trace" && i + 1 < args.size()) {
      tracePath = args[++i];
    } else if (!args[i].starts_with("-") && !script) {
      script = args[i];
    } else {
      return usageError("run: unexpected argument " + std::string(args[i]));
    }
  }
  if (!script) return usageError("run: no script file");
  // The deleter closes the trace file on every return, including the early failure returns below.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> traceFile(nullptr, std::fclose);
  if (tracePath) {
    // Opened in binary mode so the "\r\n" the sink writes reaches the file unchanged.
    traceFile.reset(std::fopen(tracePath->c_str(), "wb"));
    if (!traceFile) return failure(tracePath->string() + ": cannot write: " + std::strerror(errno));
  }
  auto engine = commandLineEngine(traceFile.get());
  if (engine == nullptr) return failure("the script engine could not be created");
  const bool ran = runScriptFile(*engine, *script);
  // Compile warnings of a script that ran go to standard error too.
  if (ran && !engineMessage(*engine).empty()) std::fputs(engineMessage(*engine).c_str(), stderr);
  // The status is taken before destroyEngine because runFailure reads the message and failure
  // location from the engine.
  const int status = ran ? 0 : runFailure(*engine);
  destroyEngine(engine);
  return status;
}

int evalCommand(const std::vector<std::string_view>& args) {
  // TEXT must arrive as a single argument, so text with spaces needs shell quoting.
  if (args.size() != 1) return usageError("eval: one text expected");
  auto engine = commandLineEngine(nullptr);
  if (engine == nullptr) return failure("the script engine could not be created");
  int status = 0;
  if (runSourceText(*engine, args[0])) {
    // The script's value is converted with toAnsi and printed followed by a newline.
    const std::string text = toAnsi(*engine, engineResult(*engine));
    std::printf("%s\n", text.c_str());
  } else {
    status = runFailure(*engine);
  }
  destroyEngine(engine);
  return status;
}

int disasmCommand(const std::vector<std::string_view>& args) {
  if (args.size() != 1) return usageError("disasm: one compiled file expected");
  const fs::path path(args[0]);
  // An empty result covers both a file that cannot be read and one that is not a unit.
  const auto unit = readUnitFile(path);
  if (!unit) return failure(path.string() + ": not a compiled unit (or cannot be read)");
  const Disassembly listing = disassemble(*unit);
  // The listing is written before ok() is checked, so output up to a decoding error still appears
  // before the error message.
  std::fwrite(listing.listing.data(), 1, listing.listing.size(), stdout);
  if (!listing.ok()) return failure(path.string() + ": " + listing.error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usageError("no command");
  const std::string_view command = argv[1];
  // argv[1] is the command; everything after it goes to the command's own parser.
  const std::vector<std::string_view> args(argv + 2, argv + argc);
  // --help and --version are recognised only as the first argument.
  if (command == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "--version") {
    std::printf("ember %s\n", PLUMET_VERSION);
    return 0;
  }
  if (command == "run") return runCommand(args);
  if (command == "eval") return evalCommand(args);
  if (command == "compile") return compileCommand(args);
  if (command == "disasm") return disasmCommand(args);
  return usageError("unknown command " + std::string(command));
}
