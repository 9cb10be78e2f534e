#include "script/compiler/compiler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "script/compiler/disassembler.h"
#include "script/compiler/unit_reader.h"

namespace plumet::script {
namespace {

namespace fs = std::filesystem;

TEST(CompilerOptions, EngineBitsMapThroughOneTable) {
  EXPECT_EQ(compilerOptionsFor(kDefaultEngineOptions), 0x20u | 0x40u | 0x100u);
  EXPECT_EQ(compilerOptionsFor(0x20 | 0x1000 | 0x2000 | 0x10),
            compiler_option::kLineInfo | compiler_option::kSemicolonWarnings | compiler_option::kStrictStrings |
                compiler_option::kRewindBeforeListing);
  EXPECT_EQ(compilerOptionsFor(0x8000 | 0x10000 | 0x20000 | 0x40000), compiler_option::kPasses);
  EXPECT_EQ(compilerOptionsFor(0x1 | 0x2 | 0x4 | 0x8 | 0x200), 0u);
}

TEST(Compiler, ProducesAUnitTheReaderAndDisassemblerAccept) {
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
  options.bits |= compiler_option::kLineInfo;
  const auto debug = compile("x = 1;\ny = 2;", "lines.ems", options);
  ASSERT_TRUE(plain.image && debug.image);
  EXPECT_TRUE(readUnit(*plain.image)->section(SectionKind::Lines).empty());
  const auto debugUnit = readUnit(*debug.image);
  ASSERT_TRUE(debugUnit.has_value());
  const auto lines = debugUnit->section(SectionKind::Lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(std::string(lines.begin() + 5, lines.begin() + 14), "lines.ems");
}

TEST(Compiler, AnErrorGivesNoImageAndTheCollectedDiagnostics) {
  CompileOptions options;
  options.bits |= compiler_option::kSemicolonWarnings;
  const auto result = compile("x = 1\ny = (", "bad.ems", options);
  EXPECT_FALSE(result.image.has_value());
  EXPECT_EQ(result.diagnostics, "warning: line 0: missing ;\r\nerror: line 1: syntax error: invalid expression\r\n");
}

TEST(Compiler, WarnsAboutALeftOutSemicolonOnTheFirstLine) {
  CompileOptions options;
  options.bits = compilerOptionsFor(kDefaultEngineOptions | 0x1000);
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
  fs::remove(path);
  const auto missing = compileFile(path);
  EXPECT_FALSE(missing.image.has_value());
  EXPECT_EQ(missing.diagnostics, "can't open the script file: " + path.string() + "\n");
}

}  // namespace
}  // namespace plumet::script
