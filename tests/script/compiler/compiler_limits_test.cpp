// What the compiler does at the edges of size: long constant chains, lists
// longer than a function's operand stack, and running out of memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <string>

#include "script/compiler/compiler.h"
#include "script/library/library.h"
#include "script/runtime/engine.h"
#include "script/runtime/loader.h"
#include "script/unit/unit_decoder.h"
#include "script/unit/unit_reader.h"

namespace plumet::script {
namespace {

std::string repeated(std::string_view item, size_t count, std::string_view separator) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += separator;
    text += item;
  }
  return text;
}

// A chain of n string terms folds in time and memory linear in n (each term
// copied once); 40,000 terms stay quick even under the sanitizers.
TEST(CompilerLimits, LongStringChainFoldsIntoOneConstant) {
  const CompileResult result = compile("s = " + repeated("\"ab\"", 40000, " + ") + ";", "fold.ems");
  ASSERT_TRUE(result.image) << result.diagnostics;
  const auto unit = readUnit(*result.image);
  ASSERT_TRUE(unit);
  ConstantReader reader(unit->section(SectionKind::Constants));
  Constant constant;
  size_t strings = 0;
  while (reader.next(constant)) {
    if (constant.kind != ConstantKind::String) continue;
    ++strings;
    EXPECT_EQ(constant.utf16le.size(), 2u * 80000);
  }
  EXPECT_EQ(strings, 1u);
}

bool loads(const ByteBuffer& image) {
  const auto unit = readUnit(image);
  if (!unit) return false;
  auto engine = createEngine();
  bool loaded = true;
  try {
    loadUnit(*engine, *unit);
  } catch (...) {
    loaded = false;
  }
  destroyEngine(engine);
  return loaded;
}

std::string zeros(size_t count) {
  return repeated("0", count, ",");
}

// A list the loader would find too deep for the operand stack is refused at
// its line; whatever compiles, loads.
TEST(CompilerLimits, ListsTooLongForTheOperandStackAreRefused) {
  struct Case {
    const char* name;
    std::string source;
    const char* diagnostics;  // empty: compiles, and the unit loads
  };
  const Case cases[] = {
      {"array literal", "x = 1;\na = [" + zeros(65536) + "];",
       "error: line 1: syntax error: too many items in an array literal\r\n"},
      {"call", "f(\n" + zeros(65536) + ");", "error: line 0: syntax error: too many arguments in a call\r\n"},
      {"new", "x = new Array(" + zeros(65536) + ");", "error: line 0: syntax error: too many arguments in a call\r\n"},
      {"array in a call, together too deep", "f(" + zeros(40000) + ",\n[" + zeros(40000) + "]);",
       "error: line 1: syntax error: too many items in an array literal\r\n"},
      {"array beside many locals declared after it",
       "function g() {\n  a = [" + zeros(40000) + "];\n" +
           [] {
             std::string vars;
             for (int i = 0; i < 30000; ++i) vars += "  var v" + std::to_string(i) + " = 0;\n";
             return vars;
           }() +
           "}",
       "error: line 1: syntax error: too many items in an array literal\r\n"},
      {"long array", "a = [" + zeros(60000) + "];", ""},
      {"long call", "f(" + zeros(60000) + ");", ""},
      {"long object literal", "o = {" + repeated("p: 0", 70000, ",") + "};", ""},
  };
  for (const auto& c : cases) {
    const CompileResult result = compile(c.source, "lists.ems");
    EXPECT_EQ(result.diagnostics, c.diagnostics) << c.name;
    if (*c.diagnostics == '\0') {
      ASSERT_TRUE(result.image) << c.name;
      EXPECT_TRUE(loads(*result.image)) << c.name;
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

size_t addressSpaceInUse() {
  std::ifstream status("/proc/self/status");
  std::string key;
  size_t kilobytes = 0;
  while (status >> key) {
    if (key == "VmSize:") {
      status >> kilobytes;
      break;
    }
  }
  return kilobytes * 1024;
}

[[noreturn]] void compileUnderCap(const std::string& source) {
  const rlimit limit{addressSpaceInUse() + (64u << 20), RLIM_INFINITY};
  setrlimit(RLIMIT_AS, &limit);
  const CompileResult result = compile(source, "big.ems");
  std::fputs(result.diagnostics.c_str(), stderr);
  std::exit(result.image ? 1 : 0);
}

// In a child process whose address space is capped a little above what it
// uses, a script whose tree needs far more ends with an error line.
TEST(CompilerLimitsDeathTest, RunningOutOfMemoryIsACompileError) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' allocator aborts instead of failing";
  const std::string source = "a = [" + zeros(4'000'000) + "];";
  EXPECT_EXIT(compileUnderCap(source), ::testing::ExitedWithCode(0), "error: line 0: out of memory");
}

}  // namespace
}  // namespace plumet::script
