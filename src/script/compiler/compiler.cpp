#include "script/compiler/compiler.h"

#include <algorithm>
#include <new>
#include <optional>
#include <system_error>

#include "script/compiler/char_stream.h"
#include "script/compiler/code_generator.h"
#include "script/compiler/diagnostics.h"
#include "script/compiler/lexer.h"
#include "script/compiler/parser.h"
#include "script/compiler/passes.h"
#include "script/compiler/unit_writer.h"

namespace plumet::script {
namespace {

constexpr std::string_view kListingHeader = "; -*- asm -*-\r\n";

void writeListing(CharStream& source, const std::filesystem::path& path, uint32_t bits) {
  if (bits & compiler_option::kRewindBeforeListing) source.rewind();
  if (auto listing = CharStream::openWrite(path.string())) {
    listing->writeText(kListingHeader);
    listing->flush();
  }
}

// Each function, and each statement of ".main", is generated as soon as the
// parser completes it, and its tree goes before the next; a function is
// optimised and written at once, ".main" (the unit's last function) at the
// end. Memory then follows the largest function, not the script. Generation
// errors wait for the end of the parse, so that the diagnostics read as if
// the whole tree had been parsed first and then the functions generated
// before ".main": a later syntax error or a function's error wins.
class UnitPipeline : public ProgramSink {
 public:
  // ".main" stays whole until the end, so its array grows with the script;
  // room reserved from the source size keeps that growth from copying it
  // again and again into new pages. Untouched room costs address space only;
  // the cap keeps it small, and without it the array just grows.
  UnitPipeline(UnitWriter& writer, Diagnostics& diagnostics, size_t sourceSize)
      : writer_(writer), diagnostics_(diagnostics) {
    writer.expectSource(sourceSize);
    constexpr size_t kMaxReservedNodes = size_t{1} << 16;
    try {
      mainList_.nodes().reserve(std::min(sourceSize / 4, kMaxReservedNodes));
    } catch (const std::bad_alloc&) {
    }
  }

  void function(const Node& function) override {
    if (functionError_) return;
    try {
      generateFunction(function, functionList_, generationDiagnostics_);
    } catch (const CompileError& error) {
      functionError_ = error;
      return;
    }
    write(functionList_);
  }

  void statement(const Node& statement) override {
    if (mainError_) return;
    try {
      main_.statement(statement);
    } catch (const CompileError& error) {
      mainError_ = error;
    }
  }

  // After the parse.
  void finish() {
    if (!mainError_) {
      try {
        main_.finish();
      } catch (const CompileError& error) {
        mainError_ = error;
      }
    }
    for (const auto& error : {functionError_, mainError_}) {
      if (error) diagnostics_.error(error->line(), "%s", error->what());
    }
    write(mainList_);
  }

 private:
  void write(InstructionList& piece) {
    runPasses(piece);
    writer_.append(piece);
    piece.clear();
  }

  UnitWriter& writer_;
  Diagnostics& diagnostics_;
  Diagnostics generationDiagnostics_;
  std::optional<CompileError> functionError_, mainError_;
  InstructionList functionList_, mainList_;
  MainGenerator main_{mainList_, generationDiagnostics_};
};

void reportOutOfMemory(Diagnostics& diagnostics, int line) {
  try {
    diagnostics.error(line, "%s", "out of memory");
  } catch (const CompileError&) {
  }
}

CompileResult compileStream(CharStream& source, std::string_view sourceName, const CompileOptions& options,
                            size_t sourceSize) {
  Diagnostics diagnostics;
  CompileResult result;
  try {
    UnitOptions unitOptions;
    unitOptions.lineInfo = options.bits & compiler_option::kLineInfo;
    unitOptions.sourceName = std::string(sourceName);
    UnitWriter writer(std::move(unitOptions));
    {
      // The trees and instruction lists go before the image is put together.
      UnitPipeline pipeline(writer, diagnostics, sourceSize);
      Lexer lexer(source, diagnostics, options.bits & compiler_option::kStrictStrings);
      SyntaxTree tree;
      Parser parser(lexer, diagnostics, tree, options.bits & compiler_option::kSemicolonWarnings, &pipeline);
      parser.parseProgram();
      pipeline.finish();
    }
    if (options.listingPath) writeListing(source, *options.listingPath, options.bits);
    result.image = writer.finish();
  } catch (const CompileError&) {
    result.image.reset();
  } catch (const std::bad_alloc&) {
    // The trees and lists are gone by now, so the message has room.
    reportOutOfMemory(diagnostics, source.line());
  }
  result.diagnostics = std::string(diagnostics.text());
  return result;
}

}  // namespace

CompileResult compile(std::string_view source, std::string_view sourceName, const CompileOptions& options) {
  const auto stream = CharStream::openString(source);
  if (stream == nullptr) return {};
  return compileStream(*stream, sourceName, options, source.size());
}

CompileResult compileFile(const std::filesystem::path& path, const CompileOptions& options) {
  const auto stream = CharStream::openRead(path.string());
  if (stream == nullptr) return {std::nullopt, "can't open the script file: " + path.string() + "\n"};
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return compileStream(*stream, path.string(), options, error ? 0 : static_cast<size_t>(size));
}

}  // namespace plumet::script
