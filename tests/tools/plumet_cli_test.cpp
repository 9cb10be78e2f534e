// The runtime started on a packed projector, as a user starts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/profile_store.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scoped.h"

namespace plumet {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::runProcess;
using test::ScopedEnv;
using test::TempDir;

// Paths fixed at build time: the built programs and the examples folder.
const fs::path kBin = PLUMET_BIN_DIR;
const fs::path kHello = fs::path(PLUMET_EXAMPLES_DIR) / "hello";

// Each test gets its own scratch, temporary and configuration folders, and TMP and XDG_CONFIG_HOME
// point at the latter two, so a test can check what a run leaves behind.
class PlumetCli : public ::testing::Test {
 protected:
  // Passing any arguments replaces the default, which adds only --headless.
  ProcessResult run(const fs::path& program, const std::vector<std::string>& args = {"--headless"}) {
    return runProcess(program, args, scratch.path());
  }

  TempDir scratch, temp, config;
  ScopedEnv tmp{"TMP", temp.path().string()};
  ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().string()};
};

TEST_F(PlumetCli, RunsThePackedExampleHeadlessAndReportsWhatItShowed) {
  const fs::path projector = scratch / "hello";
  // The hello example is packed into a projector first; every later check depends on it.
  ASSERT_EQ(run(kBin / "plumet-pack", {"build", kHello.string(), "-o", projector.string()}).exitCode, 0);

  const fs::path reportFile = scratch / "report.json";
  // "--trace -" sends the trace to standard output, which must hold only the Initialize line.
  const ProcessResult result =
      run(projector, {"--headless", "--trace", "-", "--exit-after", "0.2", "--report", reportFile.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "Hello from Initialize\n");

  const nlohmann::json report = nlohmann::json::parse(test::readText(reportFile));
  const auto main = std::find_if(report["windows"].begin(), report["windows"].end(),
                                 [](const nlohmann::json& w) { return w["title"] == "Hello from Plumet"; });
  ASSERT_NE(main, report["windows"].end()) << report.dump(2);
  EXPECT_TRUE((*main)["visible"]);
  // A 550 by 400 window centred on a 1024 by 768 screen starts at ((1024 - 550) / 2, (768 - 400) /
  // 2) = (237, 184) and ends at (787, 584).
  EXPECT_EQ((*main)["frame"], nlohmann::json({237, 184, 787, 584})) << "550 x 400, centred on 1024 x 768";
  EXPECT_TRUE(report["player"]["movie"].get<std::string>().ends_with("/_extra/hello.swf"));
  EXPECT_EQ(report["player"]["operations"][0], "put_Playing(true)");
  EXPECT_EQ(report["contextMenu"].back()["text"], "About...");
  // The run folder is gone; the user's settings cache was filled.
  EXPECT_TRUE(fs::is_empty(temp.path()));
  // The settings cache lies under XDG_CONFIG_HOME, in plumet/ followed by the profile name and
  // ".ini".
  platform::ProfileStore store(config / "plumet/Plumet Examples/Hello.ini");
  EXPECT_TRUE(store.readBinary("Settings", "crc"));
  EXPECT_TRUE(store.readBinary("Settings", "Options"));
}

// The desk example: its menu bar, its tray icon and the balloon it shows.
TEST_F(PlumetCli, RunsTheDeskExampleWithItsMenuBarAndTrayIcon) {
  const fs::path reportFile = scratch / "report.json";
  // The desk example runs straight from its folder through --app, without packing.
  const ProcessResult result = run(kBin / "plumet", {"--app", (kHello.parent_path() / "desk").string(), "--headless",
                                                     "--exit-after", "0.2", "--report", reportFile.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const nlohmann::json report = nlohmann::json::parse(test::readText(reportFile));
  const auto main = std::find_if(report["windows"].begin(), report["windows"].end(),
                                 [](const nlohmann::json& w) { return w["title"] == "Plumet Desk"; });
  ASSERT_NE(main, report["windows"].end()) << report.dump(2);
  ASSERT_EQ((*main)["menu"].size(), 2u) << report.dump(2);
  EXPECT_EQ((*main)["menu"][0]["items"][0]["text"], "&Round window\tCtrl+R");
  EXPECT_EQ(report["trayIcons"][0]["tip"], "Plumet Desk");
  EXPECT_EQ(report["trayBalloons"][0]["text"], "Right-click here for the menu.");
}

TEST_F(PlumetCli, RunsAProjectFolderWithoutPacking) {
  // These arguments replace the default, so this run has no --headless; --exit-after 0 still ends
  // it at once.
  const ProcessResult result = run(kBin / "plumet", {"--app", kHello.string(), "--trace", "-", "--exit-after", "0"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "Hello from Initialize\n");
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(PlumetCli, RuntimeWithoutAnApplicationPointsToTheTools) {
  // With no application the runtime exits 2 and writes one line naming both --app and plumet-pack.
  const ProcessResult result = run(kBin / "plumet");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_NE(result.err.find("--app"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("plumet-pack"), std::string::npos) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

// Runtime options come first; what follows belongs to the application, even
// when it looks like a runtime option.
TEST_F(PlumetCli, RuntimeOptionsStopAtTheApplicationsArguments) {
  const fs::path projector = scratch / "hello";
  ASSERT_EQ(run(kBin / "plumet-pack", {"build", kHello.string(), "-o", projector.string()}).exitCode, 0);
  // After "--", or after the first argument that is not a runtime option, "--help" and "--version"
  // go to the application, so the runtime prints nothing.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--exit-after", "0", "--", "--help"},
                                               {"--exit-after", "0", "document.txt", "--version"}}) {
    const ProcessResult result = run(projector, args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "") << args.back();
  }
  // Placed before any application argument, --help still belongs to the runtime.
  EXPECT_NE(run(projector, {"--headless", "--help"}).out.find("usage: plumet"), std::string::npos);
}

TEST_F(PlumetCli, BadUsageSaysWhatIsWrong) {
  // A non-numeric or negative --exit-after and an option missing its value are all usage errors.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--exit-after", "soon"}, {"--exit-after", "-1"}, {"--trace"}, {"--app"}}) {
    const ProcessResult result = run(kBin / "plumet", args);
    EXPECT_EQ(result.exitCode, 2) << args[0];
    // rfind from position 0 matches only at the start, so the message must begin with "plumet: ".
    EXPECT_EQ(result.err.rfind("plumet: ", 0), 0u) << result.err;
  }
}

TEST_F(PlumetCli, DamagedApplicationsGetAClearMessage) {
  const fs::path projector = scratch / "hello";
  ASSERT_EQ(run(kBin / "plumet-pack", {"build", kHello.string(), "-o", projector.string()}).exitCode, 0);
  // Flip a byte of the identity resource's text: its digest no longer matches.
  std::string bytes = test::readText(projector);
  // The explicit length 17 keeps the zero bytes between characters, which would otherwise end the
  // literal at its first zero; rfind takes the last match.
  const size_t identity = bytes.rfind(std::string("P\0l\0u\0m\0e\0t\0 \0E\0x", 17));
  ASSERT_NE(identity, std::string::npos);
  bytes[identity] = 'Q';
  test::writeFile(projector, bytes);
  // Headless, the message box is written out; on a display it would wait.
  const ProcessResult result = run(projector, {"--headless", "--exit-after", "0"});
  // Exit code 1 separates damaged data from usage errors, which exit 2.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("Invalid application data"), std::string::npos) << result.err;
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(PlumetCli, HelpAndVersion) {
  // The version line is exactly "plumet ", the built version and a newline.
  EXPECT_EQ(run(kBin / "plumet", {"--version"}).out, std::string("plumet ") + PLUMET_VERSION + "\n");
  const ProcessResult help = run(kBin / "plumet", {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: plumet"), std::string::npos);
}

}  // namespace
}  // namespace plumet
