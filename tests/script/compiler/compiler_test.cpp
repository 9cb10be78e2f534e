/*
 * Checks the compiler's entry points end to end: compile and compileFile turn source text into a
 * unit image plus a diagnostics text, and the image is read back through readUnit and disassemble
 * to check its functions, line table and calls. Engine option bits reach CompileOptions through
 * compilerOptionsFor. One test rebuilds the unit step by step with lexer, parser, code generator,
 * passes and writeUnit, and requires that compile, which generates while it parses, writes the
 * same bytes once the tag words' random bits are cleared. Other tests cover the order of
 * diagnostics, the listing file and script files that cannot be opened.
 */
#include "script/compiler/compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "script/compiler/char_stream.h"
#include "script/compiler/code_generator.h"
#include "script/compiler/disassembler.h"
#include "script/compiler/lexer.h"
#include "script/compiler/parser.h"
#include "script/compiler/passes.h"
#include "script/compiler/unit_writer.h"
#include "script/unit/unit_reader.h"

namespace plumet::script {
namespace {

namespace fs = std::filesystem;

// The numbers are the ones engines and compiled hosts are configured with.
TEST(CompilerOptions, EngineBitsMapThroughOneTable) {
  EXPECT_EQ(engine_option::kDefaults, 0x58200u);
  // Only some engine bits have compiler counterparts: the defaults map to three compiler bits, and
  // the last expectation shows that engine bits without a counterpart are dropped, not reported.
  EXPECT_EQ(compilerOptionsFor(engine_option::kDefaults), 0x20u | 0x40u | 0x100u);
  // Separate engine bits may map to separate compiler options, as these four do, or several engine
  // bits may together give exactly kPasses, as the next expectation shows.
  EXPECT_EQ(compilerOptionsFor(0x20 | 0x1000 | 0x2000 | 0x10),
            compiler_option::kLineInfo | compiler_option::kSemicolonWarnings | compiler_option::kStrictStrings |
                compiler_option::kRewindBeforeListing);
  EXPECT_EQ(compilerOptionsFor(0x8000 | 0x10000 | 0x20000 | 0x40000), compiler_option::kPasses);
  EXPECT_EQ(compilerOptionsFor(0x1 | 0x2 | 0x4 | 0x8 | 0x200), 0u);
}

TEST(Compiler, ProducesAUnitTheReaderAndDisassemblerAccept) {
  // The script has one user function and one top-level call, so the listing must show f, the .main
  // function that holds top-level code, and a CALL.
  const CompileResult result = compile("function f(a) { return a + 1; }\nf(2);", "sample.ems");
  ASSERT_TRUE(result.image.has_value()) << result.diagnostics;
  EXPECT_EQ(result.diagnostics, "");
  const auto unit = readUnit(*result.image);
  ASSERT_TRUE(unit.has_value());
  const Disassembly listing = disassemble(*unit);
  ASSERT_TRUE(listing.ok()) << listing.error;
  EXPECT_NE(listing.listing.find("function f "), std::string::npos) << listing.listing;
  EXPECT_NE(listing.listing.find("function .main "), std::string::npos) << listing.listing;
  EXPECT_NE(listing.listing.find("CALL"), std::string::npos) << listing.listing;
}

TEST(Compiler, WritesTheLineTableOnlyWithDebugInformation) {
  CompileOptions options;
  const auto plain = compile("x = 1;\ny = 2;", "lines.ems", options);
  // Without kLineInfo the Lines section exists but is empty; with the bit set, the section holds a
  // table that carries the source name.
  options.bits |= compiler_option::kLineInfo;
  const auto debug = compile("x = 1;\ny = 2;", "lines.ems", options);
  ASSERT_TRUE(plain.image && debug.image);
  EXPECT_TRUE(readUnit(*plain.image)->section(SectionKind::Lines).empty());
  const auto debugUnit = readUnit(*debug.image);
  ASSERT_TRUE(debugUnit.has_value());
  const auto lines = debugUnit->section(SectionKind::Lines);
  ASSERT_FALSE(lines.empty());
  // The source name follows five leading bytes of the table; "lines.ems" has nine bytes, so it
  // ends at offset 14.
  EXPECT_EQ(std::string(lines.begin() + 5, lines.begin() + 14), "lines.ems");
}

TEST(Compiler, AnErrorGivesNoImageAndTheCollectedDiagnostics) {
  CompileOptions options;
  options.bits |= compiler_option::kSemicolonWarnings;
  const auto result = compile("x = 1\ny = (", "bad.ems", options);
  EXPECT_FALSE(result.image.has_value());
  EXPECT_EQ(result.diagnostics, "warning: line 0: missing ;\r\nerror: line 1: syntax error: invalid expression\r\n");
}

// Functions and top-level statements are generated while the parse goes on;
// the report still reads as if the whole script had been parsed first and the
// functions generated before ".main".
TEST(Compiler, GenerationErrorsAreReportedAfterTheParse) {
  // Each case holds an invalid break or continue, found while generating, together with a parse
  // problem later in the text. A parse error is reported instead of the generation error; when the
  // parse only warns, its warnings from later lines still come before the generation error. In the
  // second case the continue inside f is the one reported, not the break in top-level code,
  // because functions count as generated before .main.
  const struct {
    const char* source;
    const char* diagnostics;
  } cases[] = {
      {"function f() { break; }\nx = (", "error: line 1: syntax error: invalid expression\r\n"},
      {"break;\nfunction f() { continue; }", "error: line 1: invalid continue\r\n"},
      {"function f() { break; }\nx = 1\ny = 2",
       "warning: line 1: missing ;\r\nwarning: line 2: missing ;\r\nerror: line 0: invalid break\r\n"},
  };
  CompileOptions options;
  options.bits |= compiler_option::kSemicolonWarnings;
  for (const auto& c : cases) {
    const auto result = compile(c.source, "late.ems", options);
    EXPECT_FALSE(result.image.has_value()) << c.source;
    EXPECT_EQ(result.diagnostics, c.diagnostics) << c.source;
  }
}

// The unit as if the whole tree and the whole instruction list were built
// first, with the tag words' random bits cleared.
ByteBuffer wholeListUnit(std::string_view source, const UnitOptions& options) {
  // Parses the whole program first, then generates, runs the passes and writes, which makes it the
  // reference for compile's interleaved path. Its diagnostics are not returned; the caller first
  // checks that compile accepts the same source.
  const auto stream = CharStream::openString(source);
  Diagnostics diagnostics;
  Lexer lexer(*stream, diagnostics);
  SyntaxTree tree;
  Parser parser(lexer, diagnostics, tree, false);
  InstructionList list;
  generateUnit(parser.parseProgram(), list, diagnostics);
  runPasses(list);
  return writeUnit(list, options);
}

ByteBuffer withoutTagBits(ByteBuffer image) {
  // Twelve-byte entries follow the image's first four bytes. In each of the first four entries,
  // bytes 1 to 3 are cleared and byte 0 is kept, so two images compare equal apart from those
  // bits.
  for (size_t entry = 0; entry < 4; ++entry) {
    for (size_t byte = 1; byte < 4; ++byte) image[4 + entry * 12 + byte] = 0;
  }
  return image;
}

TEST(Compiler, WritingFunctionByFunctionGivesTheWholeListUnit) {
  // The sources include the empty script, nested and anonymous functions, loops with try, catch
  // and finally, with, switch, a regular expression, a var in a block and a repeated constant. The
  // two writing orders are therefore compared over functions, labels, constants and lines.
  const char* sources[] = {
      "",
      "function f() {}",
      "function outer(a) {\n  function inner(b) { return b; }\n  x = function () { return a; };\n"
      "  return inner(a);\n}\nvar v = outer(1);\n"
      "for (var i = 0; i < 2; i++) { try { v += i; } catch (e) { break; } finally { continue; } }\nv",
      "x = function () { function y() { return 'y'; } };\nwith (o) { z(); }\n"
      "switch (x) { case 1: 'a'; default: /r+/g; }\n{ var local = 2.5; local * 2; }\nf(1, 'a', 2.5, 1)",
  };
  CompileOptions options;
  options.bits |= compiler_option::kLineInfo;
  for (const char* source : sources) {
    const auto result = compile(source, "same.ems", options);
    ASSERT_TRUE(result.image.has_value()) << result.diagnostics;
    // The reference is written with the same source name. Once the tag bits are cleared, equality
    // also covers the line table, which compile writes because kLineInfo is set.
    EXPECT_EQ(withoutTagBits(*result.image), withoutTagBits(wholeListUnit(source, {true, "same.ems"}))) << source;
  }
}

TEST(Compiler, WarnsAboutALeftOutSemicolonOnTheFirstLine) {
  CompileOptions options;
  // The warning depends only on the semicolon-warning bit reaching the compiler: with the engine
  // defaults alone the same source compiles without any diagnostics.
  options.bits = compilerOptionsFor(engine_option::kDefaults | engine_option::kSemicolonWarnings);
  const auto result = compile("a = 1\n", "first.ems", options);
  EXPECT_TRUE(result.image.has_value());
  EXPECT_EQ(result.diagnostics, "warning: line 0: missing ;\r\n");
  EXPECT_EQ(compile("a = 1\n", "first.ems").diagnostics, "");
}

TEST(Compiler, ListingFileHoldsItsHeaderLineOnly) {
  const fs::path path = fs::temp_directory_path() / "plumet_compiler_listing_test.lst";
  CompileOptions options;
  options.listingPath = path;
  ASSERT_TRUE(compile("x = 1;", "listing.ems", options).image.has_value());
  // The file is read in binary mode so that the CRLF ending of the header line is compared as
  // bytes.
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "; -*- asm -*-\r\n");
  fs::remove(path);
}

TEST(Compiler, CompilesFilesAndReportsOnesThatCannotBeOpened) {
  const fs::path path = fs::temp_directory_path() / "plumet_compiler_file_test.ems";
  std::ofstream(path) << "1 + 2";
  const auto result = compileFile(path);
  EXPECT_TRUE(result.image.has_value());
  // The file is removed before the second call, so the same path now checks the failure. That
  // message ends with a plain line feed, not the CRLF of the diagnostics lines.
  fs::remove(path);
  const auto missing = compileFile(path);
  EXPECT_FALSE(missing.image.has_value());
  EXPECT_EQ(missing.diagnostics, "can't open the script file: " + path.string() + "\n");
}

}  // namespace
}  // namespace plumet::script
