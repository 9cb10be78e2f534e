// Menus of the headless desktop: items, submenus, system menus, and popup
// menus that a test answers.
#include "platform/headless/headless_platform.h"

namespace plumet::platform {

using headless::MenuState;
using headless::WindowState;

namespace {

// The bits that enableMenuItem replaces and that make isChoosable refuse an item.
constexpr uint32_t kStateFlags = mf::kGrayed | mf::kDisabled;

// Copied into a system menu by resetSystemMenu; the separator has id 0, so it can never be chosen.
const MenuItem kStandardSystemMenu[] = {
    {mf::kString, sc::kRestore, 0, "&Restore"},     {mf::kString, sc::kMove, 0, "&Move"},
    {mf::kString, sc::kSize, 0, "&Size"},           {mf::kString, sc::kMinimize, 0, "Mi&nimize"},
    {mf::kString, sc::kMaximize, 0, "Ma&ximize"},   {mf::kSeparator, 0, 0, ""},
    {mf::kString, sc::kClose, 0, "&Close\tAlt+F4"},
};

// Separators and submenu openers carry no command; everything else does.
bool isCommand(const MenuItem& item) {
  return !(item.flags & (mf::kPopup | mf::kSeparator));
}

}  // namespace

// Handles advance by two from nextMenu_ and are never reused; operator[] creates the empty state.
MenuHandle HeadlessPlatform::newMenu(bool popup) {
  const MenuHandle handle = nextMenu_;
  nextMenu_ += 2;
  menus_[handle].popup = popup;
  return handle;
}

MenuHandle HeadlessPlatform::createMenu() {
  return newMenu(false);
}

MenuHandle HeadlessPlatform::createPopupMenu() {
  return newMenu(true);
}

bool HeadlessPlatform::destroyMenu(MenuHandle menu) {
  const auto found = menus_.find(menu);
  if (found == menus_.end()) return false;
  // The items are moved out and the entry erased before recursing, so a handle reached again
  // during the recursion finds nothing and stops.
  const std::vector<MenuItem> items = std::move(found->second.items);
  menus_.erase(found);
  for (const MenuItem& item : items) {
    if (item.flags & mf::kPopup) destroyMenu(item.submenu);
  }
  // A window whose menu bar this was gets the same change and client-size notices that
  // setWindowMenu sends, unless already destroyed.
  for (auto& window : windows_) {
    if (window->systemMenu == menu) window->systemMenu = 0;
    if (window->menu != menu) continue;
    window->menu = 0;
    if (window->destroyed) continue;
    windowChanged(*window);
    announceClientSize(*window, false);
  }
  return true;
}

bool HeadlessPlatform::isMenu(MenuHandle menu) const {
  return menus_.contains(menu);
}

void HeadlessPlatform::resetSystemMenu(MenuHandle menu) {
  // Submenus hanging from the current items are destroyed before the standard items replace them;
  // operator[] creates the state if missing.
  for (const MenuItem& item : menus_[menu].items) {
    if (item.flags & mf::kPopup) destroyMenu(item.submenu);
  }
  menus_[menu].items.assign(std::begin(kStandardSystemMenu), std::end(kStandardSystemMenu));
}

// Unlike Windows, which answers null after a revert, the reverted menu is
// answered: callers always get the menu they go on to use.
MenuHandle HeadlessPlatform::systemMenu(WindowHandle handle, bool revert) {
  // Every top-level window has one, shown in the caption or not: a
  // borderless window's context menu is its system menu too.
  WindowState* window = findLive(handle);
  // Child windows have no system menu and answer 0.
  if (!window || (window->style & ws::kChild)) return 0;
  if (!window->systemMenu) {
    window->systemMenu = newMenu(true);
    // A fresh system menu is filled with the standard items as if reverted.
    revert = true;
  }
  if (revert) resetSystemMenu(window->systemMenu);
  return window->systemMenu;
}

// The states Windows gives the standard items each time the menu opens.
void HeadlessPlatform::refreshSystemMenu(const WindowState& window) {
  // E.g. a maximized window gets Restore and Minimize enabled and Move, Size and Maximize grayed;
  // a normal one gets Restore grayed.
  const bool normal = !window.iconic() && !window.zoomed();
  const struct {
    uintptr_t command;
    bool enabled;
  } states[] = {
      {sc::kRestore, !normal},
      {sc::kMove, !window.zoomed()},
      {sc::kSize, normal && (window.style & ws::kThickFrame)},
      {sc::kMinimize, !window.iconic() && (window.style & ws::kMinimizeBox)},
      {sc::kMaximize, !window.zoomed() && (window.style & ws::kMaximizeBox)},
  };
  for (const auto& state : states) {
    enableMenuItem(window.systemMenu, static_cast<uint32_t>(state.command), state.enabled ? mf::kEnabled : mf::kGrayed);
  }
}

bool HeadlessPlatform::setWindowMenu(WindowHandle handle, MenuHandle menu) {
  WindowState* window = findLive(handle);
  // A null menu removes the menu bar; an unknown handle is refused and nothing changes.
  if (!window || (menu && !isMenu(menu))) return false;
  window->menu = menu;
  windowChanged(*window);
  announceClientSize(*window, false);
  return true;
}

MenuHandle HeadlessPlatform::windowMenu(WindowHandle handle) const {
  const WindowState* window = findLive(handle);
  return window ? window->menu : 0;
}

// By command the search goes into submenus, as on Windows.
HeadlessPlatform::ItemPosition HeadlessPlatform::locate(MenuHandle menu, uint32_t item, uint32_t flags) const {
  const auto found = menus_.find(menu);
  if (found == menus_.end()) return {};
  const MenuState& state = found->second;
  // By position only this menu's own items are searched, and an index past the end means not
  // found.
  if (flags & mf::kByPosition) return item < state.items.size() ? ItemPosition{&state, item} : ItemPosition{};
  for (size_t i = 0; i < state.items.size(); ++i) {
    const MenuItem& entry = state.items[i];
    // The search is depth first, and an opener also matches by its submenu handle; e.g. command 7
    // inside submenu B of A is returned as B's state and index.
    if (isCommand(entry) && entry.id == item) return {&state, i};
    if (!(entry.flags & mf::kPopup)) continue;
    if (entry.submenu == item) return {&state, i};
    if (const ItemPosition inner = locate(entry.submenu, item, flags); inner.menu) return inner;
  }
  return {};
}

MenuItem* HeadlessPlatform::itemAt(MenuHandle menu, uint32_t item, uint32_t flags) {
  const ItemPosition position = locate(menu, item, flags);
  // The pointer is into the vector of items and is invalidated by any later insert or erase in
  // that menu.
  return position.menu ? &const_cast<MenuState*>(position.menu)->items[position.index] : nullptr;
}

bool HeadlessPlatform::insertMenuItem(MenuHandle menu, int position, const MenuItem& item) {
  const auto found = menus_.find(menu);
  if (found == menus_.end()) return false;
  // A submenu must exist and must not be the menu itself.
  if ((item.flags & mf::kPopup) && (!isMenu(item.submenu) || item.submenu == menu)) return false;
  auto& items = found->second.items;
  MenuItem stored = item;
  stored.flags &= ~mf::kByPosition;
  // A negative or too large position appends; e.g. with 3 items, 5 goes last and 1 goes before the
  // second.
  const bool append = position < 0 || static_cast<size_t>(position) >= items.size();
  items.insert(append ? items.end() : items.begin() + position, stored);
  return true;
}

// As ModifyMenu, a submenu the item no longer opens is destroyed.
bool HeadlessPlatform::modifyMenuItem(MenuHandle menu, uint32_t item, uint32_t flags, const MenuItem& replacement) {
  MenuItem* entry = itemAt(menu, item, flags);
  if (!entry) return false;
  // The same submenu rules as insertion apply, checked before anything is changed.
  if ((replacement.flags & mf::kPopup) && (!isMenu(replacement.submenu) || replacement.submenu == menu)) return false;
  const MenuHandle oldSubmenu = (entry->flags & mf::kPopup) ? entry->submenu : 0;
  *entry = replacement;
  entry->flags &= ~mf::kByPosition;
  // The old submenu survives only when the replacement opens the very same submenu.
  if (oldSubmenu && !((replacement.flags & mf::kPopup) && replacement.submenu == oldSubmenu)) destroyMenu(oldSubmenu);
  return true;
}

bool HeadlessPlatform::removeMenuItem(MenuHandle menu, uint32_t item, uint32_t flags) {
  const ItemPosition position = locate(menu, item, flags);
  if (!position.menu) return false;
  auto& items = const_cast<MenuState*>(position.menu)->items;
  // Removal leaves any submenu alive; the item may sit in a nested menu found by command.
  items.erase(items.begin() + static_cast<ptrdiff_t>(position.index));
  return true;
}

bool HeadlessPlatform::deleteMenuItem(MenuHandle menu, uint32_t item, uint32_t flags) {
  const MenuItem* entry = itemAt(menu, item, flags);
  if (!entry) return false;
  // The submenu is read before removal, because the erase invalidates entry.
  const MenuHandle submenu = (entry->flags & mf::kPopup) ? entry->submenu : 0;
  removeMenuItem(menu, item, flags);
  if (submenu) destroyMenu(submenu);
  return true;
}

int HeadlessPlatform::menuItemCount(MenuHandle menu) const {
  const auto found = menus_.find(menu);
  // -1 tells an unknown menu apart from an empty one.
  return found == menus_.end() ? -1 : static_cast<int>(found->second.items.size());
}

std::optional<MenuItem> HeadlessPlatform::menuItem(MenuHandle menu, uint32_t item, uint32_t flags) const {
  const ItemPosition position = locate(menu, item, flags);
  if (!position.menu) return std::nullopt;
  return position.menu->items[position.index];
}

int HeadlessPlatform::checkMenuItem(MenuHandle menu, uint32_t item, uint32_t flags) {
  MenuItem* entry = itemAt(menu, item, flags);
  if (!entry) return -1;
  // The answer is the old checked bit, 0 or mf::kChecked, or -1 when no item matches; only the
  // checked bit of flags is applied.
  const int previous = static_cast<int>(entry->flags & mf::kChecked);
  entry->flags = (entry->flags & ~mf::kChecked) | (flags & mf::kChecked);
  return previous;
}

int HeadlessPlatform::enableMenuItem(MenuHandle menu, uint32_t item, uint32_t flags) {
  MenuItem* entry = itemAt(menu, item, flags);
  if (!entry) return -1;
  const int previous = static_cast<int>(entry->flags & kStateFlags);
  entry->flags = (entry->flags & ~kStateFlags) | (flags & kStateFlags);
  return previous;
}

std::vector<ShownMenuItem> HeadlessPlatform::snapshot(MenuHandle menu) const {
  std::vector<ShownMenuItem> shown;
  const auto found = menus_.find(menu);
  if (found == menus_.end()) return shown;
  for (const MenuItem& item : found->second.items) {
    // A deep copy, with each submenu's items nested under its opener.
    shown.push_back({item, (item.flags & mf::kPopup) ? snapshot(item.submenu) : std::vector<ShownMenuItem>{}});
  }
  return shown;
}

// The user can choose only enabled command items.
bool HeadlessPlatform::isChoosable(MenuHandle menu, uint32_t id) const {
  const auto item = menuItem(menu, id, mf::kByCommand);
  // 0 means nothing was chosen, and openers, separators, grayed or disabled items are refused.
  return id != 0 && item && isCommand(*item) && !(item->flags & kStateFlags);
}

WindowHandle HeadlessPlatform::systemMenuOwner(MenuHandle menu) const {
  for (const auto& window : windows_) {
    if (!window->destroyed && window->systemMenu == menu) return window->handle;
  }
  return 0;
}

void HeadlessPlatform::chooseMenuItems(std::initializer_list<uint32_t> ids) {
  // Answers queue up and are used in order, one for each tracked popup.
  menuChoices_.insert(menuChoices_.end(), ids.begin(), ids.end());
}

uint32_t HeadlessPlatform::chooseMenuItem(const std::vector<ShownMenuItem>&, Point) {
  // The items and point are ignored; an empty queue answers 0, as if the menu were dismissed.
  if (menuChoices_.empty()) return 0;
  const uint32_t chosen = menuChoices_.front();
  menuChoices_.pop_front();
  return chosen;
}

// The owner may set its items' states before they show; here every popup
// shows at once.
void HeadlessPlatform::announcePopups(MenuHandle menu, WindowHandle owner) {
  // Submenu handles are collected first because the owner's handler may change the items.
  sendMessage(owner, wm::kInitMenuPopup, menu, 0);
  const auto found = menus_.find(menu);
  if (found == menus_.end()) return;
  std::vector<MenuHandle> submenus;
  for (const MenuItem& item : found->second.items) {
    if (item.flags & mf::kPopup) submenus.push_back(item.submenu);
  }
  for (MenuHandle submenu : submenus) announcePopups(submenu, owner);
}

uint32_t HeadlessPlatform::trackPopupMenu(MenuHandle menu, uint32_t flags, Point screen, WindowHandle owner) {
  if (!isMenu(menu) || !isWindow(owner)) return 0;
  const WindowHandle systemOwner = systemMenuOwner(menu);
  // The standard items' states are refreshed before the owner's announcement, so the owner may
  // still change them.
  if (systemOwner) refreshSystemMenu(*find(systemOwner));
  announcePopups(menu, owner);
  // The snapshot is taken after the announcements, so it shows the states the owner set.
  std::vector<ShownMenuItem> items = snapshot(menu);
  uint32_t chosen = chooseMenuItem(items, screen);
  if (!isChoosable(menu, chosen)) chosen = 0;
  menusShown_.push_back({menu, owner, screen, chosen, std::move(items)});
  if (flags & tpm::kReturnCmd) return chosen;
  // A choice from the owner's own system menu is posted as a system command with the point; any
  // other choice becomes a command. Without return-command mode the answer is 1 even when nothing
  // was chosen.
  if (chosen && systemOwner == owner) {
    postMessage(owner, wm::kSysCommand, chosen, makeLParam(screen.x, screen.y));
  } else if (chosen) {
    postMessage(owner, wm::kCommand, chosen, 0);
  }
  return 1;
}

}  // namespace plumet::platform
