/*
 * Tests the headless platform's services outside window management: message boxes, tray icons,
 * speaker mute, icon and cursor files, opening documents, the player control and the JSON report.
 * Each service records what it was asked for in lists the tests read back, such as messageBoxes,
 * trayIcons and openedDocuments. report gathers these records, together with every window, into
 * one JSON object. The user's answers are scripted beforehand, as with answerMessageBoxes. Options
 * given to the HeadlessPlatform constructor turn off the mixer or the player.
 */
#include <gtest/gtest.h>

#include "platform/headless/headless_platform.h"
#include "platform/headless/player_double.h"
#include "tests/platform/headless_fixture.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"

namespace plumet::platform::testing {
namespace {

TEST_F(HeadlessTest, MessageBoxesAnswerFromTheQueueThenWithTheFirstButton) {
  // The two queued answers go to the first two boxes whatever their buttons. Every later box
  // answers with the first button its style offers, so YesNoCancel gives Yes and AbortRetryIgnore
  // gives Abort.
  desktop.answerMessageBoxes({kIdNo, kIdCancel});
  const struct {
    unsigned style;
    int answer;
  } cases[] = {
      {kMbYesNo, kIdNo},
      {kMbOkCancel | kMbIconQuestion, kIdCancel},
      {kMbOk | kMbIconError, kIdOk},
      {kMbOkCancel, kIdOk},
      {kMbAbortRetryIgnore, kIdAbort},
      {kMbYesNoCancel, kIdYes},
      {kMbYesNo | kMbIconWarning, kIdYes},
      {kMbRetryCancel, kIdRetry},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop.messageBox("text", "caption", c.style), c.answer) << c.style;
  // Every box is recorded with its style and caption, including those answered from the queue.
  ASSERT_EQ(desktop.messageBoxes().size(), std::size(cases));
  EXPECT_EQ(desktop.messageBoxes()[1].style, kMbOkCancel | kMbIconQuestion);
  EXPECT_EQ(desktop.messageBoxes()[1].caption, "caption");
}

TEST_F(HeadlessTest, TrayIconsAreKeyedByWindowAndId) {
  const WindowHandle window = create(ws::kPopup, {0, 0, 10, 10});
  // Icons are keyed by window and id: a second add of id 1 on the same window fails, as does an
  // add for a handle that is not a window.
  EXPECT_TRUE(desktop.addTrayIcon({window, 1, wm::kApp + 0x7D3, 0, "first"}));
  EXPECT_FALSE(desktop.addTrayIcon({window, 1, 0, 0, "again"}));
  EXPECT_FALSE(desktop.addTrayIcon({0x12345678, 2, 0, 0, "no window"}));
  // Modify succeeds only for an existing key, and the single remaining entry holds the changed
  // tip.
  EXPECT_TRUE(desktop.modifyTrayIcon({window, 1, 0, 0, "changed"}));
  EXPECT_FALSE(desktop.modifyTrayIcon({window, 2, 0, 0, "unknown"}));
  ASSERT_EQ(desktop.trayIcons().size(), 1u);
  EXPECT_EQ(desktop.trayIcons()[0].tip, "changed");
  EXPECT_FALSE(desktop.removeTrayIcon(window, 2));
  EXPECT_TRUE(desktop.removeTrayIcon(window, 1));
  EXPECT_TRUE(desktop.trayIcons().empty());
}

TEST_F(HeadlessTest, SpeakerMuteAndDocumentsAndIconFiles) {
  EXPECT_EQ(desktop.speakerMuted(), false);
  EXPECT_TRUE(desktop.setSpeakerMuted(true));
  EXPECT_EQ(desktop.speakerMuted(), true);
  // A platform built without a mixer reports the mute state as unknown and refuses to change it.
  HeadlessPlatform noMixer{{.quiet = true, .hasMixer = false}};
  EXPECT_EQ(noMixer.speakerMuted(), std::nullopt);
  EXPECT_FALSE(noMixer.setSpeakerMuted(true));

  test::TempDir temp;
  const auto write = [&](const char* name, std::string_view bytes) {
    test::writeFile(temp.path() / name, bytes);
    return (temp.path() / name).string();
  };
  // The length is given explicitly because the bytes contain zeros that would end a C string
  // early.
  const std::string ico = write("a.ico", std::string_view("\0\0\1\0rest", 8));
  const std::string png = write("a.png", "\x89PNG\r\n\x1a\nrest");
  const std::string text = write("a.txt", "hello");
  // Only the first two files load as icons; the text file and a missing file both give 0, while
  // loadCursorFile accepts the text file.
  EXPECT_NE(desktop.loadIconFile(ico, 16), 0u);
  EXPECT_NE(desktop.loadIconFile(png, 32), 0u);
  EXPECT_EQ(desktop.loadIconFile(text, 16), 0u);
  EXPECT_EQ(desktop.loadIconFile((temp.path() / "missing.ico").string(), 16), 0u);
  EXPECT_NE(desktop.loadCursorFile(text), 0u);

  // Only existing files are opened, and openedDocuments lists each successful request.
  EXPECT_TRUE(desktop.openDocument(text));
  EXPECT_FALSE(desktop.openDocument((temp.path() / "missing.txt").string()));
  EXPECT_EQ(desktop.openedDocuments(), (std::vector<std::string>{text}));
  // The existing temporary directory counts as a player installation and a missing one does not;
  // no installed player is reported.
  EXPECT_TRUE(desktop.isPlayerInstallation(temp.path()));
  EXPECT_FALSE(desktop.isPlayerInstallation(temp.path() / "missing"));
  EXPECT_EQ(desktop.installedPlayer(), std::filesystem::path());
}

TEST_F(HeadlessTest, PlayerWindowFillsTheParentsClientArea) {
  // A 408 by 328 overlapped frame has insets 4, 24, 4, 4. Its client area is therefore 400 by 300,
  // and the player child fills exactly {4, 24, 404, 324}.
  const WindowHandle frame = create(ws::kOverlappedWindow | ws::kVisible, {0, 0, 408, 328});
  const std::unique_ptr<PlayerControl> player = desktop.createPlayer(frame, 59648, {});
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(desktop.player(), player.get());
  const auto children = desktop.childWindows(frame);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(player->window(), children[0]);
  // The child window's id is the one passed to createPlayer.
  EXPECT_EQ(desktop.childId(children[0]), 59648u);
  EXPECT_EQ(desktop.style(children[0]), ws::kChild | ws::kVisible);
  EXPECT_EQ(desktop.windowRect(children[0]), (Rect{4, 24, 404, 324}));
}

TEST_F(HeadlessTest, WithoutAPlayerNoneIsCreated) {
  // With playerAvailable false, createPlayer returns null even for a valid frame window.
  HeadlessPlatform bare{{.quiet = true, .playerAvailable = false}};
  bare.registerWindowClass({"Frame", nullptr, 0, 0});
  WindowCreation creation;
  creation.className = "Frame";
  creation.style = ws::kOverlappedWindow;
  const WindowHandle frame = bare.createWindow(creation);
  EXPECT_EQ(bare.createPlayer(frame, 1113, {}), nullptr);
}

TEST_F(HeadlessTest, ReportKeepsThePlayerAsItWasLast) {
  const WindowHandle frame = create(ws::kOverlappedWindow | ws::kVisible, {0, 0, 408, 328});
  std::unique_ptr<PlayerControl> player = desktop.createPlayer(frame, 1113, {});
  player->setLoop(false);
  // Destroying the control clears desktop.player(), but the report still lists the operations it
  // received.
  player.reset();
  EXPECT_EQ(desktop.player(), nullptr);
  EXPECT_EQ(desktop.report(frame)["player"]["operations"], nlohmann::json({"put_Loop(false)"}));
}

TEST_F(HeadlessTest, ReportDescribesEveryWindowAndWhatTheUserSaw) {
  // The report covers windows in creation order, the destroyed one included, plus the system menu
  // of the window passed to report.
  const WindowHandle main = create(ws::kOverlappedWindow | ws::kVisible, {10, 20, 310, 220});
  desktop.setWindowText(main, "Movie");
  const WindowHandle child = create(ws::kChild | ws::kVisible, {0, 0, 50, 40}, 0, main);
  const WindowHandle gone = create(ws::kPopup | ws::kVisible, {0, 0, 30, 30}, ws_ex::kTopMost);
  // A destroyed window keeps its last state in the report: still visible and topmost. Its region
  // is reduced to {1, 2, 20, 12}, the bounding box of the two rectangles.
  desktop.setWindowRegion(gone, Region{{{1, 2, 5, 6}, {10, 10, 20, 12}}}, false);
  desktop.destroyWindow(gone);
  desktop.messageBox("Hello", "Movie", kMbIconInformation);
  desktop.addTrayIcon({main, 3, 0, 0, "tip"});
  // No choice is scripted, so this menu is dismissed and recorded with chosen 0.
  desktop.trackPopupMenu(desktop.systemMenu(main, false), 0, {5, 6}, main);
  ProgramLaunch launch;
  launch.commandLine = "true";
  launch.show = sw::kShow;
  launch.position = Point{4, 5};
  desktop.runProgram(launch);
  ShellRequest print;
  print.verb = ShellVerb::kPrint;
  print.file = "a.txt";
  print.directory = "/docs";
  desktop.shellExecute(print);
  desktop.chooseFolder({.owner = main, .title = "Where", .folder = "/home"});
  FileDialog save;
  save.kind = FileDialogKind::kSave;
  save.filters = {{"Text", {"*.txt"}}};
  save.fileName = "b.txt";
  desktop.chooseFiles(save);

  const nlohmann::json report = desktop.report(main);
  ASSERT_EQ(report["windows"].size(), 3u);
  const nlohmann::json& first = report["windows"][0];
  EXPECT_EQ(first["handle"], main);
  EXPECT_EQ(first["title"], "Movie");
  EXPECT_EQ(first["class"], "Recorder");
  EXPECT_EQ(first["style"], ws::kOverlappedWindow | ws::kVisible);
  EXPECT_EQ(first["frame"], nlohmann::json({10, 20, 310, 220}));
  // Frame {10, 20, 310, 220} inset by 4, 24, 4, 4 gives the client {14, 44, 306, 216} in screen
  // coordinates.
  EXPECT_EQ(first["client"], nlohmann::json({14, 44, 306, 216}));
  EXPECT_EQ(first["visible"], true);
  EXPECT_EQ(first["region"], nullptr);
  EXPECT_EQ(first["destroyed"], false);
  EXPECT_EQ(report["windows"][1]["parent"], main);
  // The child's {0, 0, 50, 40} is offset by main's client origin 14, 44.
  EXPECT_EQ(report["windows"][1]["frame"], nlohmann::json({14, 44, 64, 84}));
  EXPECT_NE(child, 0u);
  const nlohmann::json& last = report["windows"][2];
  EXPECT_EQ(last["destroyed"], true);
  EXPECT_EQ(last["visible"], true);
  EXPECT_EQ(last["topMost"], true);
  EXPECT_EQ(last["region"], nlohmann::json({1, 2, 20, 12}));

  // Styles and show commands appear as raw numbers, not names.
  EXPECT_EQ(report["messageBoxes"], nlohmann::json::parse(R"([{"caption":"Movie","text":"Hello","style":64}])"));
  EXPECT_EQ(report["trayIcons"], nlohmann::json::parse(R"([{"id":3,"tip":"tip","icon":""}])"));
  // contextMenu is the system menu of the window given to report, with its seven standard items.
  ASSERT_EQ(report["contextMenu"].size(), 7u);
  EXPECT_EQ(
      report["contextMenu"][6],
      nlohmann::json::parse(
          R"({"text":"&Close\tAlt+F4","id":61536,"checked":false,"grayed":false,"separator":false,"default":false,"items":[]})"));
  EXPECT_EQ(report["contextMenu"][5]["separator"], true);
  ASSERT_EQ(report["menusShown"].size(), 1u);
  EXPECT_EQ(report["menusShown"][0]["chosen"], 0);
  EXPECT_EQ(report["menusShown"][0]["items"][0]["grayed"], true);
  EXPECT_EQ(report["programsRun"],
            nlohmann::json::parse(R"([{"commandLine":"true","show":5,"position":[4,5],"size":null}])"));
  EXPECT_EQ(report["shellRequests"],
            nlohmann::json::parse(R"([{"verb":"print","file":"a.txt","directory":"/docs","parameters":""}])"));
  EXPECT_EQ(report["dialogs"], nlohmann::json::parse(R"([{"kind":"folder","title":"Where","folder":"/home"},
      {"kind":"save","fileName":"b.txt","defaultExtension":"","multiSelect":false,"flags":0,
       "filters":[{"name":"Text","patterns":["*.txt"]}]}])"));
  // Without a window there is no context menu, so the field is null.
  EXPECT_EQ(desktop.report(0)["contextMenu"], nullptr);
}

}  // namespace
}  // namespace plumet::platform::testing
