#include "platform/profile_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "base/text.h"
#include "platform/replacement_file.h"
#include "platform/user_folders.h"

namespace plumet::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExtension = ".ini";

// Escaping keeps every byte of a name or value while no line can end early,
// look like a section header, or split its key at the wrong "=".
std::string escape(std::string_view text, std::string_view specials) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (specials.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
  }
  return out;
}

constexpr std::string_view kSectionSpecials = "[]";
// "[", ";" and "#" would make an entry line read as a header or a comment.
constexpr std::string_view kKeySpecials = "=[;#";

// The position of the first c not escaped by a backslash, or npos.
size_t findUnescaped(std::string_view text, char c) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == c) {
      return i;
    }
  }
  return std::string_view::npos;
}

// nullopt for a dangling or unknown escape.
std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case '0':
        out += '\0';
        break;
      case '\\':
      case '=':
      case '[':
      case ']':
      case ';':
      case '#':
        out += text[i];
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

bool isHeader(std::string_view line) {
  return !line.empty() && line.front() == '[';
}
bool isComment(std::string_view line) {
  return !line.empty() && (line.front() == ';' || line.front() == '#');
}

std::optional<std::string> sectionOf(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return unescape(line.substr(1, line.size() - 2));
}

struct Entry {
  std::string key, value;
};

std::optional<Entry> entryOf(std::string_view line) {
  const size_t equals = findUnescaped(line, '=');
  if (equals == std::string_view::npos) return std::nullopt;
  auto key = unescape(line.substr(0, equals));
  auto value = unescape(line.substr(equals + 1));
  if (!key || !value) return std::nullopt;
  return Entry{std::move(*key), std::move(*value)};
}

// The file as lines without their line ends; an absent file is empty, an
// unreadable one nullopt (so a write never replaces what it could not read).
std::optional<std::vector<std::string>> readLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code error;
    if (!fs::exists(file, error) && !error) return std::vector<std::string>{};
    return std::nullopt;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  if (in.bad()) return std::nullopt;
  return lines;
}

// Where a key lives: the line of its entry, else where a new entry of the
// section goes (after the last line of the first matching section).
struct Location {
  std::optional<size_t> entryLine;
  std::optional<size_t> sectionEnd;
  std::string value;
};

Location locate(const std::vector<std::string>& lines, std::string_view section, std::string_view key) {
  Location where;
  bool inSection = false, inFirstSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (isHeader(line)) {
      // A malformed header still ends the section before it; its entries
      // belong to no section rather than to the previous one.
      const auto name = sectionOf(line);
      inSection = name && text::equalsIgnoringCase(*name, section);
      inFirstSection = inSection && !where.sectionEnd;
      if (inFirstSection) where.sectionEnd = i + 1;
      continue;
    }
    if (!inSection) continue;
    if (inFirstSection && !line.empty()) where.sectionEnd = i + 1;
    if (isComment(line)) continue;
    auto entry = entryOf(line);
    if (entry && text::equalsIgnoringCase(entry->key, key)) {
      where.entryLine = i;
      where.value = std::move(entry->value);
      return where;
    }
  }
  return where;
}

// Creates the missing folders of path, private to the user.
bool createFolders(const fs::path& folder) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return true;
  if (folder.has_parent_path() && folder.parent_path() != folder && !createFolders(folder.parent_path())) return false;
  return ::mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && fs::is_directory(folder, error));
}

// Readers see either the old or the new content, never a part.
bool replaceFile(const fs::path& file, const std::vector<std::string>& lines) {
  if (!createFolders(file.parent_path())) return false;
  std::string content;
  for (const std::string& line : lines) {
    content += line;
    content += '\n';
  }
  ReplacementFile replacement(file);
  return replacement.created() &&
         replacement.write({reinterpret_cast<const uint8_t*>(content.data()), content.size()}) &&
         replacement.commit(0600);
}

std::string hexOf(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<fs::path> ProfileStore::pathFor(std::string_view registryKey, std::string_view profileName) {
  return applicationPath(UserFolder::kConfig, registryKey, profileName, kExtension);
}

std::optional<std::string> ProfileStore::readString(std::string_view section, std::string_view key) const {
  const auto lines = readLines(file_);
  if (!lines) return std::nullopt;
  Location where = locate(*lines, section, key);
  if (!where.entryLine) return std::nullopt;
  return std::move(where.value);
}

bool ProfileStore::writeString(std::string_view section, std::string_view key, std::string_view value) {
  auto lines = readLines(file_);
  if (!lines) return false;
  std::string entry = escape(key, kKeySpecials) + "=" + escape(value, "");
  const Location where = locate(*lines, section, key);
  if (where.entryLine) {
    (*lines)[*where.entryLine] = std::move(entry);
  } else if (where.sectionEnd) {
    lines->insert(lines->begin() + static_cast<ptrdiff_t>(*where.sectionEnd), std::move(entry));
  } else {
    // Built piecewise: "[" + std::string&& trips a false -Wrestrict in GCC 12.
    std::string header = "[";
    header += escape(section, kSectionSpecials);
    header += ']';
    lines->push_back(std::move(header));
    lines->push_back(std::move(entry));
  }
  return replaceFile(file_, *lines);
}

std::optional<std::vector<uint8_t>> ProfileStore::readBinary(std::string_view section, std::string_view key) const {
  const auto hex = readString(section, key);
  if (!hex || hex->size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(hex->size() / 2);
  for (size_t i = 0; i < hex->size(); i += 2) {
    const int high = hexDigit((*hex)[i]), low = hexDigit((*hex)[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return bytes;
}

bool ProfileStore::writeBinary(std::string_view section, std::string_view key, std::span<const uint8_t> value) {
  return writeString(section, key, hexOf(value));
}

}  // namespace plumet::platform
