/*
 * Turns a bar-separated filter list into FileFilter entries: split cuts the text into parts, and
 * each name part is paired with the part after it, whose semicolon-separated patterns are trimmed
 * of spaces.
 */
#include "platform/dialogs.h"

#include <algorithm>

namespace plumet::platform {

namespace {

// Keeps empty parts and always gives at least one: "a||b" splits into "a", "", "b", and an empty
// text into one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

std::vector<FileFilter> parseFileFilters(std::string_view list) {
  const std::vector<std::string_view> parts = split(list, '|');
  std::vector<FileFilter> filters;
  // As in the NUL-separated list the bars stand for, the first empty part
  // ends it.
  for (size_t i = 0; i + 1 < parts.size() && !parts[i].empty() && !parts[i + 1].empty(); i += 2) {
    FileFilter filter{std::string(parts[i]), {}};
    for (std::string_view pattern : split(parts[i + 1], ';')) {
      // An all-space pattern finds no non-space, so min clamps the cut to its size; it becomes
      // empty and is dropped below.
      pattern.remove_prefix(std::min(pattern.find_first_not_of(' '), pattern.size()));
      pattern = pattern.substr(0, pattern.find_last_not_of(' ') + 1);
      if (!pattern.empty()) filter.patterns.emplace_back(pattern);
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace plumet::platform
