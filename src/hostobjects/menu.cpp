// Menu: native menus that scripts build, load from the project's menu
// resources, show as context menus or as the main window's menu bar. Items
// are named: each name gets a command identifier from the engine's command
// table, and onCommand and onUpdateItem hear names, not numbers.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/text.h"
#include "hostobjects/host_context.h"
#include "hostobjects/host_object.h"
#include "package/menu_resource.h"
#include "package/stream.h"
#include "script/runtime/conversions.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

namespace mf = platform::mf;
namespace stored_menu = package::stored_menu;
using platform::MenuHandle;
using script::NativeCall;
using script::Tag;
using script::Value;

// ---- the command table

constexpr uint32_t kFirstHashed = 47000;
constexpr uint32_t kHashSpread = 191;
// Identifiers from 47000 to 53999 are tried first, starting at the name's hash modulo 191 and
// stepping by 191; 54000 to 56999 are then scanned one by one.
constexpr uint32_t kLastHashed = 53999;
constexpr uint32_t kFirstSpare = 54000;
constexpr uint32_t kLastSpare = 56999;
// Icon size in pixels, passed to loadIconFile for item icons.
constexpr int kItemIconSize = 16;
constexpr int kMaxMenuDepth = package::stored_menu::kMaxDepth;

// A new identifier for the name, with the item's icon file if any; 0 when
// none is free.
uint32_t addCommand(HostContext& host, const std::string& name, const std::filesystem::path& icon) {
  const MenuCommands& commands = host.menuCommands();
  uint32_t hash = 0;
  // E.g. the one-character name "A" (65) hashes to 65, so 47065 is tried first, then 47256, 47447
  // and on while taken. Duplicate names get separate identifiers.
  for (unsigned char c : name) hash = (hash >> 7) ^ (hash >> 16) ^ c ^ (hash << 5);
  uint32_t id = kFirstHashed + hash % kHashSpread;
  while (commands.contains(id) && id <= kLastHashed) id += kHashSpread;
  if (id > kLastHashed) {
    for (id = kFirstSpare; id <= kLastSpare && commands.contains(id); ++id) {
    }
    if (id > kLastSpare) return 0;
  }
  // The icon is loaded once, when the command is added, and kept in its MenuCommand.
  const platform::IconHandle image = icon.empty() ? 0 : host.platform().loadIconFile(icon.string(), kItemIconSize);
  host.menuCommands().emplace(id, MenuCommand{name, image});
  return id;
}

// An item for a command of the table, which shows the command's icon.
platform::MenuItem commandItem(HostContext& host, uint32_t flags, uint32_t id, std::string caption) {
  // An id not in the table, such as a separator's 0, gets no icon.
  const auto command = host.menuCommands().find(id);
  const platform::IconHandle icon = command == host.menuCommands().end() ? 0 : command->second.icon;
  return {flags, id, 0, std::move(caption), icon};
}

// The identifiers of the menu's items and its submenus' leave the table.
void forgetCommands(HostContext& host, MenuHandle menu, int depth = 0) {
  platform::Platform& platform = host.platform();
  // Recursion stops past kMaxMenuDepth, the same depth MenuReader accepts. Separators have no
  // table entry and are skipped.
  if (depth > kMaxMenuDepth) return;
  for (int i = 0; i < platform.menuItemCount(menu); ++i) {
    const auto item = platform.menuItem(menu, static_cast<uint32_t>(i), mf::kByPosition);
    if (!item) continue;
    if (item->flags & mf::kPopup) {
      forgetCommands(host, item->submenu, depth + 1);
    } else if (!(item->flags & mf::kSeparator)) {
      host.menuCommands().erase(item->id);
    }
  }
}

// One script Menu's native menu and its accelerator table. Only a menu that is not borrowed is
// destroyed here, and its commands are erased from the table with it.
struct MenuData {
  HostContext* hostContext;
  MenuHandle menu = 0;
  // A submenu handed out by getSubMenu, or one put into another menu: its
  // parent destroys it.
  bool borrowed = false;
  // The handle addAccelerators returned; 0 when none is installed.
  uintptr_t accelerators = 0;

  MenuData(HostContext* host, MenuHandle handle, bool isBorrowed)
      : hostContext(host), menu(handle), borrowed(isBorrowed) {}
  ~MenuData() {
    // The accelerators are removed first, then the menu.
    dropAccelerators();
    release();
  }
  MenuData(const MenuData&) = delete;
  MenuData& operator=(const MenuData&) = delete;

  HostContext& host() const { return *hostContext; }
  void dropAccelerators() {
    if (accelerators) host().removeAccelerators(accelerators);
    accelerators = 0;
  }
  // The menu goes, with its identifiers, and off the main window first.
  void release() {
    if (!menu || borrowed) return;
    platform::Platform& platform = host().platform();
    forgetCommands(host(), menu);
    const platform::WindowHandle main = host().mainWindow();
    // The main window is never left showing a menu that is about to be destroyed.
    if (main && platform.windowMenu(main) == menu) platform.setWindowMenu(main, 0);
    platform.destroyMenu(menu);
    menu = 0;
  }
  void replace(MenuHandle created) {
    // A borrowed old menu is left to its parent; the new one is owned by this object.
    release();
    menu = created;
    borrowed = false;
  }
};

// Declared ahead because itemFrom checks arguments against the class before kMenu is defined.
const script::NativeClass& menuClass();

MenuData& dataOf(NativeCall& call) {
  return call.instance<MenuData>();
}

HostContext* hostOf(NativeCall& call) {
  // The class data is the HostContext pointer registerMenu stored.
  return call.classData<HostContext*>();
}

Value newMenuValue(NativeCall& call, MenuHandle menu, bool borrowed) {
  Value value;
  // Every call makes a new script instance, so two getSubMenu calls for one submenu give two
  // borrowed wrappers.
  script::makeInstance(call.engine, call.cls, script::owned(std::make_unique<MenuData>(hostOf(call), menu, borrowed)),
                       value);
  return value;
}

// ---- the project's menu resources

// Reads a stored menu into menus made on the platform; any damage fails
// the whole load.
class MenuReader {
 public:
  // Read order: three 32-bit words and three strings that are skipped, then an item list. A list
  // is a count followed by that many items; an item is flags, two skipped words, then name,
  // caption and icon strings, and a submenu item is followed by its own list.
  MenuReader(std::span<const uint8_t> bytes, HostContext& host)
      : stream_(bytes),
        in_(stream_),
        host_(host),
        platform_(host.platform()),
        folder_(host.executable().parent_path()) {}

  bool read(MenuHandle bar) {
    // The header's words and strings are read only to get past them.
    for (int i = 0; i < 3; ++i) in_.u32();
    for (int i = 0; i < 3; ++i) text();
    return readItems(bar, 0) && in_.ok();
  }

 private:
  std::string text() {
    const auto units = in_.utf16String();
    // A missing string becomes empty text.
    return units ? text::utf16ToAnsi(*units) : std::string();
  }

  bool readItems(MenuHandle menu, int depth) {
    const uint32_t count = in_.u32();
    // The count is read before the depth check; a list deeper than kMaxMenuDepth fails the whole
    // load.
    if (!in_.ok() || depth > kMaxMenuDepth) return false;
    // The loop stops as soon as the stream goes bad.
    for (uint32_t i = 0; i < count && in_.ok(); ++i) {
      if (!readItem(menu, depth)) return false;
    }
    return in_.ok();
  }

  bool readItem(MenuHandle menu, int depth) {
    const uint32_t flags = in_.u32();
    in_.u32();
    in_.u32();
    const std::string name = text();
    const std::string caption = text();
    const std::string icon = text();
    if (!in_.ok()) return false;
    if (flags & stored_menu::kSubmenu) {
      // The submenu is inserted before its items are read, so it already hangs in `menu` while
      // they are added.
      const MenuHandle submenu = platform_.createPopupMenu();
      platform_.insertMenuItem(menu, -1, {mf::kPopup, 0, submenu, caption});
      return readItems(submenu, depth + 1);
    }
    // Stored flags are translated bit by bit to platform flags; any other stored bits are ignored.
    uint32_t menuFlags = mf::kString;
    if (flags & stored_menu::kSeparator) menuFlags |= mf::kSeparator;
    if (flags & stored_menu::kDisabled) menuFlags |= mf::kDisabled;
    if (flags & stored_menu::kChecked) menuFlags |= mf::kChecked;
    if (flags & stored_menu::kGrayed) menuFlags |= mf::kGrayed;
    if (flags & stored_menu::kDefault) menuFlags |= mf::kDefault;
    uint32_t id = 0;
    if (!(flags & stored_menu::kSeparator)) {
      // Icon names are resolved against the executable's folder.
      id = addCommand(host_, name, icon.empty() ? std::filesystem::path() : folder_ / icon);
      // No identifier is free: the item is not made.
      if (id == 0) return true;
    }
    return platform_.insertMenuItem(menu, -1, commandItem(host_, menuFlags, id, caption));
  }

  package::MemoryStream stream_;
  package::StreamReader in_;
  HostContext& host_;
  platform::Platform& platform_;
  std::filesystem::path folder_;
};

// ---- methods

void construct(NativeCall& call) {
  call.result = newMenuValue(call, 0, false);
}

void load(NativeCall& call) {
  const auto name = stringArgument(call, 1);
  MenuData& data = dataOf(call);
  // The answer stays false unless the whole resource reads.
  call.result = Value::boolean(false);
  if (!name) return;
  const auto resource = data.host().menuResource(*name);
  if (!resource) return;
  platform::Platform& platform = data.host().platform();
  const MenuHandle bar = platform.createMenu();
  // A failed read erases the commands the partial menu added and destroys it, leaving the object's
  // current menu untouched; only a complete read replaces it.
  if (!MenuReader(*resource, data.host()).read(bar)) {
    forgetCommands(data.host(), bar);
    platform.destroyMenu(bar);
    return;
  }
  data.replace(bar);
  call.result = Value::boolean(true);
}

void createMenu(NativeCall& call) {
  // The new empty menu replaces, and so releases, any menu the object held.
  dataOf(call).replace(dataOf(call).host().platform().createMenu());
  call.result = Value::boolean(true);
}

void createPopupMenu(NativeCall& call) {
  dataOf(call).replace(dataOf(call).host().platform().createPopupMenu());
  call.result = Value::boolean(true);
}

// What appendItem and insertItem put in, from their arguments after the
// position: a named command, another menu as a popup, or a separator.
std::optional<platform::MenuItem> itemFrom(NativeCall& call, int64_t first) {
  // Arguments from `first` are target, caption and icon. A String target with a caption makes a
  // command item named by the target; a Menu target with a caption becomes a popup; anything else,
  // a missing caption included, makes a separator.
  MenuData& data = dataOf(call);
  const Value* target = call.args.at(first);
  const auto caption = stringArgument(call, first + 1);
  if (target && target->is(Tag::String) && caption) {
    const auto icon = stringArgument(call, first + 2);
    const std::filesystem::path iconPath =
        icon && !icon->empty() ? data.host().executable().parent_path() / *icon : std::filesystem::path();
    const uint32_t id = addCommand(data.host(), script::ansiFromString(*target->string), iconPath);
    // No identifier is free: nothing is inserted and the call answers false.
    if (id == 0) return std::nullopt;
    return commandItem(data.host(), mf::kString, id, *caption);
  }
  MenuData* submenu = target ? script::instanceOf<MenuData>(*target, menuClass()) : nullptr;
  if (submenu && caption) {
    // A Menu with no native menu, or this menu itself, can't be nested; the latter would place a
    // menu inside itself.
    if (!submenu->menu || submenu == &data) return std::nullopt;
    // The parent destroys it from now on.
    submenu->borrowed = true;
    return platform::MenuItem{mf::kPopup, 0, submenu->menu, *caption};
  }
  return platform::MenuItem{mf::kSeparator, 0, 0, ""};
}

void appendItem(NativeCall& call) {
  MenuData& data = dataOf(call);
  // An object with no menu yet answers false without reading its arguments.
  const auto item = data.menu ? itemFrom(call, 1) : std::nullopt;
  call.result = Value::boolean(item && data.host().platform().insertMenuItem(data.menu, -1, *item));
}

void insertItem(NativeCall& call) {
  MenuData& data = dataOf(call);
  const auto position = call.args.integer(1);
  // The position must be an Integer from 0 to INT32_MAX; anything else answers false.
  const bool placed = data.menu && position && *position >= 0 && *position <= INT32_MAX;
  const auto item = placed ? itemFrom(call, 2) : std::nullopt;
  call.result =
      Value::boolean(item && data.host().platform().insertMenuItem(data.menu, static_cast<int>(*position), *item));
}

// A submenu taken out is kept, not destroyed.
void removeItem(NativeCall& call) {
  MenuData& data = dataOf(call);
  const auto position = call.args.integer(1);
  // Positions outside 0 to UINT32_MAX answer false. The removed item's command stays in the table.
  call.result = Value::boolean(
      data.menu && position && *position >= 0 && *position <= UINT32_MAX &&
      data.host().platform().removeMenuItem(data.menu, static_cast<uint32_t>(*position), mf::kByPosition));
}

void getSubMenu(NativeCall& call) {
  MenuData& data = dataOf(call);
  const auto position = call.args.integer(1);
  call.result = Value::null();
  if (!data.menu || !position || *position < 0 || *position > UINT32_MAX) return;
  const auto item = data.host().platform().menuItem(data.menu, static_cast<uint32_t>(*position), mf::kByPosition);
  // The wrapper is borrowed, so releasing it never destroys the submenu its parent still owns. Bad
  // positions and non-popup items give null.
  if (item && (item->flags & mf::kPopup)) call.result = newMenuValue(call, item->submenu, true);
}

void setMenu(NativeCall& call) {
  MenuData& data = dataOf(call);
  const platform::WindowHandle main = data.host().mainWindow();
  // The window lays its client area out again as it shrinks.
  call.result = Value::boolean(data.menu && main && data.host().platform().setWindowMenu(main, data.menu));
}

// The chosen item's name, or null.
void show(NativeCall& call) {
  MenuData& data = dataOf(call);
  platform::Platform& platform = data.host().platform();
  call.result = Value::null();
  const platform::WindowHandle main = data.host().mainWindow();
  if (!data.menu || !main) return;
  platform::Point at = platform.cursorPos();
  // Coordinates default to the cursor; each given one is clamped to int32, e.g. x = 5000000000
  // becomes 2147483647.
  if (const auto x = call.args.integer(1)) at.x = static_cast<int>(std::clamp<int64_t>(*x, INT32_MIN, INT32_MAX));
  if (const auto y = call.args.integer(2)) at.y = static_cast<int>(std::clamp<int64_t>(*y, INT32_MIN, INT32_MAX));
  // onUpdateItem runs while the menu shows and may change the table: the
  // name is looked up after.
  HostContext& host = data.host();
  // The chosen identifier comes back from the call; 0 means nothing was chosen.
  const uint32_t chosen =
      platform.trackPopupMenu(data.menu, platform::tpm::kRightButton | platform::tpm::kReturnCmd, at, main);
  const MenuCommands& commands = host.menuCommands();
  if (const auto found = commands.find(chosen); chosen != 0 && found != commands.end()) {
    call.result = script::stringFromAnsi(call.engine, found->second.name);
  }
}

// ---- accelerators: "Open\tCtrl+O" gives Ctrl+O for the item

std::optional<uint32_t> acceleratorKey(std::string token) {
  // Names are matched in lower case: end, home, ins, f1 to f12, and "num 0" to "num 9" for the
  // numeric pad; any other token gives its first character upper-cased, so "o" gives 'O', "Esc"
  // gives 'E', and "f13" gives 'F'.
  std::transform(token.begin(), token.end(), token.begin(), [](unsigned char c) { return std::tolower(c); });
  if (token == "end") return platform::vk::kEnd;
  if (token == "home") return platform::vk::kHome;
  if (token == "ins") return platform::vk::kInsert;
  if (token.size() >= 2 && token.size() <= 3 && token[0] == 'f' && std::isdigit(static_cast<unsigned char>(token[1]))) {
    // Only reached with one or two characters after 'f', the first a digit, so stoi always parses;
    // e.g. "f1x" stops at x and gives 1.
    const int number = std::stoi(token.substr(1));
    if (number >= 1 && number <= 12) return platform::vk::kF1 + static_cast<uint32_t>(number - 1);
  }
  if (token.size() == 5 && token.starts_with("num ") && std::isdigit(static_cast<unsigned char>(token[4]))) {
    return platform::vk::kNumpad0 + static_cast<uint32_t>(token[4] - '0');
  }
  if (token.empty()) return std::nullopt;
  return static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(token[0])));
}

std::optional<Accelerator> acceleratorOf(const platform::MenuItem& item) {
  // Only the text after the first tab counts.
  const size_t tab = item.text.find('\t');
  if (tab == std::string::npos) return std::nullopt;
  Accelerator accelerator{0, 0, item.id};
  std::string description = item.text.substr(tab + 1);
  size_t start = 0;
  // The text is split at each '+' and tokens trimmed of spaces: Shift adds 1, Ctrl 2, Alt 4, and
  // any other token sets the key, the last one winning. E.g. "Ctrl+Shift+O" gives modifiers 3 and
  // key 'O'. A trailing '+' gives an empty last token, which sets nothing.
  while (start <= description.size()) {
    const size_t plus = std::min(description.find('+', start), description.size());
    std::string token = description.substr(start, plus - start);
    token.erase(0, token.find_first_not_of(' '));
    // An all-space token is emptied by the first erase, and this erase then removes nothing.
    token.erase(token.find_last_not_of(' ') + 1);
    if (text::equalsIgnoringCase(token, "shift")) {
      accelerator.modifiers |= 1;
    } else if (text::equalsIgnoringCase(token, "ctrl")) {
      accelerator.modifiers |= 2;
    } else if (text::equalsIgnoringCase(token, "alt")) {
      accelerator.modifiers |= 4;
    } else if (const auto key = acceleratorKey(token)) {
      accelerator.virtualKey = *key;
    }
    start = plus + 1;
  }
  // Without a key there is no accelerator, even if modifiers were named.
  if (accelerator.virtualKey == 0) return std::nullopt;
  return accelerator;
}

// Walks the same depth limit as forgetCommands; each command item whose text holds a tab and a key
// adds one entry.
void collectAccelerators(platform::Platform& platform, MenuHandle menu, std::vector<Accelerator>& table, int depth) {
  if (depth > kMaxMenuDepth) return;
  for (int i = 0; i < platform.menuItemCount(menu); ++i) {
    const auto item = platform.menuItem(menu, static_cast<uint32_t>(i), mf::kByPosition);
    if (!item || (item->flags & mf::kSeparator)) continue;
    if (item->flags & mf::kPopup) {
      collectAccelerators(platform, item->submenu, table, depth + 1);
    } else if (const auto accelerator = acceleratorOf(*item)) {
      table.push_back(*accelerator);
    }
  }
}

void getUndefined(NativeCall& call) {
  call.result = Value::undefined();
}

void setEnableAccel(NativeCall& call) {
  MenuData& data = dataOf(call);
  const Value* value = call.args.at(1);
  // Any write first drops the installed table; a true value then rebuilds it from the menu's
  // current items, so items changed later count only after the next true write.
  data.dropAccelerators();
  if (!data.menu || value == nullptr || !script::toBoolean(*value)) return;
  std::vector<Accelerator> table;
  collectAccelerators(data.host().platform(), data.menu, table, 0);
  data.accelerators = data.host().addAccelerators(std::move(table));
}

// ---- the class's two handlers, kept in globals of their own

constexpr std::string_view kOnCommandGlobal = "$_PLUMET_MENU_ONCOMMAND_";
constexpr std::string_view kOnUpdateItemGlobal = "$_PLUMET_MENU_ONUPDATEITEM_";

template <const std::string_view& Global>
void getHandler(NativeCall& call) {
  const Value& handler = call.engine.global(call.engine.intern(Global));
  // Anything other than a function reads as undefined.
  call.result = handler.is(Tag::Function) ? handler : Value::undefined();
}

template <const std::string_view& Global>
void setHandler(NativeCall& call) {
  const Value* value = call.args.at(1);
  // Non-functions are ignored, so this setter never clears a handler once set.
  if (value && value->is(Tag::Function)) call.engine.global(call.engine.intern(Global)) = *value;
}

constexpr script::MethodEntry kMethods[] = {
    {"load", load},
    {"createMenu", createMenu},
    {"createPopupMenu", createPopupMenu},
    {"appendItem", appendItem},
    {"insertItem", insertItem},
    {"removeItem", removeItem},
    {"getSubMenu", getSubMenu},
    {"setMenu", setMenu},
    {"show", show},
    {"toString", objectText},
};

// Handlers are properties of both instances and the class value.
constexpr script::PropertyEntry kHandlers[] = {
    {"onCommand", getHandler<kOnCommandGlobal>, setHandler<kOnCommandGlobal>},
    {"onUpdateItem", getHandler<kOnUpdateItemGlobal>, setHandler<kOnUpdateItemGlobal>},
};
// Instances get the handlers plus enableAccel, which is write-only and reads as undefined.
constexpr auto kProperties = script::concatenated(
    std::to_array(kHandlers), std::to_array<script::PropertyEntry>({{"enableAccel", getUndefined, setEnableAccel}}));

constexpr script::NativeClass kMenu{
    .name = "Menu",
    .methods = kMethods,
    .properties = kProperties,
    .classProperties = kHandlers,
    .call = construct,
    .construct = construct,
    .otherMembers = script::OtherMembers::Undefined,
};

const script::NativeClass& menuClass() {
  return kMenu;
}

bool callHandler(script::Engine& engine, std::string_view global, std::span<const Value> argv) {
  const Value handler = engine.global(engine.intern(global));
  if (!handler.is(Tag::Function)) return false;
  // The handler runs with the global Menu value as `this`; without a function the answer is false,
  // otherwise callFunctionValue's result.
  return script::callFunctionValue(engine, engine.global(engine.intern(kMenu.name)), handler, argv);
}

// The state object's answers, applied to the item.
void applyItemState(script::Engine& engine, platform::Platform& platform, MenuHandle menu, uint32_t id,
                    const Value& state) {
  // Only members the handler set act: enable and check when not undefined, caption when a String.
  // A false enable grays the item; the caption is changed by reading the item by its id and
  // writing it back with new text.
  const auto member = [&](std::string_view name) { return script::findProperty(state.object, engine.intern(name)); };
  if (const Value* enable = member("enable"); enable && !enable->is(Tag::Undefined)) {
    platform.enableMenuItem(menu, id, script::toBoolean(*enable) ? mf::kEnabled : mf::kGrayed);
  }
  if (const Value* check = member("check"); check && !check->is(Tag::Undefined)) {
    platform.checkMenuItem(menu, id, script::toBoolean(*check) ? mf::kChecked : mf::kUnchecked);
  }
  if (const Value* caption = member("caption"); caption && caption->is(Tag::String)) {
    if (auto item = platform.menuItem(menu, id, mf::kByCommand)) {
      item->text = script::ansiFromString(*caption->string);
      platform.modifyMenuItem(menu, id, mf::kByCommand, *item);
    }
  }
}

}  // namespace

void registerMenu(script::Engine& engine, HostContext& host) {
  script::registerNativeClass(engine, kMenu, script::owned(std::make_unique<HostContext*>(&host)));
}

void announceMenuCommand(script::Engine& engine, const MenuCommands& commands, uint32_t command) {
  const auto found = commands.find(command);
  // Ids not in the table are ignored; the handler gets 1 and the item's name.
  if (found == commands.end()) return;
  const Value argv[] = {Value::fromInteger(1), script::stringFromAnsi(engine, found->second.name)};
  callHandler(engine, kOnCommandGlobal, argv);
}

void announceMenuPopup(script::Engine& engine, platform::Platform& platform, const MenuCommands& commands,
                       MenuHandle menu) {
  // Without an onUpdateItem function no state objects are built.
  if (!engine.global(engine.intern(kOnUpdateItemGlobal)).is(Tag::Function)) return;
  // Only direct items of `menu` are visited, not those of its submenus.
  for (int i = 0; i < platform.menuItemCount(menu); ++i) {
    const auto item = platform.menuItem(menu, static_cast<uint32_t>(i), mf::kByPosition);
    if (!item || (item->flags & (mf::kPopup | mf::kSeparator))) continue;
    const auto found = commands.find(item->id);
    if (found == commands.end()) continue;
    const Value state = Value::fromObject(script::newObject(engine));
    // Each item gets a fresh state object, pinned across the call and unpinned after; its answers
    // apply only when callHandler returns true.
    const uint32_t pin = script::pinValue(engine, state);
    const Value argv[] = {Value::fromInteger(2), script::stringFromAnsi(engine, found->second.name), state};
    if (callHandler(engine, kOnUpdateItemGlobal, argv)) applyItemState(engine, platform, menu, item->id, state);
    script::unpinValue(engine, pin);
  }
}

}  // namespace plumet::hostobjects
