/*
 * Checks associateFileType, which writes a shared MIME package and a desktop entry under
 * XDG_DATA_HOME and then runs the two database update tools found on PATH, and fileAssociation,
 * which reports the MIME type and package path afterwards. The first test points PATH at scripts
 * that record the folder they were given, and uses a program path full of shell and desktop-entry
 * special characters to check how Exec is quoted. The second test feeds extensions and type names
 * that must be refused without writing anything, then shows how a hostile type name is turned into
 * file names while its XML text is escaped.
 */
#include "platform/file_association.h"

#include <gtest/gtest.h>

#include <string>

#include "support/files.h"
#include "support/scoped.h"

namespace plumet::platform {
namespace {

TEST(FileAssociation, WritesAMimeTypeAndADesktopEntryThatOpensIt) {
  test::TempDir home;
  // Points the data home at the temporary folder, so every file the association writes lands
  // there.
  test::ScopedEnv data("XDG_DATA_HOME", home.path().string());
  // Stand-ins for the databases' tools tell which folder they were given.
  std::filesystem::create_directories(home / "tools");
  for (const char* tool : {"update-mime-database", "update-desktop-database"}) {
    // Each script writes its first argument to a .tmp file and then renames it to .ran, so a .ran
    // file is complete once it exists.
    test::writeFile(home / "tools" / tool, "#!/bin/sh\necho \"$1\" > \"$0.tmp\" && /bin/mv \"$0.tmp\" \"$0.ran\"\n");
    // owner_all includes the execute bit the tools need.
    std::filesystem::permissions(home / "tools" / tool, std::filesystem::perms::owner_all);
  }
  // The tools live only in the second, absolute entry of PATH.
  test::ScopedEnv tools("PATH", "relative:" + (home / "tools").string());
  // A path with a blank, a dollar, a percent and quotes exercises both escaping layers of Exec.
  const std::filesystem::path program = home / "My $App 100%" / "run \"me\"";
  ASSERT_TRUE(associateFileType(".Score", "Score File", program));
  // ".Score" is given with its dot and "Score" without; the glob keeps the case while the type
  // name becomes lowercase with dashes, "Score File" giving x-score-file.
  const auto association = fileAssociation("Score", "Score File");
  ASSERT_TRUE(association);
  EXPECT_EQ(association->mimeType, "application/x-score-file");
  EXPECT_EQ(association->mimePackage, home / "mime/packages/plumet-score-file.xml");
  const std::string mime = test::readText(association->mimePackage);
  EXPECT_NE(mime.find("<mime-type type=\"application/x-score-file\">"), std::string::npos) << mime;
  EXPECT_NE(mime.find("<glob pattern=\"*.Score\" weight=\"80\"/>"), std::string::npos) << mime;
  const std::string entry = test::readText(home / "applications/plumet-score-file.desktop");
  // Quoted as one word of Exec, then escaped as a desktop entry's value.
  const std::string exec = "Exec=\"" + (home / "My \\\\$App 100%%" / "run \\\\\"me\\\\\"").string() + "\" %f\n";
  EXPECT_NE(entry.find(exec), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=application/x-score-file;\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Name=Score File\n"), std::string::npos) << entry;
  // The tools are waited for, not assumed done when associateFileType returns.
  ASSERT_TRUE(test::eventuallyExists(home / "tools/update-mime-database.ran"));
  ASSERT_TRUE(test::eventuallyExists(home / "tools/update-desktop-database.ran"));
  EXPECT_EQ(test::readText(home / "tools/update-mime-database.ran"), (home / "mime").string() + "\n");
  EXPECT_EQ(test::readText(home / "tools/update-desktop-database.ran"), (home / "applications").string() + "\n");
}

TEST(FileAssociation, RefusesWhatWouldBreakTheFilesOrTheirNames) {
  test::TempDir home;
  test::ScopedEnv data("XDG_DATA_HOME", home.path().string());
  // The databases' tools would outlive the folder.
  test::ScopedEnv tools("PATH", "");
  const struct {
    const char* extension;
    const char* typeName;
  } refused[] = {{"", "Type"},     {".", "Type"},    {"a/b", "Type"}, {"*", "Type"},
                 {"a[1]", "Type"}, {"a\nb", "Type"}, {"txt", "!!!"},  {"txt", ""}};
  for (const auto& r : refused) {
    SCOPED_TRACE(std::string(r.extension) + " / " + r.typeName);
    EXPECT_FALSE(associateFileType(r.extension, r.typeName, "/bin/true"));
  }
  // A refused call must leave no file behind, not even a folder.
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
  // A type name is reduced to what names may hold, not trusted as a path.
  ASSERT_TRUE(associateFileType("x", "../../Evil<Type>", "/bin/true"));
  // "../../Evil<Type>" becomes evil-type in the file names, which therefore stay inside the data
  // home.
  EXPECT_TRUE(std::filesystem::exists(home / "applications/plumet-evil-type.desktop"));
  const std::string mime = test::readText(home / "mime/packages/plumet-evil-type.xml");
  // The comment keeps the full name, with < and > written as XML entities.
  EXPECT_NE(mime.find("<comment>../../Evil&lt;Type&gt;</comment>"), std::string::npos) << mime;
}

}  // namespace
}  // namespace plumet::platform
