/*
 * Exercises the headless platform's menu model through the shared HeadlessTest fixture, whose
 * desktop object every call goes through. The fixture builds a two-level menu before each test.
 * The tests check item lookup by position and by command, check and gray state, and how removing a
 * submenu differs from deleting it. They also cover the per-window system menu and scripted
 * choices made through trackPopupMenu. Choices queued with chooseMenuItems are used up one per
 * tracked menu, and the commands they post reach window procedures only after pumpMessages.
 */
#include <gtest/gtest.h>

#include "platform/headless/headless_platform.h"
#include "tests/platform/headless_fixture.h"

namespace plumet::platform::testing {
namespace {

class HeadlessMenusTest : public HeadlessTest {
 protected:
  // File: Open (10), a submenu Recent with One (21) and Two (22), Exit (30).
  void SetUp() override {
    // Base setup runs first, because the menus are created on the fixture's desktop.
    HeadlessTest::SetUp();
    menu = desktop.createPopupMenu();
    recent = desktop.createPopupMenu();
    desktop.insertMenuItem(recent, -1, {mf::kString, 21, 0, "One"});
    desktop.insertMenuItem(recent, -1, {mf::kString, 22, 0, "Two"});
    desktop.insertMenuItem(menu, -1, {mf::kString, 10, 0, "Open"});
    desktop.insertMenuItem(menu, -1, {mf::kString, 30, 0, "Exit"});
    // Open and Exit were appended with -1, so inserting at position 1 places Recent between them.
    // The result is Open, Recent, Exit, and Recent holds only the submenu handle, with no command
    // id.
    desktop.insertMenuItem(menu, 1, {mf::kPopup, 0, recent, "Recent"});
  }
  // Looks up each index with kByPosition, so the vector lists the items in the order they appear
  // from top to bottom.
  std::vector<std::string> texts(MenuHandle m) {
    std::vector<std::string> result;
    for (int i = 0; i < desktop.menuItemCount(m); ++i) {
      result.push_back(desktop.menuItem(m, static_cast<uint32_t>(i), mf::kByPosition)->text);
    }
    return result;
  }
  MenuHandle menu = 0;
  MenuHandle recent = 0;
};

TEST_F(HeadlessMenusTest, ItemsByPositionAndByCommandThroughSubmenus) {
  EXPECT_EQ(texts(menu), (std::vector<std::string>{"Open", "Recent", "Exit"}));
  // Lookup by command searches submenus: 22 lives in Recent yet is found from the top-level menu.
  EXPECT_EQ(desktop.menuItem(menu, 22, mf::kByCommand)->text, "Two");
  EXPECT_EQ(desktop.menuItem(menu, 1, mf::kByPosition)->submenu, recent);
  EXPECT_FALSE(desktop.menuItem(menu, 99, mf::kByCommand));
  // Position 3 is one past Exit, so the lookup yields nothing.
  EXPECT_FALSE(desktop.menuItem(menu, 3, mf::kByPosition));

  // checkMenuItem and enableMenuItem return the item's previous state, here 0 because One starts
  // unchecked, and -1 when no item matches.
  EXPECT_EQ(desktop.checkMenuItem(menu, 21, mf::kChecked), 0);
  EXPECT_EQ(desktop.checkMenuItem(menu, 21, mf::kUnchecked), static_cast<int>(mf::kChecked));
  // Position 2 and command 30 name the same Exit item, so the second call reports the gray state
  // the first one set.
  EXPECT_EQ(desktop.enableMenuItem(menu, 2, mf::kByPosition | mf::kGrayed), 0);
  EXPECT_EQ(desktop.enableMenuItem(menu, 30, mf::kEnabled), static_cast<int>(mf::kGrayed));
  EXPECT_EQ(desktop.checkMenuItem(menu, 99, mf::kChecked), -1);
  EXPECT_EQ(desktop.enableMenuItem(menu, 99, mf::kGrayed), -1);

  // Modifying can change the command id: afterwards the item at position 0 answers to 11.
  EXPECT_TRUE(desktop.modifyMenuItem(menu, 10, mf::kByCommand, {mf::kString, 11, 0, "Open..."}));
  EXPECT_EQ(desktop.menuItem(menu, 0, mf::kByPosition)->id, 11u);
}

TEST_F(HeadlessMenusTest, DeletingDestroysTheSubmenuRemovingKeepsIt) {
  // Removing detaches the Recent item but leaves its submenu alive, so it can be inserted again.
  EXPECT_TRUE(desktop.removeMenuItem(menu, 1, mf::kByPosition));
  EXPECT_TRUE(desktop.isMenu(recent));
  EXPECT_TRUE(desktop.insertMenuItem(menu, 1, {mf::kPopup, 0, recent, "Recent"}));
  // Deleting the same item destroys the submenu it holds.
  EXPECT_TRUE(desktop.deleteMenuItem(menu, 1, mf::kByPosition));
  EXPECT_FALSE(desktop.isMenu(recent));
  EXPECT_EQ(texts(menu), (std::vector<std::string>{"Open", "Exit"}));
  // A menu cannot become its own submenu.
  EXPECT_FALSE(desktop.insertMenuItem(menu, -1, {mf::kPopup, 0, menu, "Itself"}));
  EXPECT_TRUE(desktop.destroyMenu(menu));
  EXPECT_EQ(desktop.menuItemCount(menu), -1);
}

TEST_F(HeadlessMenusTest, SystemMenuHasTheStandardItemsAndReverts) {
  const WindowHandle window = create(ws::kOverlappedWindow | ws::kVisible, {0, 0, 300, 200});
  // A borderless popup still gets a system menu, while a child window gets none and the call
  // returns 0.
  EXPECT_NE(desktop.systemMenu(create(ws::kPopup, {0, 0, 1, 1}), false), 0u) << "borderless windows have one too";
  EXPECT_EQ(desktop.systemMenu(create(ws::kChild, {0, 0, 1, 1}, 0, window), false), 0u);
  const MenuHandle system = desktop.systemMenu(window, false);
  // The empty text at position 5 is the separator between Maximize and Close.
  const std::vector<std::string> standard = {"&Restore",  "&Move", "&Size",         "Mi&nimize",
                                             "Ma&ximize", "",      "&Close\tAlt+F4"};
  EXPECT_EQ(texts(system), standard);
  EXPECT_EQ(desktop.menuItem(system, 6, mf::kByPosition)->id, sc::kClose);
  EXPECT_TRUE(desktop.menuItem(system, 5, mf::kByPosition)->flags & mf::kSeparator);
  desktop.insertMenuItem(system, -1, {mf::kString, 32780, 0, "About..."});
  desktop.deleteMenuItem(system, sc::kMove, mf::kByCommand);
  // Passing true undoes the added About item and the deleted Move item, and the same handle comes
  // back.
  EXPECT_EQ(desktop.systemMenu(window, true), system);
  EXPECT_EQ(texts(system), standard);
}

TEST_F(HeadlessMenusTest, ScriptedChoiceOnTheSystemMenuPostsASystemCommand) {
  const WindowHandle window = create(ws::kOverlappedWindow | ws::kVisible, {0, 0, 300, 200});
  const MenuHandle system = desktop.systemMenu(window, false);
  desktop.insertMenuItem(system, -1, {mf::kString, 32780, 0, "About..."});
  // Each tracked menu takes the next queued id: 32780 for the first call, Restore for the second,
  // 22 for the third. The fourth call finds the queue empty and is dismissed.
  desktop.chooseMenuItems({32780, sc::kRestore, 22});
  // Without kReturnCmd a choice is posted to the window and the call returns nonzero.
  EXPECT_EQ(desktop.trackPopupMenu(system, tpm::kRightButton, {40, 50}, window), 1u);
  // Restore is grayed while the window is normal: the user cannot choose it.
  EXPECT_EQ(desktop.trackPopupMenu(system, tpm::kReturnCmd, {40, 50}, window), 0u);
  // With kReturnCmd the id is returned and nothing is posted, so pumping later delivers only the
  // first choice.
  EXPECT_EQ(desktop.trackPopupMenu(menu, tpm::kReturnCmd, {1, 2}, window), 22u);
  EXPECT_EQ(desktop.trackPopupMenu(menu, 0, {1, 2}, window), 1u);  // dismissed by default

  delivered.clear();
  desktop.pumpMessages();
  EXPECT_EQ(received(window, {wm::kSysCommand, wm::kCommand}), (std::vector<uint32_t>{wm::kSysCommand}));
  // The system command carries the point the menu was tracked at, packed into lParam.
  EXPECT_EQ(delivered.front(), (Delivered{window, wm::kSysCommand, 32780, makeLParam(40, 50)}));

  desktop.chooseMenuItems({10});
  desktop.trackPopupMenu(menu, 0, {1, 2}, window);
  delivered.clear();
  desktop.pumpMessages();
  EXPECT_EQ(delivered.front(), (Delivered{window, wm::kCommand, 10, 0}));

  // Holds one record per trackPopupMenu call, each with a snapshot of the items' state at that
  // time.
  const auto& shown = desktop.menusShown();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].chosen, 32780u);
  // Eight items: the seven standard ones plus About.
  EXPECT_EQ(shown[0].items.size(), 8u);
  EXPECT_TRUE(shown[0].items[0].item.flags & mf::kGrayed);   // Restore
  EXPECT_FALSE(shown[0].items[4].item.flags & mf::kGrayed);  // Maximize
  // Snapshots include submenus: item 1 of the third record is Recent, whose second entry is Two.
  EXPECT_EQ(shown[2].items[1].submenu[1].item.text, "Two");
  EXPECT_EQ(shown[3].chosen, 0u);
}

}  // namespace
}  // namespace plumet::platform::testing
