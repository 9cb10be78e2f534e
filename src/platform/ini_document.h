// An INI file read and written as the Windows profile functions treat one,
// which data files written elsewhere rely on: sections stay in file order;
// section and key names compare without regard to case and the first match
// wins; names and values lose their surrounding blanks, and a value its
// surrounding pair of quotes; lines may be of any length; other lines
// (comments and the like) are kept as they are. Written with CRLF line ends.
//
// The per-user profile store keeps a format of its own (escaped names and
// values) that its files already use, so it does not share this reader.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace plumet::platform {

class IniDocument {
 public:
  // Any bytes make a document.
  static IniDocument parse(std::string_view text);
  std::string text() const;

  // Every section header's name in file order, repeats included.
  std::vector<std::string> sectionNames() const;
  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  // Adds the section at the end and the key at the end of its section when
  // missing. False, changing nothing, for what could not be read back the
  // same: a name or value holding a line break or zero byte, a section name
  // that is not writable, a key that is blank-ended, empty or holds "=".
  bool setValue(std::string_view section, std::string_view key, std::string_view value);
  // Removes every section whose name `matches`.
  void removeSections(const std::function<bool(std::string_view name)>& matches);

  // A line break, a zero byte or a blank at either end would not survive.
  static bool isWritableSectionName(std::string_view name);

 private:
  struct Line {
    std::string key;    // for entries
    std::string value;  // for entries; otherwise the line as it was
    bool entry = false;
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };

  // Where the first section of that name lies.
  std::optional<size_t> sectionAt(std::string_view name) const;
  void indexSections();

  std::vector<Line> preamble_;  // what comes before the first section
  std::vector<Section> sections_;
  // The first section of each folded name: a file of many sections is
  // looked up without a walk through all of them each time.
  std::unordered_map<std::u16string, size_t> firstSection_;
};

}  // namespace plumet::platform
