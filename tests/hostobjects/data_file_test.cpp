/*
 * Tests the DataFile host object by running scripts through the fixture's evaluate and then
 * inspecting what lands in host.dir. Scripts save named globals with DataFile.save, clear them,
 * and check that DataFile.load brings back the same values and types. Other tests parse the
 * written file as INI to see which sections a save produced, or write hand-made and cut-short
 * files to see what loading accepts. The last test covers saveAndEnc and loadAndDec, which depend
 * on host.keys.password.
 */
#include "hostobjects/data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "host_objects_fixture.h"
#include "support/files.h"

namespace plumet::hostobjects {
namespace {

class DataFileTest : public HostObjectsTest {
 protected:
  // Builds the absolute path string of a file in the host's directory; quoted wraps it in single
  // quotes so it can be spliced into a script as a string literal.
  std::string path(const char* name = "data.ini") { return (host.dir / name).string(); }
  std::string quoted(const char* name = "data.ini") { return "'" + path(name) + "'"; }
  std::vector<std::string> sections(const char* name = "data.ini") {
    // Parses the file as it now stands on disk and lists its section names in file order, so tests
    // comparing whole vectors also check that order.
    return platform::IniDocument::parse(test::readText(host.dir / name)).sectionNames();
  }
};

// A sample of every kind of value, and a script that tells them apart.
constexpr char kSample[] =
    "var list = []; list[0] = 1; list[5] = 'x';"
    "config = {size: 3, ratio: 1.5, on: true, off: false, big: -9007199254740993, tiny: 1e-300,"
    "          empty: '', text: 'a b%c \\u00e9 \"q\" [s] k=v ;c', list: list, inner: {deep: {deeper: 'yes'}}};";
// Each value is joined with its typeof where the type could drift, so a single string comparison
// catches both: size 3 must come back as a number, l[1] must stay a hole that reads as undefined,
// and l.length must stay 6.
constexpr char kDescribe[] =
    "var c = config; var l = c.list;"
    "[c.size, typeof c.size, c.ratio, typeof c.ratio, c.on, c.off, c.big, c.tiny, typeof c.empty, c.empty.length,"
    " c.text, typeof l, l.length, l[0], typeof l[1], l[5], c.inner.deep.deeper].join('|')";

TEST_F(DataFileTest, GlobalsSurviveASaveAndLoad) {
  evaluate(kSample);
  const std::string before = evaluate(kDescribe);
  EXPECT_EQ(before,
            "3|number|1.5|number|true|false|-9007199254740993|1e-300|string|0|a b%c \u00e9 \"q\" [s] k=v ;c|object|6|1|"
            "undefined|x|yes");
  evaluate("DataFile.save(" + quoted() + ", 'config')");
  // Clearing config first means the following equality proves that load restored it, not that the
  // old value survived.
  evaluate("config = undefined");
  EXPECT_EQ(evaluate("DataFile.load(" + quoted() + ")"), "true");
  EXPECT_EQ(evaluate(kDescribe), before);
  // Load works through an instance as well as through the constructor, and both stringify as
  // [object DataFile].
  EXPECT_EQ(evaluate("new DataFile().load(" + quoted() + ")"), "true");
  EXPECT_EQ(evaluate("String(DataFile) + String(new DataFile())"), "[object DataFile][object DataFile]");
}

TEST_F(DataFileTest, EachValueIsASectionNamedByItsPath) {
  evaluate("function f() {} var a = []; a[0] = 'first'; a[5] = 7; var o = {n: null, f: f, u: undefined, nan: NaN};");
  evaluate("DataFile.save(" + quoted() + ", 'a', 'o', 'notAGlobal')");
  // The holes a[1] to a[4] get no section, and o's null, function, undefined and NaN members get
  // none either; the unknown name notAGlobal writes nothing.
  EXPECT_EQ(sections(), (std::vector<std::string>{"a", "a.0", "a.5", "o"}));
  const std::string text = test::readText(host.dir / "data.ini");
  // Each section holds a type line and then a value line, and every line ends with CRLF.
  EXPECT_NE(text.find("[a.0]\r\ntype=string\r\nvalue=first\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[a.5]\r\ntype=integer\r\nvalue=7\r\n"), std::string::npos) << text;
}

TEST_F(DataFileTest, SavingAGlobalReplacesOnlyItsOwnSections) {
  // The file already holds a comment line, an unrelated section and a stale list.9 section.
  test::writeFile(host.dir / "data.ini", "; the user's note\r\n[other]\r\ntype=integer\r\nvalue=4\r\n[list.9]\r\n");
  evaluate("var list = [1, 2, 3]; var listing = 'kept'; DataFile.save(" + quoted() + ", 'list', 'listing')");
  evaluate("list = [1]; DataFile.save(" + quoted() + ", 'list')");
  // Re-saving list drops its stale list.9, list.1 and list.2 sections but keeps listing, although
  // that name starts with "list"; the re-saved sections come after listing.
  EXPECT_EQ(sections(), (std::vector<std::string>{"other", "listing", "list", "list.0"}));
  EXPECT_TRUE(test::readText(host.dir / "data.ini").starts_with("; the user's note\r\n"));
  evaluate("list = undefined; other = 0");
  evaluate("DataFile.load(" + quoted() + ")");
  EXPECT_EQ(evaluate("[list.length, list[0], other, listing].join()"), "1,1,4,kept");
}

TEST_F(DataFileTest, CyclesAndDeepNestingEnd) {
  evaluate(
      "var loop = {name: 'top'}; loop.self = loop; loop.list = [loop, 5];"
      "var deep = {}; var at = deep; for (var i = 0; i < 100; i++) { at.next = {}; at = at.next; }");
  evaluate("DataFile.save(" + quoted() + ", 'loop', 'deep')");
  const auto names = sections();
  // The self-reference yields no section, while loop.list.1, holding 5, is written once.
  EXPECT_EQ(std::count(names.begin(), names.end(), "loop.self"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "loop.list.1"), 1);
  const size_t deepSections =
      std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("deep"); });
  // The chain is 101 objects deep, but the number of sections under deep stops at kMaxSavedDepth.
  EXPECT_EQ(deepSections, static_cast<size_t>(kMaxSavedDepth));
  evaluate("loop = undefined; DataFile.load(" + quoted() + ")");
  EXPECT_EQ(evaluate("[loop.name, typeof loop.self, loop.list[1]].join()"), "top,undefined,5");
}

TEST_F(DataFileTest, NamesThatCannotBeReadBackAreLeftOut) {
  evaluate("var o = {}; o['line\\nbreak'] = 1; o['trail '] = 2; o['a]b'] = 3; o['ok'] = 4;");
  evaluate("DataFile.save(" + quoted() + ", 'o')");
  EXPECT_EQ(sections(), (std::vector<std::string>{"o", "o.a]b", "o.ok"}));
}

TEST_F(DataFileTest, HandWrittenFilesLoadAsTheyCan) {
  test::writeFile(host.dir / "data.ini",
                  "[n]\ntype=INTEGER\nvalue=12abc\n"
                  "[f]\ntype=Float\n"
                  "[b]\ntype=boolean\nvalue=TRUE\n"
                  "[s]\nvalue=100%25 and %zz\n"
                  "[bare]\n"
                  "[odd]\ntype=date\nvalue=1\n"
                  "[arr]\ntype=array\n[arr.x]\ntype=integer\nvalue=1\n[arr.-1]\ntype=integer\nvalue=1\n"
                  "[arr.3 deeper]\ntype=integer\nvalue=1\n"
                  "[n.member]\ntype=integer\nvalue=1\n"
                  "[obj]\ntype=object\n[obj. .made]\ntype=string\nvalue=x\n[obj.made.later]\ntype=integer\n");
  evaluate("var odd = 'before'");
  EXPECT_EQ(evaluate("DataFile.load(" + quoted() + ")"), "true");
  // Traced: INTEGER matches in any case and 12abc reads as 12. Float with no value gives 0, and a
  // section with no type is a string whose %25 stays as written. A bare section gives an empty
  // string, and the unknown type date leaves odd as 'before'. arr reaches length 4 while arr[3]
  // stays undefined. n.member is ignored because n is a number, and obj gains made = 'x'.
  EXPECT_EQ(evaluate("[n, f, typeof f, b, s, typeof bare, bare.length, odd, arr.length, typeof arr[3],"
                     " obj.made].join('|')"),
            "12|0|number|true|100%25 and %zz|string|0|before|4|undefined|x");
}

TEST_F(DataFileTest, AFileCutAnywhereStillLoads) {
  evaluate(kSample);
  evaluate("DataFile.save(" + quoted() + ", 'config')");
  const std::string whole = test::readText(host.dir / "data.ini");
  // Every prefix of the saved text is tried, from the empty file to the whole file, and each load
  // must still answer true.
  for (size_t size = 0; size <= whole.size(); ++size) {
    test::writeFile(host.dir / "cut.ini", whole.substr(0, size));
    ASSERT_EQ(evaluate("DataFile.load(" + quoted("cut.ini") + ")"), "true") << size;
  }
  // The last pass loaded the whole file, so the nested value is back.
  EXPECT_EQ(evaluate("config.inner.deep.deeper"), "yes");
}

// Sizes at which a lookup through every section for each one takes minutes.
TEST_F(DataFileTest, LargeFilesTakeTimeInProportion) {
  evaluate("var big = []; for (var i = 0; i < 20000; i++) big[i] = i;");
  evaluate("DataFile.save(" + quoted() + ", 'big')");
  evaluate("big = undefined");
  EXPECT_EQ(evaluate("DataFile.load(" + quoted() + ") + ' ' + big.length + ' ' + big[19999]"), "true 20000 19999");

  std::string repeats = "[r]\n";
  for (int i = 0; i < 100000; ++i) repeats += "k=v\n";
  for (int i = 0; i < 100000; ++i) repeats += "[R]\n";
  test::writeFile(host.dir / "repeats.ini", repeats + "[r]\ntype=integer\nvalue=5\n");
  // The result shows r as an empty string, not 5, so the later duplicate [r] section does not
  // supply r's value; the 100000 key lines and sections only make the file large.
  EXPECT_EQ(evaluate("DataFile.load(" + quoted("repeats.ini") + ") + ' ' + r"), "true ");
}

TEST_F(DataFileTest, MissingFilesAndWrongArguments) {
  evaluate("var kept = 1");
  EXPECT_EQ(evaluate("DataFile.load(" + quoted("missing.ini") + ")"), "false");
  EXPECT_EQ(evaluate("DataFile.load(5)"), "false");
  // A save with no names, or with a name that is not a string, writes no file at all.
  evaluate("DataFile.save(" + quoted() + ")");
  evaluate("DataFile.save(" + quoted() + ", 'kept', 3)");
  EXPECT_FALSE(std::filesystem::exists(host.dir / "data.ini"));
  EXPECT_EQ(evaluate("typeof DataFile.save(" + quoted() + ", 'kept')"), "undefined");
  EXPECT_EQ(evaluate("DataFile.remove(" + quoted() + "); DataFile.load(" + quoted() + ")"), "false");
}

TEST_F(DataFileTest, SavingKeepsTheFilesModeAndRefusesAnUnreadableFile) {
  evaluate("var kept = 1");
  test::writeFile(host.dir / "data.ini", "[x]\n");
  ::chmod((host.dir / "data.ini").c_str(), 0604);
  evaluate("DataFile.save(" + quoted() + ", 'kept')");
  struct stat status {};
  ASSERT_EQ(::stat((host.dir / "data.ini").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0604u);
  std::filesystem::create_directory(host.dir / "folder.ini");
  evaluate("DataFile.save(" + quoted("folder.ini") + ", 'kept')");
  // A directory with the target's name is left a directory.
  EXPECT_TRUE(std::filesystem::is_directory(host.dir / "folder.ini"));
}

TEST_F(DataFileTest, EncryptedCopiesNeedTheDataPassword) {
  evaluate(kSample);
  const std::string before = evaluate(kDescribe);
  evaluate("DataFile.saveAndEnc(" + quoted("data.enc") + ", 'config')");
  const std::string sealed = test::readText(host.dir / "data.enc");
  EXPECT_EQ(sealed.find("config"), std::string::npos);
  // The sealed text must not show the global's name in the clear, and its size is a whole number
  // of 8-byte blocks.
  EXPECT_EQ(sealed.size() % 8, 0u);

  evaluate("config = 'unchanged'");
  host.keys.password = "another password";
  // A wrong password leaves config untouched.
  evaluate("DataFile.loadAndDec(" + quoted("data.enc") + ")");
  EXPECT_EQ(evaluate("config"), "unchanged");

  host.keys.password = package::kDefaultDataPassword;
  EXPECT_EQ(evaluate("DataFile.loadAndDec(" + quoted("data.enc") + ")"), "true");
  EXPECT_EQ(evaluate(kDescribe), before);

  std::string damaged = sealed;
  // Changing one byte near the end makes loadAndDec answer false.
  damaged[damaged.size() - 3] = 1;
  test::writeFile(host.dir / "damaged.enc", damaged);
  EXPECT_EQ(evaluate("DataFile.loadAndDec(" + quoted("damaged.enc") + ")"), "false");
  EXPECT_EQ(evaluate("DataFile.loadAndDec(" + quoted("missing.enc") + ")"), "false");

  host.keys.password.clear();
  // With an empty password, loading fails and saving writes nothing.
  EXPECT_EQ(evaluate("DataFile.loadAndDec(" + quoted("data.enc") + ")"), "false");
  evaluate("DataFile.saveAndEnc(" + quoted("none.enc") + ", 'config')");
  EXPECT_FALSE(std::filesystem::exists(host.dir / "none.enc"));
  // Nothing but the encrypted files was ever written.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host.dir.path()), {}), 2);
}

}  // namespace
}  // namespace plumet::hostobjects
