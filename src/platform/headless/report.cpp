// The headless desktop as JSON, for `plumet --report` and tests.
#include "platform/headless/headless_platform.h"
#include "platform/headless/player_double.h"

namespace plumet::platform {

namespace {

// A rectangle as [left, top, right, bottom].
nlohmann::json rectJson(const Rect& rect) {
  return {rect.left, rect.top, rect.right, rect.bottom};
}

// null when the optional is empty, otherwise whatever convert produces.
template <typename T, typename Convert>
nlohmann::json optionalJson(const std::optional<T>& value, Convert convert) {
  return value ? convert(*value) : nlohmann::json(nullptr);
}

// show, position and size are null when the launch left them unset; position is [x, y] and size is
// [width, height].
nlohmann::json launchReport(const ProgramLaunch& launch) {
  return {{"commandLine", launch.commandLine},
          {"show", optionalJson(launch.show, [](int show) { return nlohmann::json(show); })},
          {"position", optionalJson(launch.position,
                                    [](Point at) {
                                      return nlohmann::json{at.x, at.y};
                                    })},
          {"size", optionalJson(launch.size, [](Size size) {
             return nlohmann::json{size.width, size.height};
           })}};
}

nlohmann::json shellReport(const ShellRequest& request) {
  // Indexed by the verb's underlying value, so verbs 0, 1 and 2 read open, explore and print.
  constexpr const char* kVerbs[] = {"open", "explore", "print"};
  return {{"verb", kVerbs[static_cast<size_t>(request.verb)]},
          {"file", request.file},
          {"directory", request.directory},
          {"parameters", request.parameters}};
}

nlohmann::json dialogReport(const RecordedDialog& dialog) {
  if (const auto* folder = std::get_if<FolderDialog>(&dialog)) {
    return {{"kind", "folder"}, {"title", folder->title}, {"folder", folder->folder}};
  }
  // Any dialog that is not a folder dialog is read as a file dialog.
  const auto& files = std::get<FileDialog>(dialog);
  nlohmann::json filters = nlohmann::json::array();
  for (const FileFilter& filter : files.filters)
    filters.push_back({{"name", filter.name}, {"patterns", filter.patterns}});
  // Every kind other than kSave reports "open".
  return {{"kind", files.kind == FileDialogKind::kSave ? "save" : "open"},
          {"fileName", files.fileName},
          {"defaultExtension", files.defaultExtension},
          {"multiSelect", files.multiSelect},
          {"flags", files.flags},
          {"filters", filters}};
}

// Keeps the recorded order; an empty list gives [] rather than null.
template <typename T, typename Report>
nlohmann::json listReport(const std::vector<T>& items, Report report) {
  nlohmann::json list = nlohmann::json::array();
  for (const T& item : items) list.push_back(report(item));
  return list;
}

}  // namespace

// Recurses through submenus. Popup items report id 0, grayed covers both kGrayed and kDisabled,
// and "icon" is present only when an item has one.
nlohmann::json HeadlessPlatform::menuReport(const std::vector<ShownMenuItem>& items) const {
  nlohmann::json list = nlohmann::json::array();
  for (const ShownMenuItem& shown : items) {
    const MenuItem& item = shown.item;
    nlohmann::json entry{{"text", item.text},
                         {"id", (item.flags & mf::kPopup) ? 0 : item.id},
                         {"checked", (item.flags & mf::kChecked) != 0},
                         {"grayed", (item.flags & (mf::kGrayed | mf::kDisabled)) != 0},
                         {"separator", (item.flags & mf::kSeparator) != 0},
                         {"default", (item.flags & mf::kDefault) != 0},
                         {"items", menuReport(shown.submenu)}};
    if (item.icon) entry["icon"] = imageName(item.icon);
    list.push_back(std::move(entry));
  }
  return list;
}

// A destroyed window keeps its last state, so it reports as it was just
// before its destruction.
nlohmann::json HeadlessPlatform::windowReport(const headless::WindowState& window) const {
  // The client area is relative to the window, so it is shifted by the client origin into screen
  // coordinates.
  const Point origin = clientOrigin(window);
  return {{"handle", window.handle},
          {"title", window.title},
          {"class", window.className},
          {"style", window.style},
          {"exStyle", window.exStyle},
          {"frame", rectJson(screenFrame(window))},
          {"client", rectJson(clientArea(window).offset(origin.x, origin.y))},
          {"visible", window.visible()},
          {"iconic", window.iconic()},
          {"zoomed", window.zoomed()},
          {"topMost", window.topMost()},
          {"owner", window.owner},
          {"parent", window.parent},
          {"region", window.region ? rectJson(window.region->bounds()) : nlohmann::json(nullptr)},
          {"menu", window.menu ? menuReport(snapshot(window.menu)) : nlohmann::json(nullptr)},
          {"destroyed", window.destroyed}};
}

nlohmann::json HeadlessPlatform::report(WindowHandle mainWindow) const {
  nlohmann::json windows = nlohmann::json::array();
  // One entry per window in windows_ order.
  for (const auto& window : windows_) windows.push_back(windowReport(*window));

  nlohmann::json boxes = nlohmann::json::array();
  for (const RecordedMessageBox& box : messageBoxes_) {
    boxes.push_back({{"caption", box.caption}, {"text", box.text}, {"style", box.style}});
  }
  nlohmann::json tray = nlohmann::json::array();
  for (const TrayIcon& icon : trayIcons_) {
    tray.push_back({{"id", icon.id}, {"tip", icon.tip}, {"icon", imageName(icon.icon)}});
  }
  nlohmann::json balloons = nlohmann::json::array();
  for (const TrayBalloon& balloon : trayBalloons_) {
    balloons.push_back(
        {{"title", balloon.title}, {"text", balloon.text}, {"timeout", balloon.timeout}, {"icon", balloon.icon}});
  }

  // contextMenu is null when mainWindow does not resolve or its window has no system menu.
  const headless::WindowState* main = findLive(mainWindow);
  const nlohmann::json contextMenu =
      main && main->systemMenu ? menuReport(snapshot(main->systemMenu)) : nlohmann::json(nullptr);

  nlohmann::json shown = nlohmann::json::array();
  // Each menu shown, with its anchor as [x, y], the chosen item and the items as they were shown.
  for (const ShownMenu& menu : menusShown_) {
    shown.push_back({{"owner", menu.owner},
                     {"at", {menu.at.x, menu.at.y}},
                     {"chosen", menu.chosen},
                     {"items", menuReport(menu.items)}});
  }
  nlohmann::json sheets = nlohmann::json::array();
  for (const RecordedSheet& sheet : propertySheets_) {
    nlohmann::json pages = nlohmann::json::array();
    // Only page titles as shown are reported; the closed state and the answers are left out.
    for (const SheetPage& page : sheet.shown) pages.push_back(page.title);
    sheets.push_back({{"title", sheet.title}, {"pages", pages}, {"confirmed", sheet.confirmed}});
  }
  nlohmann::json player = playerReport();
  return {{"windows", windows},
          {"player", player},
          {"messageBoxes", boxes},
          {"trayIcons", tray},
          {"trayBalloons", balloons},
          {"contextMenu", contextMenu},
          {"menusShown", shown},
          {"propertySheets", sheets},
          {"programsRun", listReport(programsRun_, launchReport)},
          {"shellRequests", listReport(shellRequests_, shellReport)},
          {"dialogs", listReport(dialogs_, dialogReport)}};
}

nlohmann::json HeadlessPlatform::playerReport() const {
  // When no player is held, the saved lastPlayerReport_ answers instead.
  return player_ ? player_->report() : lastPlayerReport_;
}

}  // namespace plumet::platform
