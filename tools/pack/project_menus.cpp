/*
 * Compiles the menu descriptions of a project's menus folder into stored menus. Line splits one
 * text line into words and quoted strings. Parser pulls non-empty Lines one at a time and builds a
 * tree of Item through block, which calls itself for each popup. appendItems writes that tree
 * depth-first as counts, flags and UTF-16 texts, after the fixed empty header that compileMenu
 * puts first. addMenus runs compileMenu for each .menu file, naming the resource by the
 * upper-cased file stem and rejecting two files that give the same name.
 */
#include "pack/project_menus.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "base/text.h"
#include "pack/input_files.h"
#include "pack/pack_error.h"
#include "package/menu_resource.h"
#include "package/packed_block.h"
#include "package/stream.h"

namespace plumet::pack {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMenuExtension = ".menu";
// The limit counts bytes of the upper-cased stem: 259 bytes is accepted, 260 fails.
constexpr size_t kMaxMenuNameBytes = 259;
using namespace package::stored_menu;

// flags holds the option bits, plus kSubmenu for a popup or kSeparator for a separator. Only
// popups fill items.
struct Item {
  uint32_t flags = 0;
  std::string name;
  std::string caption;
  std::string icon;
  std::vector<Item> items;  // a submenu's
};

// One line cut into words and quoted strings ("\t", "\"" and "\\" inside).
class Line {
 public:
  // The whole line is split at construction. where_ is the FILE:LINE: prefix that starts every
  // fail message.
  Line(std::string_view text, std::string where) : where_(std::move(where)) { split(text); }

  bool empty() const { return words_.empty(); }
  // This is only called on a non-empty Line, and nextLine never returns an empty one.
  const std::string& keyword() const { return words_[0]; }
  size_t size() const { return words_.size(); }
  const std::string& operator[](size_t i) const { return words_[i]; }
  [[noreturn]] void fail(const std::string& message) const { throw PackError(where_ + message); }

 private:
  void split(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
      // Treating CR as whitespace makes CRLF files read like LF ones.
      if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r') {
        ++i;
      } else if (text[i] == '#') {
        return;
      } else if (text[i] == '"') {
        words_.push_back(quoted(text, i));
      } else {
        // A word runs to the next whitespace or quote, or to the end of the line if neither
        // follows.
        const size_t end = std::min(text.find_first_of(" \t\r\"", i), text.size());
        std::string word(text.substr(i, end - i));
        // key="value": the value may hold spaces.
        if (end < text.size() && text[end] == '"' && !word.empty() && word.back() == '=') {
          i = end;
          word += quoted(text, i);
        } else {
          i = end;
        }
        words_.push_back(std::move(word));
      }
    }
  }
  // On entry i is at the opening quote; on return it is just past the closing one.
  std::string quoted(std::string_view text, size_t& i) {
    std::string value;
    for (++i; i < text.size() && text[i] != '"'; ++i) {
      if (text[i] != '\\') {
        value += text[i];
        continue;
      }
      // A backslash as the last character leaves i at the end, which is reported below as an
      // unended quote.
      if (++i == text.size()) break;
      switch (text[i]) {
        case 't':
          value += '\t';
          break;
        case '"':
        case '\\':
          value += text[i];
          break;
        default:
          fail(std::string("unknown escape \\") + text[i] + " (use \\t, \\\" or \\\\)");
      }
    }
    // Each Line holds a single text line, so a quoted text cannot run on to the next line.
    if (i >= text.size()) fail("a quoted text does not end");
    ++i;
    return value;
  }

  std::string where_;
  std::vector<std::string> words_;
};

class Parser {
 public:
  Parser(std::string_view text, std::string file) : text_(text), file_(std::move(file)) {}

  // Parsing starts at depth 0, where reaching the end of the text is the normal finish.
  std::vector<Item> parse() { return block(0, 0); }

 private:
  // Items up to the "end" of the popup opened on line `opened`, or up to
  // the end of the text at the top.
  std::vector<Item> block(int depth, size_t opened) {
    std::vector<Item> items;
    // Each popup's nested call consumes lines up to its own end, so this loop resumes after that
    // end.
    while (auto line = nextLine()) {
      const std::string& keyword = line->keyword();
      if (keyword == "end") {
        if (depth == 0) line->fail("\"end\" without a popup");
        return items;
      }
      if (keyword == "separator") {
        if (line->size() != 1) line->fail("a separator takes nothing more");
        items.push_back({kSeparator, "", "", "", {}});
      } else if (keyword == "popup") {
        if (line->size() != 2) line->fail("a popup takes its caption: popup \"&File\"");
        // A popup at depth d opens depth d+1, which must stay below kMaxDepth; top-level items sit
        // at depth 0.
        if (depth + 1 >= kMaxDepth) line->fail("popups nest deeper than " + std::to_string(kMaxDepth));
        Item popup{kSubmenu, "", (*line)[1], "", {}};
        // lineNumber_ is still the popup's own line here, so a missing end is reported there. With
        // several unclosed popups the innermost is named, since its block meets the end of the
        // text first.
        popup.items = block(depth + 1, lineNumber_);
        items.push_back(std::move(popup));
      } else if (keyword == "item") {
        items.push_back(item(*line));
      } else {
        line->fail("unknown line \"" + keyword + "\" (item, separator, popup or end)");
      }
    }
    if (depth > 0) throw PackError(where(opened) + "the popup has no \"end\"");
    return items;
  }

  Item item(const Line& line) {
    // Words 1 and 2 are the name and caption; everything after them is an option. For example,
    // item open "&Open" checked icon="open.ico" gives kChecked and the icon open.ico.
    if (line.size() < 3) line.fail("an item takes a name and a caption: item open \"&Open\"");
    Item item{0, line[1], line[2], "", {}};
    for (size_t i = 3; i < line.size(); ++i) {
      const std::string& option = line[i];
      if (option == "checked") {
        // Options may repeat or combine, because each one ORs in its bit.
        item.flags |= kChecked;
      } else if (option == "grayed") {
        item.flags |= kGrayed;
      } else if (option == "disabled") {
        item.flags |= kDisabled;
      } else if (option == "default") {
        item.flags |= kDefault;
      } else if (option.starts_with("icon=")) {
        // This drops the five characters of icon=. A bare icon= gives an empty icon, which is
        // stored the same as no icon.
        item.icon = option.substr(5);
      } else {
        line.fail("unknown item option \"" + option + "\" (checked, grayed, disabled, default, icon=\"PATH\")");
      }
    }
    return item;
  }

  std::optional<Line> nextLine() {
    while (position_ < text_.size()) {
      // The last line may lack a newline, in which case end is the text size.
      const size_t end = std::min(text_.find('\n', position_), text_.size());
      const std::string_view text = text_.substr(position_, end - position_);
      // After the last line position_ may sit one past the size, which the loop test stops.
      position_ = end + 1;
      // Blank and comment-only lines still count, so line numbers match the file's lines, counted
      // from 1.
      ++lineNumber_;
      Line line(text, where(lineNumber_));
      if (!line.empty()) return line;
    }
    return std::nullopt;
  }

  std::string where(size_t line) const { return file_ + ":" + std::to_string(line) + ": "; }

  std::string_view text_;
  std::string file_;
  size_t position_ = 0;
  size_t lineNumber_ = 0;
};

void appendText(std::vector<uint8_t>& out, std::string_view value) {
  // The count is in UTF-16 units after conversion, not input bytes. An empty text writes just a
  // zero count.
  const std::u16string units = text::ansiToUtf16(value);
  package::appendU32(out, static_cast<uint32_t>(units.size()));
  for (char16_t unit : units) package::appendU16(out, unit);
}

// The tree is written depth-first: a popup's children follow its own texts directly, before its
// next sibling.
void appendItems(std::vector<uint8_t>& out, const std::vector<Item>& items) {
  package::appendU32(out, static_cast<uint32_t>(items.size()));
  for (const Item& item : items) {
    package::appendU32(out, item.flags);
    package::appendU32(out, 0);
    package::appendU32(out, 0);
    // Every item, separators included, carries all three texts, left empty where unused.
    appendText(out, item.name);
    appendText(out, item.caption);
    appendText(out, item.icon);
    // The parser's kMaxDepth check bounds how deep this recursion goes.
    if (item.flags & kSubmenu) appendItems(out, item.items);
  }
}

std::string menuName(const fs::path& file) {
  // Only ASCII a to z is upper-cased; other bytes stay as they are.
  std::string name = file.stem().string();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  if (name.size() > kMaxMenuNameBytes) {
    throw PackError(file.string() + ": the menu name is longer than " + std::to_string(kMaxMenuNameBytes) + " bytes");
  }
  return name;
}

}  // namespace

std::vector<uint8_t> compileMenu(std::string_view description, const std::string& file) {
  // The whole description is parsed before any output, so a syntax error leaves nothing
  // half-written.
  const std::vector<Item> items = Parser(description, file).parse();
  // Three numbers and three texts lead the stored form; nothing reads them.
  std::vector<uint8_t> out;
  // These 24 bytes (three zero u32 values, then three empty texts of one zero u32 each) come
  // before the item list.
  for (int i = 0; i < 3; ++i) package::appendU32(out, 0);
  for (int i = 0; i < 3; ++i) appendText(out, "");
  appendItems(out, items);
  return out;
}

void addMenus(const fs::path& folder, std::vector<package::Resource>& resources) {
  std::vector<std::string> added;
  for (const fs::path& file : filesWithExtension(folder, {kMenuExtension})) {
    const std::string name = menuName(file);
    // Names are compared after upper-casing, so with File.menu and file.menu both named FILE, the
    // second is rejected before it is read.
    if (std::find(added.begin(), added.end(), name) != added.end()) {
      throw PackError(file.string() + ": another menu is also named " + name);
    }
    const std::vector<uint8_t> text = readInput(file);
    const std::vector<uint8_t> menu =
        compileMenu(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), file.string());
    resources.push_back({std::string(package::kResourceTypeMenus), name, package::packBlock(menu)});
    added.push_back(name);
  }
}

}  // namespace plumet::pack
