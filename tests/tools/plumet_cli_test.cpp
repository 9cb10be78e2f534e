// The runtime started on a packed projector, as a user starts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/profile_store.h"
#include "support/process.h"
#include "support/scoped.h"

namespace plumet {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::runProcess;
using test::ScopedEnv;
using test::TempDir;

const fs::path kBin = PLUMET_BIN_DIR;
const fs::path kHello = fs::path(PLUMET_EXAMPLES_DIR) / "hello";

class PlumetCli : public ::testing::Test {
 protected:
  ProcessResult run(const fs::path& program, const std::vector<std::string>& args = {"--headless"}) {
    return runProcess(program, args, scratch.path());
  }

  TempDir scratch, temp, config;
  ScopedEnv tmp{"TMP", temp.path().string()};
  ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().string()};
};

TEST_F(PlumetCli, StartsThePackedExampleAndCleansUp) {
  const fs::path projector = scratch / "hello";
  ASSERT_EQ(run(kBin / "plumet-pack", {"build", kHello.string(), "-o", projector.string()}).exitCode, 0);

  const ProcessResult result = run(projector);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("application: Hello from Plumet\n"), std::string::npos) << result.out;
  const std::string moviePrefix = "main movie: " + temp.folder() + "{";
  EXPECT_NE(result.out.find(moviePrefix), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("}/_extra/hello.swf\n"), std::string::npos) << result.out;
  // The run folder is gone; the user's settings cache was filled.
  EXPECT_TRUE(fs::is_empty(temp.path()));
  platform::ProfileStore store(config / "plumet/Plumet Examples/Hello.ini");
  EXPECT_TRUE(store.readBinary("Settings", "crc"));
  EXPECT_TRUE(store.readBinary("Settings", "Options"));
}

TEST_F(PlumetCli, RuntimeWithoutAnApplicationRefusesToStart) {
  const ProcessResult result = run(kBin / "plumet");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "plumet: Invalid application data\n");
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

// Runtime options come first; what follows belongs to the application, even
// when it looks like a runtime option.
TEST_F(PlumetCli, RuntimeOptionsStopAtTheApplicationsArguments) {
  const fs::path projector = scratch / "hello";
  ASSERT_EQ(run(kBin / "plumet-pack", {"build", kHello.string(), "-o", projector.string()}).exitCode, 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--headless", "--", "--help"},
                                               {"--headless", "document.txt", "--version"},
                                               {"document.txt", "--help"}}) {
    const ProcessResult result = run(projector, args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("application: Hello from Plumet\n"), std::string::npos) << args.back();
  }
  EXPECT_NE(run(projector, {"--headless", "--help"}).out.find("usage: plumet"), std::string::npos);
}

TEST_F(PlumetCli, HelpAndVersion) {
  EXPECT_EQ(run(kBin / "plumet", {"--version"}).out, std::string("plumet ") + PLUMET_VERSION + "\n");
  const ProcessResult help = run(kBin / "plumet", {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: plumet"), std::string::npos);
}

}  // namespace
}  // namespace plumet
