/*
 * Parses INI text into a preamble and an ordered list of sections, each a list of lines that are
 * either key/value entries or lines kept word for word, and writes it all back as text. parse
 * splits on LF, drops a CR before it, and starts a new section at each line whose trimmed text
 * begins with "[". Lookups by name go through firstSection_, which maps each folded name to its
 * first section. setValue adds to that index itself when it appends a section, while
 * removeSections rebuilds it because erasing shifts positions.
 */
#include "platform/ini_document.h"

#include <algorithm>

#include "base/text.h"

namespace plumet::platform {

namespace {

constexpr std::string_view kBlanks = " \t";

// An empty or all-blank input gives an empty view; "  a b \t" gives "a b".
std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool isQuote(char c) {
  return c == '"' || c == '\'';
}

bool isQuoted(std::string_view value) {
  // Needs two characters, so a lone quote is no pair, and both ends must be the same kind of
  // quote: 'x" is not quoted.
  return value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
}

std::string_view unquoted(std::string_view value) {
  return isQuoted(value) ? value.substr(1, value.size() - 2) : value;
}

bool isBlank(char c) {
  return kBlanks.find(c) != std::string_view::npos;
}

bool holdsLineBreakOrZero(std::string_view text) {
  // The explicit length of 3 puts the zero byte in the set; a plain literal would end before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool isBlankEnded(std::string_view text) {
  return !text.empty() && (isBlank(text.front()) || isBlank(text.back()));
}

// Values the reader would change are written in a pair of quotes, which it
// takes off again.
std::string writtenValue(std::string_view value) {
  // " a" is written as "\" a\"", and "\"x\"" as "\"\"x\"\"", which parse takes one pair off to
  // give back "\"x\"".
  if (!isBlankEnded(value) && !isQuoted(value)) return std::string(value);
  std::string quoted = "\"";
  quoted += value;
  quoted += '"';
  return quoted;
}

// A header's name runs to its last "]", so names may hold "]" themselves.
std::string headerName(std::string_view line) {
  // "[a]b]" gives "a]b"; with no "]" the rest of the line is the name.
  line.remove_prefix(1);
  const size_t close = line.rfind(']');
  return std::string(trimmed(close == std::string_view::npos ? line : line.substr(0, close)));
}

}  // namespace

IniDocument IniDocument::parse(std::string_view text) {
  IniDocument document;
  // Lines go to the preamble until the first header, and after that to the newest section.
  std::vector<Line>* lines = &document.preamble_;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // min keeps a last line with no LF from removing past the end.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);

    const std::string_view content = trimmed(line);
    if (content.starts_with('[')) {
      document.sections_.push_back({headerName(content), {}});
      lines = &document.sections_.back().lines;
      continue;
    }
    const size_t equals = content.find('=');
    // The key runs to the first "=", so "a = b=c" gives key "a" and value "b=c". Preamble lines,
    // ";" lines and lines without "=" are kept untrimmed.
    if (lines != &document.preamble_ && !content.starts_with(';') && equals != std::string_view::npos) {
      lines->push_back({std::string(trimmed(content.substr(0, equals))),
                        std::string(unquoted(trimmed(content.substr(equals + 1)))), true});
    } else {
      lines->push_back({{}, std::string(line), false});
    }
  }
  document.indexSections();
  return document;
}

void IniDocument::indexSections() {
  firstSection_.clear();
  // try_emplace keeps the first index for a repeated name, so later sections of that name are
  // written out but never looked up.
  for (size_t i = 0; i < sections_.size(); ++i) firstSection_.try_emplace(text::foldedText(sections_[i].name), i);
}

std::string IniDocument::text() const {
  std::string out;
  const auto writeLines = [&out](const std::vector<Line>& lines) {
    for (const Line& line : lines) {
      if (line.entry)
        out.append(line.key).append("=").append(writtenValue(line.value));
      else
        out += line.value;
      // Every line ends in CRLF, the last one included.
      out += "\r\n";
    }
  };
  writeLines(preamble_);
  for (const Section& section : sections_) {
    out.append("[").append(section.name).append("]\r\n");
    writeLines(section.lines);
  }
  return out;
}

std::vector<std::string> IniDocument::sectionNames() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const Section& section : sections_) names.push_back(section.name);
  return names;
}

std::optional<size_t> IniDocument::sectionAt(std::string_view name) const {
  const auto found = firstSection_.find(text::foldedText(name));
  return found == firstSection_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const {
  const auto at = sectionAt(section);
  if (!at) return std::nullopt;
  for (const Line& line : sections_[*at].lines) {
    if (line.entry && text::equalsIgnoringCase(line.key, key)) return line.value;
  }
  return std::nullopt;
}

bool IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
  if (!isWritableSectionName(section) || key.empty() || isBlankEnded(key) || holdsLineBreakOrZero(key) ||
      key.starts_with('[') || key.starts_with(';') || key.find('=') != std::string_view::npos ||
      holdsLineBreakOrZero(value)) {
    return false;
  }
  auto at = sectionAt(section);
  if (!at) {
    // The current size is the index the section gets from the push_back below.
    at = sections_.size();
    firstSection_.emplace(text::foldedText(section), *at);
    sections_.push_back({std::string(section), {}});
  }
  std::vector<Line>& lines = sections_[*at].lines;
  for (Line& line : lines) {
    if (line.entry && text::equalsIgnoringCase(line.key, key)) {
      line.value = value;
      return true;
    }
  }
  lines.push_back({std::string(key), std::string(value), true});
  return true;
}

void IniDocument::removeSections(const std::function<bool(std::string_view name)>& matches) {
  std::erase_if(sections_, [&matches](const Section& section) { return matches(section.name); });
  // Erasing shifts the positions the index holds.
  indexSections();
}

bool IniDocument::isWritableSectionName(std::string_view name) {
  return !holdsLineBreakOrZero(name) && !isBlankEnded(name);
}

}  // namespace plumet::platform
