// A project folder run without packing: what the runtime loads from it must
// be what it would read from the projector that "build" makes of it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pack/pack_error.h"
#include "pack/project_loader.h"
#include "pack/projector_builder.h"
#include "package/application_package.h"
#include "package/resources.h"
#include "platform/headless/headless_platform.h"
#include "support/scoped.h"
#include "tools/pack_test_support.h"

namespace plumet::pack {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Every file below root, relative path -> content; folders as "path/" -> "".
std::map<std::string, std::string> treeOf(const fs::path& root) {
  // An ordered map, so two trees compare equal regardless of the order the iterator visits entries
  // in.
  std::map<std::string, std::string> tree;
  std::error_code error;
  // The error_code overloads stop the walk at the first error instead of throwing; a missing root
  // yields an empty map.
  for (fs::recursive_directory_iterator it(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string relative = fs::relative(it->path(), root).string();
    // Folders get a trailing "/" and empty content, so empty folders count in the comparison too.
    tree[it->is_directory() ? relative + "/" : relative] = it->is_directory() ? "" : readText(it->path());
  }
  return tree;
}

class PackLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // mainMovie is given relative to the Application folder.
    writeFile(project() / "project.ini", "registryKey = Acme\nmainMovie = Movies/Intro.swf\n");
    writeFile(project() / "Application/Movies/Intro.swf", "FWS movie");
    writeFile(project() / "Application/Movies/Extra/credits.txt", "credits");
    writeFile(project() / "Application/readme.txt", "read me");
    writeFile(project() / "Application/empty.txt", "");
    writeFile(project() / "scripts/initialize.ems", "trace(\"hello\");\ntrue;\n");
    // Lies beside Application, so no request may reach it.
    writeFile(project() / "not-packed.txt", "beside the Application folder");
    // The file built() passes as the runtime.
    writeFile(folder_ / "plumet", "#!runtime\n");
  }

  fs::path project() const { return folder_ / "hello"; }

  // Throws the PackError that failure() catches when the project is broken.
  fs::path built() {
    BuildOptions options;
    options.projectFolder = project();
    options.output = folder_ / "projector";
    options.runtime = folder_ / "plumet";
    buildProjector(options);
    return options.output;
  }

  // The message of the PackError that job throws; "" when it succeeds.
  static std::string failure(const std::function<void()>& job) {
    try {
      job();
    } catch (const PackError& error) {
      return error.what();
    }
    return "";
  }

  TempFolder folder_;
  test::TempDir temp_;
  // TMP points at temp_ while the fixture lives; members are destroyed in reverse order, so
  // platform_ goes first, then TMP is restored, then temp_.
  test::ScopedEnv tmp_{"TMP", temp_.path().string()};
  platform::HeadlessPlatform platform_{{.quiet = true}};
};

TEST_F(PackLoad, ResourcesAreThoseOfTheBuiltProjector) {
  const LoadedProject loaded = loadProject(project());
  EXPECT_EQ(loaded.applicationFolder, project() / "Application");
  EXPECT_TRUE(loaded.warnings.empty());

  const auto packed = package::ResourceDirectory::readFromFile(built());
  // Same count and order, and each loaded resource's bytes equal the packed entry's loaded data.
  ASSERT_EQ(loaded.resources.size(), packed.entries().size());
  for (size_t i = 0; i < loaded.resources.size(); ++i) {
    const package::ResourceEntry& entry = packed.entries()[i];
    EXPECT_EQ(loaded.resources[i].type + " " + loaded.resources[i].name, entry.type + " " + entry.name);
    EXPECT_EQ(loaded.resources[i].data, packed.load(entry)) << entry.name;
  }
}

// Each request, served once from the projector and once from the folder,
// gives the same answer below the run folder and leaves the same files.
TEST_F(PackLoad, EntriesLandWhereExtractionWouldPutThem) {
  const fs::path projector = built();
  const LoadedProject loaded = loadProject(project());
  // The requests cover the empty name, case and backslash variants, folders with and without a
  // slash, a path through a file, an empty file, a missing one, dot segments and climbs out of
  // Application.
  const char* requests[] = {"",
                            "movies/intro.SWF",
                            "MOVIES\\Extra\\Credits.txt",
                            "Movies",
                            "movies/extra/",
                            "readme.txt/more",
                            "empty.txt",
                            "missing.txt",
                            "../project.ini",
                            "Movies/../readme.txt",
                            "./readme.txt",
                            "../not-packed.txt"};
  for (const char* request : requests) {
    package::ApplicationPackage fromArchive(projector, package::ResourceDirectory::readFromFile(projector), platform_);
    package::ApplicationPackage fromFolder(projector, package::ResourceDirectory::fromResources(loaded.resources),
                                           platform_);
    // From here on fromFolder serves additional files from the project folder.
    fromFolder.setApplicationFolder(loaded.applicationFolder);
    const std::string extracted = fromArchive.getAdditionalFile("", request);
    const std::string copied = fromFolder.getAdditionalFile("", request);
    // Strips the run folder prefix so the two answers compare; "" (a failed request) stays "".
    const auto below = [](const std::string& path, const package::ApplicationPackage& package) {
      return path.empty() ? path : path.substr(package.runFolder().size());
    };
    EXPECT_EQ(below(copied, fromFolder), below(extracted, fromArchive)) << request;
    EXPECT_EQ(treeOf(fromFolder.runFolder()), treeOf(fromArchive.runFolder())) << request;
  }
}

TEST_F(PackLoad, ProjectWithoutApplicationFolderHasAnEmptyArchive) {
  fs::remove_all(project() / "Application");
  // No mainMovie either, so the project loads without any Application folder.
  writeFile(project() / "project.ini", "registryKey = Acme\n");
  package::ApplicationPackage package(folder_ / "plumet", {}, platform_);
  package.setApplicationFolder(loadProject(project()).applicationFolder);
  EXPECT_EQ(package.getAdditionalFile("", "readme.txt"), "");
  // The empty request still yields the run folder's "_extra/" folder, which exists and holds
  // nothing.
  EXPECT_EQ(package.getAdditionalFile("", ""), package.runFolder() + "_extra/");
  EXPECT_TRUE(fs::is_empty(package.runFolder() + "_extra/"));
}

TEST_F(PackLoad, CompileWarningsAreKept) {
  writeFile(project() / "scripts/initialize.ems", "var a = 1;\nvar b = \"\\q\";\n");
  EXPECT_EQ(loadProject(project()).warnings, std::vector<std::string>{(project() / "scripts/initialize.ems").string() +
                                                                      ":2: warning: unknown escape sequence '\\q'"});
}

struct BrokenProject {
  const char* name;
  const char* file;
  const char* text;
  const char* message;  // "{project}" stands for the project folder
};

// Runs PackLoad's fixture once for each BrokenProject.
class PackLoadFailures : public PackLoad, public ::testing::WithParamInterface<BrokenProject> {};

TEST_P(PackLoadFailures, FailExactlyAsTheBuildWould) {
  writeFile(project() / GetParam().file, GetParam().text);
  std::string expected = GetParam().message;
  // Replaces every "{project}", 9 being its length, with the project folder path.
  for (size_t at; (at = expected.find("{project}")) != std::string::npos;) expected.replace(at, 9, project().string());
  // Loading and building must throw the very same message.
  EXPECT_EQ(failure([&] { loadProject(project()); }), expected);
  EXPECT_EQ(failure([&] { built(); }), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pack, PackLoadFailures,
    ::testing::Values(
        BrokenProject{"ProjectLine", "project.ini", "registryKey = Acme\n\nborderStyle = 7\n",
                      "{project}/project.ini:3: borderStyle: \"7\" sets bits outside 0x11111"},
        BrokenProject{"MissingMovie", "project.ini", "registryKey = Acme\nmainMovie = outro.swf\n",
                      "{project}/project.ini:2: mainMovie: \"outro.swf\" is not a file in {project}/Application"},
        BrokenProject{"ScriptError", "scripts/initialize.ems", "trace(1);\nvar = 2;\n",
                      "{project}/scripts/initialize.ems:2: syntax error: missing variable name"},
        BrokenProject{"EmptyMask", "masks/round.msk", "", "{project}/masks/round.msk: the mask is empty"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plumet::pack
