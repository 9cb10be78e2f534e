// Runs every tests/scripts/GROUP/NAME.ems and compares its trace output with
// NAME.out; a failed run ends the output with "error: " and the message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/library/library.h"
#include "script/library/script_runner.h"
#include "script/runtime/engine.h"
#include "support/script_engine.h"

namespace plumet::script {
namespace {

namespace fs = std::filesystem;

// PLUMET_TESTS_DIR is supplied by the build; every case lives below its scripts folder.
const fs::path kScriptsDir = fs::path(PLUMET_TESTS_DIR) / "scripts";

// Collects the .ems paths below the scripts folder, relative to it, and sorts them so the test
// order and names do not depend on the order the directory is walked in.
std::vector<std::string> scriptCases() {
  std::vector<std::string> cases;
  for (const auto& entry : fs::recursive_directory_iterator(kScriptsDir)) {
    if (entry.path().extension() == ".ems") cases.push_back(fs::relative(entry.path(), kScriptsDir).string());
  }
  std::sort(cases.begin(), cases.end());
  return cases;
}

// The file is read in binary, so line endings reach the comparison unchanged.
std::string readText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Line information is on, a halt raises an error and the URI functions are registered. The
// expected output is every traced line ended by "\n", then one error line if the run failed.
std::string runScript(const fs::path& path) {
  EngineOptions options;
  options.flags |= engine_option::kLineInfo;
  options.haltRaisesError = true;
  options.registerHostObjects = registerUriFunctions;
  test::TracedEngine traced(options);
  // This text matches no expected file, so a missing engine fails the case rather than crashing.
  if (traced.engine == nullptr) return "engine not created\n";
  const bool ran = runScriptFile(*traced.engine, path);
  std::string output;
  for (const std::string& line : traced.lines) output.append(line).append("\n");
  if (!ran) output += "error: " + engineMessage(*traced.engine) + "\n";
  return output;
}

class ScriptCases : public testing::TestWithParam<std::string> {};

TEST_P(ScriptCases, TraceMatchesExpectedOutput) {
  const fs::path script = kScriptsDir / GetParam();
  fs::path expected = script;
  expected.replace_extension(".out");
  // A missing .out file fails with its path instead of being compared as empty text.
  ASSERT_TRUE(fs::exists(expected)) << expected;
  EXPECT_EQ(runScript(script), readText(expected));
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptCases, testing::ValuesIn(scriptCases()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // Drops the four characters of ".ems" and turns each character that is
                           // not a letter or digit into '_', so "group/name.ems" becomes
                           // "group_name", a name gtest accepts.
                           std::string name = info.param.substr(0, info.param.size() - 4);
                           for (char& c : name) {
                             // The cast to unsigned char keeps isalnum defined for bytes above
                             // 127.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace plumet::script
