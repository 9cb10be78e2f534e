#include "script/compiler/compiler.h"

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

CompileResult compileStream(CharStream& source, std::string_view sourceName, const CompileOptions& options) {
  Diagnostics diagnostics;
  CompileResult result;
  try {
    InstructionList list;
    {
      // The tree is not needed past generation; freeing it now leaves the
      // passes and the writer its memory.
      Lexer lexer(source, diagnostics, options.bits & compiler_option::kStrictStrings);
      SyntaxTree tree;
      Parser parser(lexer, diagnostics, tree, options.bits & compiler_option::kSemicolonWarnings);
      generateUnit(parser.parseProgram(), list, diagnostics);
    }
    runPasses(list);
    if (options.listingPath) writeListing(source, *options.listingPath, options.bits);
    UnitOptions unitOptions;
    unitOptions.lineInfo = options.bits & compiler_option::kLineInfo;
    unitOptions.sourceName = std::string(sourceName);
    result.image = writeUnit(list, unitOptions);
  } catch (const CompileError&) {
    result.image.reset();
  }
  result.diagnostics = std::string(diagnostics.text());
  return result;
}

}  // namespace

CompileResult compile(std::string_view source, std::string_view sourceName, const CompileOptions& options) {
  const auto stream = CharStream::openString(source);
  if (stream == nullptr) return {};
  return compileStream(*stream, sourceName, options);
}

CompileResult compileFile(const std::filesystem::path& path, const CompileOptions& options) {
  const auto stream = CharStream::openRead(path.string());
  if (stream == nullptr) return {std::nullopt, "can't open the script file: " + path.string() + "\n"};
  return compileStream(*stream, path.string(), options);
}

}  // namespace plumet::script
