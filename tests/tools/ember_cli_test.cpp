// The ember command line as a script author runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/process.h"
#include "support/scoped.h"

namespace plumet {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::TempDir;

// Each test runs the ember binary from the directory the build supplies as PLUMET_BIN_DIR, so it
// checks the program as built, not one found elsewhere.
const fs::path kEmber = fs::path(PLUMET_BIN_DIR) / "ember";

// Each test gets two fresh temporary folders: folder holds the scripts and what compile writes,
// and scratch is the path handed to runProcess with every command.
class EmberCli : public ::testing::Test {
 protected:
  ProcessResult ember(const std::vector<std::string>& args) { return test::runProcess(kEmber, args, scratch.path()); }
  // Writes the script into folder and returns its full path as a string, ready to pass as a
  // command argument.
  std::string source(const std::string& name, std::string_view text) {
    test::writeFile(folder / name, text);
    return (folder / name).string();
  }
  TempDir folder, scratch;
};

TEST_F(EmberCli, CompilesAndListsAUnit) {
  const std::string script = source("sum.ems", "var x = 40;\nfunction f(a) { return a + x; }\nf(2)\n");
  const ProcessResult compiled = ember({"compile", script, "-g"});
  ASSERT_EQ(compiled.exitCode, 0) << compiled.err;
  EXPECT_EQ(compiled.err, "");
  // With no -o, compile writes the unit beside the source, with .ems replaced by .emc.
  const std::string unit = (folder / "sum.emc").string();
  EXPECT_EQ(test::readText(unit).substr(0, 4), "EM1b");

  const ProcessResult listed = ember({"disasm", unit});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  // Each fragment must appear somewhere in the listing; on a miss the message prints the fragment
  // and the whole listing.
  for (const char* expected : {"function f 0000-", "function .main ", "GETARG 2", "SETGLOBAL x", "CALL", "constants",
                               "identifier x", "lines", "source "}) {
    EXPECT_NE(listed.out.find(expected), std::string::npos) << expected << "\n" << listed.out;
  }
}

TEST_F(EmberCli, ReportsDiagnosticsInTheirLineFormat) {
  const std::string warned = source("warn.ems", "x = 1\ny = 2;\n");
  const ProcessResult ok = ember({"compile", warned, "--warn-semicolons", "-o", (folder / "w.emc").string()});
  EXPECT_EQ(ok.exitCode, 0);
  EXPECT_EQ(ok.err, "warning: line 0: missing ;\r\n");
  EXPECT_TRUE(fs::exists(folder / "w.emc"));

  const std::string bad = source("bad.ems", "\nvar = 1;\n");
  const ProcessResult failed = ember({"compile", bad});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.err, "error: line 1: syntax error: missing variable name\r\n");
  EXPECT_FALSE(fs::exists(folder / "bad.emc"));
}

TEST_F(EmberCli, FailsClearlyOnMissingOrForeignFiles) {
  const std::string missing = (folder / "missing.ems").string();
  const ProcessResult compiled = ember({"compile", missing});
  EXPECT_EQ(compiled.exitCode, 1);
  // This message carries no "ember:" prefix and ends in a bare \n, unlike the disasm message
  // below.
  EXPECT_EQ(compiled.err, "can't open the script file: " + missing + "\n");

  const std::string text = source("text.emc", "not a unit");
  const ProcessResult listed = ember({"disasm", text});
  EXPECT_EQ(listed.exitCode, 1);
  EXPECT_EQ(listed.err, "ember: " + text + ": not a compiled unit (or cannot be read)\n");
}

// Only the file named by -o is written: a planted link beside it is not
// followed, a user's file of a temporary-looking name is not consumed.
TEST_F(EmberCli, CompileTouchesOnlyTheNamedOutput) {
  const std::string script = source("ok.ems", "var x = 1;\n");
  test::writeFile(folder / "victim", "precious");
  // out.tmp is a link to victim under a name a temporary output for "out" could take.
  fs::create_symlink(folder / "victim", folder / "out.tmp");
  test::writeFile(folder / "report.tmp", "notes");

  ASSERT_EQ(ember({"compile", script, "-o", (folder / "out").string()}).exitCode, 0);
  ASSERT_EQ(ember({"compile", script, "-o", (folder / "report").string()}).exitCode, 0);
  EXPECT_EQ(test::readText(folder / "out").substr(0, 4), "EM1b");
  // symlink_status does not follow links, so this proves out was written as a plain file and not
  // through a link.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "out")));
  EXPECT_EQ(test::readText(folder / "victim"), "precious");
  EXPECT_TRUE(fs::is_symlink(folder / "out.tmp"));
  EXPECT_EQ(test::readText(folder / "report.tmp"), "notes");
  // A compiled unit is data, so the output must not be executable by its owner.
  EXPECT_EQ(fs::status(folder / "out").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(EmberCli, BadUsageExitsTwo) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"frobnicate"}, {"compile"}, {"compile", "a.ems", "--bogus"}, {"disasm"}}) {
    EXPECT_EQ(ember(args).exitCode, 2);
  }
  // --version prints on standard output, with the version the build supplies as PLUMET_VERSION.
  EXPECT_EQ(ember({"--version"}).out, std::string("ember ") + PLUMET_VERSION + "\n");
}

}  // namespace
}  // namespace plumet
