/*
 * Turns the command-line items into one text and splits such a text back into items.
 * commandLineText quotes an item only where needed. commandItems then drops the first item, taken
 * as the program, so a joined list comes back without its first element.
 */
#include "hostobjects/command_line.h"

namespace plumet::hostobjects {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string quoted(const std::string& item) {
  // A non-empty item with no blank, tab or quote is returned as it is.
  if (!item.empty() && item.find_first_of(" \t\"'") == std::string::npos) return item;
  // Double quotes are used unless the item holds one. For example, say "hi" becomes 'say "hi"'.
  const char quote = item.find('"') == std::string::npos ? '"' : '\'';
  return quote + item + quote;
}

}  // namespace

std::string commandLineText(const std::vector<std::string>& items) {
  std::string line;
  for (const std::string& item : items) {
    if (!line.empty()) line += ' ';
    line += quoted(item);
  }
  return line;
}

std::vector<std::string> commandItems(std::string_view line) {
  std::vector<std::string> items;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && isBlank(line[at])) ++at;
    if (at == line.size()) break;
    std::string item;
    if (line[at] == '"' || line[at] == '\'') {
      // Only the same quote character closes the item. An unclosed quote runs to the end: 'a b
      // gives "a b".
      const size_t close = line.find(line[at], at + 1);
      item = line.substr(at + 1, close == std::string_view::npos ? std::string_view::npos : close - at - 1);
      at = close == std::string_view::npos ? line.size() : close + 1;
    } else {
      const size_t end = line.find_first_of(" \t", at);
      item = line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
      // This stops on the blank, which the next pass skips. For example, prog  -x "a b" yields
      // prog, -x and a b, and then -x and a b once prog is dropped.
      at = end == std::string_view::npos ? line.size() : end;
    }
    // A pair of empty quotes gives an empty item, which is dropped here.
    if (!item.empty()) items.push_back(std::move(item));
  }
  // The first item is the program itself.
  if (!items.empty()) items.erase(items.begin());
  return items;
}

}  // namespace plumet::hostobjects
