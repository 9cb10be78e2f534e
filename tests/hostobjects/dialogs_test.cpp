/*
 * Tests the script Dialogs object against the headless desktop, which records every dialog it is
 * asked to show. Each test queues answers with answerMessageBoxes or answerDialogs, evaluates
 * script calls, and then reads back both the script's result and the recorded dialogs. Queued
 * answers are used in call order, so each evaluate must line up with its own answer. Once the
 * dialog queue is used up, a file dialog reads as cancelled.
 */
#include <gtest/gtest.h>

#include "hostobjects/host_objects_fixture.h"

namespace plumet::hostobjects {
namespace {

using platform::FileDialog;
using platform::FileDialogKind;
using platform::FolderDialog;

class DialogsTest : public HostObjectsTest {
 protected:
  // Returns the i-th recorded dialog as a FileDialog. at() throws past the end and std::get throws
  // if that entry holds a FolderDialog, so a wrong index fails the test instead of reading a wrong
  // record.
  const FileDialog& fileDialog(size_t i) { return std::get<FileDialog>(host.desktop.dialogs().at(i)); }
};

TEST_F(DialogsTest, MessageBoxAnswersTheButtonWithPlumetAsDefaultCaption) {
  // No box answer is queued yet and the result is still 1. The caption falls back to Plumet and
  // the style to 0, as boxes[0] shows.
  EXPECT_EQ(evaluate("Dialogs.msgBox('Hello')"), "1");
  // Queues one answer, used only by the next box. The third call again gets 1.
  host.desktop.answerMessageBoxes({platform::kIdNo});
  // The number 42 becomes the text "42", style 4 reaches the box unchanged, and the queued kIdNo
  // comes back as 7.
  EXPECT_EQ(evaluate("new Dialogs().msgBox(42, 'Question', 4)"), "7");
  // With no arguments the text is empty, as boxes[2] checks.
  EXPECT_EQ(evaluate("Dialogs.msgBox()"), "1");
  const auto& boxes = host.desktop.messageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, "Hello");
  EXPECT_EQ(boxes[0].caption, "Plumet");
  EXPECT_EQ(boxes[0].style, 0u);
  EXPECT_EQ(boxes[1].text, "42");
  EXPECT_EQ(boxes[1].caption, "Question");
  EXPECT_EQ(boxes[1].style, 4u);
  EXPECT_EQ(boxes[2].text, "");
}

// One file comes as its path, several (with multiSelect) as their folder
// and names; a cancelled dialog answers false, not an empty string.
TEST_F(DialogsTest, FileOpenAnswersAPathTheFolderAndNamesOrFalse) {
  // The main window handle that each file dialog must carry as its owner.
  host.main = 0x42;
  // Four answers in order: one path, three paths in one folder, one path for a multiSelect call,
  // and nullopt for a cancel. The fifth call finds the queue empty.
  host.desktop.answerDialogs({std::vector<std::string>{"/docs/a.txt"},
                              std::vector<std::string>{"/docs/a.txt", "/docs/b c.txt", "/docs/d.txt"},
                              std::vector<std::string>{"/docs/only.txt"}, std::nullopt});
  EXPECT_EQ(evaluate("Dialogs.fileOpen('Text|*.txt|All|*.*|', 'txt', '/docs/')"), "/docs/a.txt");
  // Three picked files become four elements: the shared folder '/docs/' first, then each bare
  // name.
  EXPECT_EQ(evaluate("var f = Dialogs.fileOpen('', '', '', true); f.length + ':' + f.join('+')"),
            "4:/docs/+a.txt+b c.txt+d.txt");
  // In multiSelect mode a single pick is a one-element array with the full path, not folder plus
  // name.
  EXPECT_EQ(evaluate("var f = Dialogs.fileOpen('', '', '', true); f.length + ':' + f[0]"), "1:/docs/only.txt");
  EXPECT_EQ(evaluate("Dialogs.fileOpen() === false"), "true");
  EXPECT_EQ(evaluate("Dialogs.fileOpen(null, null, null, 1) === false"), "true") << "the queue ran out";

  const FileDialog& first = fileDialog(0);
  EXPECT_EQ(first.kind, FileDialogKind::kOpen);
  EXPECT_EQ(first.owner, 0x42u);
  EXPECT_EQ(first.filters, (std::vector<platform::FileFilter>{{"Text", {"*.txt"}}, {"All", {"*.*"}}}));
  EXPECT_EQ(first.defaultExtension, "txt");
  EXPECT_EQ(first.fileName, "/docs/");
  EXPECT_FALSE(first.multiSelect);
  EXPECT_TRUE(fileDialog(1).multiSelect);
  EXPECT_FALSE(fileDialog(4).multiSelect) << "only a Boolean selects several";
}

// A name typed without an extension gets the default one; the flags reach
// the dialog; a name longer than the dialog's buffer is cut at a
// character's start.
TEST_F(DialogsTest, FileSaveAddsTheDefaultExtensionAndCutsLongNames) {
  host.desktop.answerDialogs(
      {std::vector<std::string>{"/docs/report"}, std::vector<std::string>{"/docs/report.dat"}, std::nullopt});
  // The default extension '.txt' is stored without its dot and appended to the bare answer
  // 'report'. The flags argument 2 reaches the dialog as kOfnOverwritePrompt.
  EXPECT_EQ(evaluate("Dialogs.fileSave('Text|*.txt|', '.txt', 'report', 2)"), "/docs/report.txt");
  std::string longName;
  for (int i = 0; i < 200; ++i) longName += "\\u00e9";  // two bytes each
  // The answer already ends in .dat, so nothing is appended. The initial name is 'x' plus 200
  // two-byte characters, 401 bytes in all.
  EXPECT_EQ(evaluate("Dialogs.fileSave('', 'txt', 'x" + longName + "')"), "/docs/report.dat");
  EXPECT_EQ(evaluate("Dialogs.fileSave() === false"), "true");

  EXPECT_EQ(fileDialog(0).kind, FileDialogKind::kSave);
  EXPECT_EQ(fileDialog(0).defaultExtension, "txt");
  EXPECT_EQ(fileDialog(0).flags, platform::kOfnOverwritePrompt);
  const std::string& cut = fileDialog(1).fileName;
  // The 401 bytes come out as 259: 'x' plus 129 whole characters (1 + 258). Ending on both bytes
  // of a character shows none was split.
  EXPECT_EQ(cut.size(), 259u);
  EXPECT_EQ(cut.substr(cut.size() - 2), "\xC3\xA9");
}

TEST_F(DialogsTest, BrowseAnswersTheFolderOrFalse) {
  host.desktop.answerDialogs({std::vector<std::string>{"/home/u/Music"}, std::nullopt});
  // The chosen folder comes back with a trailing '/' added. Only the title and the start folder
  // are checked among the dialog's arguments.
  EXPECT_EQ(evaluate("Dialogs.browse('Pick a folder', '/home/u/', true)"), "/home/u/Music/");
  EXPECT_EQ(evaluate("Dialogs.browse() === false"), "true");
  const auto& shown = std::get<FolderDialog>(host.desktop.dialogs().at(0));
  EXPECT_EQ(shown.title, "Pick a folder");
  EXPECT_EQ(shown.folder, "/home/u/");
  // The constructor and an instance stringify alike.
  EXPECT_EQ(evaluate("Dialogs.toString() + ' ' + new Dialogs().toString()"), "[object Dialogs] [object Dialogs]");
}

}  // namespace
}  // namespace plumet::hostobjects
