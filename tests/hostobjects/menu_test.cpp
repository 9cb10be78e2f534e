/*
 * Tests the script Menu object against the headless desktop and the recording host. The tests
 * cover how item names become command identifiers in `host.commands`, how popups, separators and
 * submenus build up, and what `show`, accelerators and loading a stored menu resource do. MenuTest
 * gives every test a main window for `setMenu` to attach to. `items` renders a menu tree as text
 * so whole menus compare in one string, and `collect` forces garbage collection so a test can see
 * what outlives its script values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_objects_fixture.h"
#include "package/stream.h"
#include "script/runtime/collector.h"

namespace plumet::hostobjects {
namespace {

namespace mf = platform::mf;
using platform::MenuHandle;

class MenuTest : public HostObjectsTest {
 protected:
  MenuTest() {
    host.desktop.registerWindowClass({"Plain", nullptr});
    platform::WindowCreation creation;
    creation.className = "Plain";
    host.main = host.desktop.createWindow(creation);
  }
  // The identifier the table gave `name` first.
  uint32_t idOf(const std::string& name) {
    // The map iterates in ascending key order, so "first" means the lowest identifier with that
    // name. The answer is 0 when no entry has it.
    for (const auto& [id, command] : host.commands) {
      if (command.name == name) return id;
    }
    return 0;
  }
  // The texts of a menu's items, a popup's in brackets.
  std::string items(MenuHandle menu) {
    // Separators render as "-", and a popup renders as its text with its submenu's items in
    // brackets, recursively. Items are joined by "|", as in "First|-|&File[&Open|-|E&xit]".
    std::string text;
    for (int i = 0; i < host.desktop.menuItemCount(menu); ++i) {
      const auto item = host.desktop.menuItem(menu, static_cast<uint32_t>(i), mf::kByPosition);
      if (!text.empty()) text += "|";
      if (item->flags & mf::kSeparator) {
        text += "-";
      } else if (item->flags & mf::kPopup) {
        text += item->text + "[" + items(item->submenu) + "]";
      } else {
        text += item->text;
      }
    }
    return text;
  }
  void collect() { script::collectGarbage(*traced.engine); }
};

// A name's first identifier comes from its hash: 'open' gets 47082 and 'save' gets 47001.
TEST_F(MenuTest, NamesGetIdentifiersFromTheirHash) {
  evaluate("var m = new Menu(); m.createPopupMenu(); m.appendItem('open', 'Open'); m.appendItem('save', 'Save');");
  EXPECT_EQ(host.commands.at(47082).name, "open");
  EXPECT_EQ(host.commands.at(47001).name, "save");
  // The same name again steps on by 191; both map to the name.
  EXPECT_EQ(evaluate("m.appendItem('open', 'Open again')"), "true");
  EXPECT_EQ(host.commands.at(47082 + 191).name, "open");

  // Once its whole row is taken, a name gets the first spare identifier.
  for (uint32_t id = 47097; id <= 53999; id += 191) host.commands.emplace(id, MenuCommand{"taken", 0});
  EXPECT_EQ(evaluate("m.appendItem('a', 'A')"), "true");
  EXPECT_EQ(host.commands.at(54000).name, "a");
  // With 54000 through 56999 all taken, no identifier is left and `appendItem` answers false.
  for (uint32_t id = 54001; id <= 56999; ++id) host.commands.emplace(id, MenuCommand{"taken", 0});
  EXPECT_EQ(evaluate("m.appendItem('a', 'No room')"), "false");
}

// A Menu that was never created refuses items. `insertItem` with only a position adds a separator,
// a negative position is refused, and `getSubMenu` answers null both for a plain item and for a
// position past the end.
TEST_F(MenuTest, ItemsSubmenusAndSeparators) {
  EXPECT_EQ(evaluate("String(new Menu()) + ' ' + Menu().appendItem('x', 'X')"), "[object Menu] false");
  evaluate(
      "var bar = Menu(); bar.createMenu();"
      "var file = new Menu(); file.createPopupMenu();"
      "file.appendItem('open', '&Open\\tCtrl+O'); file.appendItem(); file.appendItem('quit', 'E&xit');"
      "bar.appendItem(file, '&File');"
      "bar.insertItem(0, 'first', 'First'); bar.insertItem(1);");
  const MenuHandle bar = host.desktop.windowMenu(host.main);
  EXPECT_EQ(bar, 0u) << "not the menu bar until setMenu";
  EXPECT_EQ(evaluate("bar.setMenu()"), "true");
  ASSERT_NE(host.desktop.windowMenu(host.main), 0u);
  EXPECT_EQ(items(host.desktop.windowMenu(host.main)), "First|-|&File[&Open\tCtrl+O|-|E&xit]");

  const struct {
    const char* script;
    const char* expected;
  } cases[] = {
      {"bar.getSubMenu(0) === null", "true"},
      {"bar.getSubMenu(7) === null", "true"},
      {"String(bar.getSubMenu(2))", "[object Menu]"},
      {"bar.getSubMenu(2).appendItem('close', 'Close')", "true"},
      {"bar.insertItem(-1, 'x', 'X')", "false"},
      {"bar.removeItem(1)", "true"},
      {"bar.removeItem(9)", "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(evaluate(c.script), c.expected) << c.script;
  EXPECT_EQ(items(host.desktop.windowMenu(host.main)), "First|&File[&Open\tCtrl+O|-|E&xit|Close]");

  // The borrowed submenu and the one put into the bar outlive their values.
  evaluate("file = null;");
  collect();
  EXPECT_EQ(items(host.desktop.windowMenu(host.main)), "First|&File[&Open\tCtrl+O|-|E&xit|Close]");

  // The bar's own value takes it down with its identifiers.
  evaluate("bar = null;");
  collect();
  EXPECT_EQ(host.desktop.windowMenu(host.main), 0u);
  EXPECT_TRUE(host.commands.empty());
}

// The desktop answers the queued choices in order. The second identifier given to 'copy' still
// maps back to 'copy', and the following 0 makes the next `show` answer null.
TEST_F(MenuTest, ShowAnswersTheChosenItemsName) {
  evaluate("var m = new Menu(); m.createPopupMenu(); m.appendItem('copy', 'Copy'); m.appendItem('copy', 'Also');");
  const uint32_t second = idOf("copy") + 191;
  host.desktop.chooseMenuItems({second, 0});
  EXPECT_EQ(evaluate("m.show(10, 20)"), "copy");
  EXPECT_EQ(host.desktop.menusShown().back().at, (platform::Point{10, 20}));
  EXPECT_EQ(evaluate("m.show() === null"), "true");
  EXPECT_EQ(evaluate("new Menu().show() === null"), "true");
}

// Only the text after a tab counts, with case and spaces ignored. Ctrl alone gives modifier 2,
// Shift with Ctrl gives 3 and Alt gives 4. Items without a tab add nothing, and items inside
// submenus are included in the same table.
TEST_F(MenuTest, AcceleratorsComeFromTheTextAfterATab) {
  evaluate(
      "var m = new Menu(); m.createPopupMenu();"
      "m.appendItem('open', 'Open\\tCtrl+O'); m.appendItem('save', 'Save\\t shift + CTRL + s ');"
      "m.appendItem('find', 'Find\\tF3'); m.appendItem('five', 'Five\\tnum 5'); m.appendItem('top', 'Top\\tAlt+Home');"
      "m.appendItem('plain', 'Plain'); var sub = new Menu(); sub.createPopupMenu();"
      "sub.appendItem('end', 'End\\tEnd'); m.appendItem(sub, 'More');"
      "m.enableAccel = true;");
  ASSERT_EQ(host.accelerators.size(), 1u);
  const std::vector<Accelerator> expected{
      {'O', 2, idOf("open")},  {'S', 3, idOf("save")}, {0x72, 0, idOf("find")},
      {0x65, 0, idOf("five")}, {0x24, 4, idOf("top")}, {0x23, 0, idOf("end")},
  };
  EXPECT_EQ(host.accelerators.begin()->second, expected);
  evaluate("m.enableAccel = true;");
  EXPECT_EQ(host.accelerators.size(), 1u) << "the new table replaces the old";
  // `enableAccel` takes writes only, so reading it gives undefined, and writing false removes the
  // table from the host.
  EXPECT_EQ(evaluate("typeof m.enableAccel"), "undefined");
  evaluate("m.enableAccel = false;");
  EXPECT_TRUE(host.accelerators.empty());
}

// A stored menu: three integers and three strings, then the items.
class StoredMenu {
 public:
  // The header is three zero integers and three empty strings, written before any count or item.
  StoredMenu() {
    for (int i = 0; i < 3; ++i) package::appendU32(bytes, 0);
    for (int i = 0; i < 3; ++i) text("");
  }
  // A count comes before the items of each level. A popup item (flag 2) is followed directly by
  // the count and items of its submenu.
  StoredMenu& count(uint32_t n) {
    package::appendU32(bytes, n);
    return *this;
  }
  // Each item is its flags, two zero integers, its name, its caption and a trailing empty string.
  StoredMenu& item(uint32_t flags, const std::string& name, const std::string& caption) {
    package::appendU32(bytes, flags);
    package::appendU32(bytes, 0);
    package::appendU32(bytes, 0);
    text(name).text(caption).text("");
    return *this;
  }
  std::vector<uint8_t> bytes;

 private:
  // A string is its length as a 32-bit integer, then each character widened to 16 bits from its
  // byte value.
  StoredMenu& text(const std::string& value) {
    package::appendU32(bytes, static_cast<uint32_t>(value.size()));
    for (char c : value) package::appendU16(bytes, static_cast<uint8_t>(c));
    return *this;
  }
};

TEST_F(MenuTest, LoadBuildsAStoredMenuOrKeepsThePreviousOne) {
  host.menus["Main"] = StoredMenu()
                           .count(2)
                           .item(2, "", "&File")
                           .count(3)
                           .item(0, "open", "&Open")
                           .item(1, "", "")
                           .item(8 | 16 | 64, "auto", "Auto save")
                           .item(4, "help", "Help")
                           .bytes;
  std::vector<uint8_t> truncated = host.menus["Main"];
  // Cutting off the last 3 bytes leaves the final item incomplete.
  truncated.resize(truncated.size() - 3);
  host.menus["Damaged"] = truncated;

  evaluate("var m = new Menu(); m.createPopupMenu(); m.appendItem('kept', 'Kept');");
  EXPECT_EQ(evaluate("m.load('Missing')"), "false");
  EXPECT_EQ(evaluate("m.load('Damaged')"), "false");
  EXPECT_EQ(host.commands.size(), 1u) << "a damaged menu leaves no identifiers behind";
  EXPECT_EQ(evaluate("m.load('Main') && m.setMenu()"), "true");
  const MenuHandle bar = host.desktop.windowMenu(host.main);
  EXPECT_EQ(items(bar), "&File[&Open|-|Auto save]|Help");
  EXPECT_FALSE(host.commands.contains(idOf("kept")) && idOf("kept") != 0) << "the previous menu went";
  const auto autoSave = host.desktop.menuItem(bar, idOf("auto"), mf::kByCommand);
  ASSERT_TRUE(autoSave);
  // Flags 8, 16 and 64 together come out as checked, grayed and default.
  EXPECT_EQ(autoSave->flags & (mf::kChecked | mf::kGrayed | mf::kDefault), mf::kChecked | mf::kGrayed | mf::kDefault);
  // Stored flag 4 comes out as a disabled item.
  EXPECT_TRUE(host.desktop.menuItem(bar, idOf("help"), mf::kByCommand)->flags & mf::kDisabled);
}

}  // namespace
}  // namespace plumet::hostobjects
