// DataFile: script globals saved to INI files and loaded back, optionally
// through an encrypted copy that is made and read in memory, so the plain
// text never reaches the disk. Used through its class value; instances made
// with `new` hold nothing and answer the same.
#include "hostobjects/data_file.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "hostobjects/data_cipher.h"
#include "hostobjects/host_context.h"
#include "hostobjects/host_object.h"
#include "platform/file_content.h"
#include "script/library/library.h"
#include "script/runtime/arrays.h"
#include "script/runtime/conversions.h"
#include "script/runtime/native_class.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::hostobjects {

namespace {

using platform::IniDocument;
using script::Engine;
using script::Tag;
using script::Value;

constexpr std::string_view kTypeKey = "type";
constexpr std::string_view kValueKey = "value";
// Where a section's path divides into levels.
constexpr std::string_view kPathSeparators = ". ";

// ---- saving

class Saver {
 public:
  Saver(Engine& engine, IniDocument& document) : engine_(engine), document_(document) {}

  void write(const std::string& section, const Value& value, int depth) {
    if (!IniDocument::isWritableSectionName(section)) return;
    switch (value.tag) {
      case Tag::String:
        writeText(section, script::unitsOf(value));
        break;
      case Tag::Boolean:
      case Tag::Integer:
      case Tag::Float:
        writeEntry(section, script::typeName(value.tag), script::toAnsi(engine_, value));
        break;
      case Tag::Array:
      case Tag::Object:
        writeContainer(section, value, depth);
        break;
      default:
        break;  // nothing a load could make again
    }
  }

 private:
  void writeEntry(const std::string& section, std::string_view type, std::string_view text) {
    document_.setValue(section, kTypeKey, type);
    document_.setValue(section, kValueKey, text);
  }

  // Escaped as encodeURI escapes, so any text fits on one line; a text it
  // refuses (a lone surrogate) is left out like a value it cannot hold.
  void writeText(const std::string& section, std::u16string_view units) {
    const auto escaped = units.empty() ? std::optional<std::u16string>(u"") : script::encodeUriText(units);
    if (escaped) writeEntry(section, "string", text::utf16ToAnsi(*escaped));
  }

  void writeContainer(const std::string& section, const Value& value, int depth) {
    if (depth >= kMaxSavedDepth || std::find(open_.begin(), open_.end(), value.pointer) != open_.end()) return;
    open_.push_back(value.pointer);
    document_.setValue(section, kTypeKey, script::typeName(value.tag));
    if (value.is(Tag::Array)) {
      for (const script::ArrayElement& element : script::elementsInWalkOrder(*value.array)) {
        write(section + "." + std::to_string(static_cast<int32_t>(element.index)), element.value, depth + 1);
      }
    } else {
      writeMembers(section, value.object, depth);
    }
    open_.pop_back();
  }

  void writeMembers(const std::string& section, script::PropertyTable* table, int depth) {
    for (uint32_t i = 0; i < table->count; ++i) {
      const script::PropertySlot& slot = table->slots[i];
      if (slot.atom == script::kDeletedSlot || slot.atom == static_cast<int32_t>(script::kProtoAtom)) continue;
      const Value member = slot.value;  // the table is not changed while writing
      write(section + "." + std::string(engine_.atomText(static_cast<script::Atom>(slot.atom))), member, depth + 1);
    }
  }

  Engine& engine_;
  IniDocument& document_;
  std::vector<const void*> open_;  // the containers being written, outermost first
};

// The sections a load would read into this global.
bool belongsTo(std::string_view section, std::string_view global) {
  return section.size() >= global.size() && text::equalsIgnoringCase(section.substr(0, global.size()), global) &&
         (section.size() == global.size() || kPathSeparators.find(section[global.size()]) != std::string_view::npos);
}

// ---- loading

std::vector<std::string_view> pathOf(std::string_view section) {
  std::vector<std::string_view> parts;
  while (!section.empty()) {
    const size_t end = std::min(section.find_first_of(kPathSeparators), section.size());
    if (end > 0) parts.push_back(section.substr(0, end));
    section.remove_prefix(std::min(end + 1, section.size()));
  }
  return parts;
}

std::optional<int64_t> elementIndex(std::string_view text) {
  int64_t index = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  if (error != std::errc() || end != text.data() + text.size() || text.starts_with('-')) return std::nullopt;
  return index;
}

// Where a loaded value goes: a global, an object's member or an element.
struct Place {
  Value container;  // Undefined for a global
  script::Atom atom = 0;
  int64_t index = 0;
};

// The place the path names, creating missing members and elements on the
// way; nullopt when a level is neither object nor array.
std::optional<Place> placeOf(Engine& engine, std::span<const std::string_view> path) {
  Place place{Value::undefined(), engine.intern(path[0])};
  Value current = engine.global(place.atom);
  for (const std::string_view part : path.subspan(1)) {
    if (current.is(Tag::Object)) {
      place = {current, engine.intern(part)};
      if (const script::PropertySlot* slot = script::findOwnSlot(current.object, place.atom)) {
        current = slot->value;
        continue;
      }
      current = Value::undefined();
      script::setProperty(engine, place.container.object, place.atom, current);
    } else if (current.is(Tag::Array)) {
      const auto index = elementIndex(part);
      if (!index) return std::nullopt;
      place = {current, 0, *index};
      if (const Value* element = script::findElement(*current.array, *index)) {
        current = *element;
        continue;
      }
      current = Value::undefined();
      script::setElement(engine, *place.container.array, *index, current);
    } else {
      return std::nullopt;
    }
  }
  return place;
}

void store(Engine& engine, const Place& place, const Value& value) {
  if (place.container.is(Tag::Object)) {
    script::setProperty(engine, place.container.object, place.atom, value);
  } else if (place.container.is(Tag::Array)) {
    script::setElement(engine, *place.container.array, place.index, value);
  } else {
    engine.global(place.atom) = value;
  }
}

Value loadedText(Engine& engine, const std::optional<std::string>& stored) {
  if (!stored || stored->empty()) return script::stringFromAnsi(engine, "");
  const std::u16string units = text::ansiToUtf16(*stored);
  // A value that is no valid escape (written by hand) is kept as it stands.
  const auto decoded = script::decodeUriText(units);
  return script::newString(engine, decoded ? *decoded : units);
}

// nullopt for a type name that is none of ours.
std::optional<Value> loadedValue(Engine& engine, std::string_view type, const std::optional<std::string>& stored) {
  if (text::equalsIgnoringCase(type, "boolean")) {
    return Value::boolean(text::equalsIgnoringCase(stored.value_or(""), "true"));
  }
  if (text::equalsIgnoringCase(type, "integer")) {
    return Value::fromInteger(std::strtoll(stored.value_or("0").c_str(), nullptr, 10));
  }
  if (text::equalsIgnoringCase(type, "float")) {
    const double number = std::strtod(stored.value_or("0.").c_str(), nullptr);
    return std::isnan(number) ? Value::nan() : Value::fromFloat(number);
  }
  if (text::equalsIgnoringCase(type, "string")) return loadedText(engine, stored);
  if (text::equalsIgnoringCase(type, "array")) return script::newArray(engine);
  if (text::equalsIgnoringCase(type, "object")) return Value::fromObject(script::newObject(engine));
  return std::nullopt;
}

// A section's keys as the profile functions read them: those of the first
// section of its name.
struct StoredValue {
  std::string type;
  std::optional<std::string> text;
};

void loadSection(Engine& engine, const std::string& section, const StoredValue& stored) {
  const std::vector<std::string_view> path = pathOf(section);
  if (path.empty()) return;
  const auto place = placeOf(engine, path);
  if (!place) return;
  if (const auto value = loadedValue(engine, stored.type, stored.text)) store(engine, *place, *value);
}

// ---- the script object

using script::NativeCall;

HostContext& hostOf(NativeCall& call) {
  return *call.classData<HostContext*>();
}

// The path and the names of save and saveAndEnc: all strings, two at least.
struct SaveJob {
  std::string path;
  std::vector<std::string> names;
};
std::optional<SaveJob> saveJob(NativeCall& call) {
  if (call.args.count() < 2) return std::nullopt;
  SaveJob job;
  for (int64_t i = 1; i <= call.args.count(); ++i) {
    auto text = stringArgument(call, i);
    if (!text) return std::nullopt;
    if (i == 1)
      job.path = std::move(*text);
    else
      job.names.push_back(std::move(*text));
  }
  return job;
}

std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string_view textOf(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The document a save adds to: the file's, or an empty one when there is
// no file; nullopt when a file is there but cannot be read, which a save
// must not replace.
std::optional<IniDocument> documentToExtend(const std::string& path) {
  if (const auto content = platform::readFileContent(path)) return IniDocument::parse(textOf(*content));
  std::error_code error;
  if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found) {
    return IniDocument{};
  }
  return std::nullopt;
}

void save(NativeCall& call) {
  const auto job = saveJob(call);
  if (!job) return;
  auto document = documentToExtend(job->path);
  if (!document) return;
  saveGlobals(call.engine, *document, job->names);
  platform::replaceFileContent(job->path, bytesOf(document->text()));
}

void load(NativeCall& call) {
  call.result = Value::boolean(false);
  const auto path = stringArgument(call, 1);
  const auto content = path ? platform::readFileContent(*path) : std::nullopt;
  if (!content) return;
  loadGlobals(call.engine, IniDocument::parse(textOf(*content)));
  call.result = Value::boolean(true);
}

void saveAndEnc(NativeCall& call) {
  const auto job = saveJob(call);
  const package::DataKeys& keys = hostOf(call).dataKeys();
  if (!job || keys.password.empty()) return;
  IniDocument document;
  saveGlobals(call.engine, document, job->names);
  platform::replaceFileContent(job->path,
                               sealData(blowfishKey(keys.password, keys.cipherKey), bytesOf(document.text())));
}

void loadAndDec(NativeCall& call) {
  call.result = Value::boolean(false);
  const auto path = stringArgument(call, 1);
  const package::DataKeys& keys = hostOf(call).dataKeys();
  if (!path || keys.password.empty()) return;
  const auto content = platform::readFileContent(*path);
  const auto plain = content ? openData(blowfishKey(keys.password, keys.cipherKey), *content) : std::nullopt;
  if (!plain) return;
  loadGlobals(call.engine, IniDocument::parse(textOf(*plain)));
  call.result = Value::boolean(true);
}

void remove(NativeCall& call) {
  if (const auto path = stringArgument(call, 1)) ::unlink(path->c_str());
}

constexpr script::MethodEntry kMethods[] = {
    {"save", save},     {"load", load},           {"saveAndEnc", saveAndEnc}, {"loadAndDec", loadAndDec},
    {"remove", remove}, {"toString", objectText},
};

constexpr script::NativeClass kDataFile{
    .name = "DataFile",
    .methods = kMethods,
    .classMethods = kMethods,
    .construct = constructStateless,
    .otherMembers = script::OtherMembers::Undefined,
};

}  // namespace

void saveGlobals(Engine& engine, IniDocument& document, std::span<const std::string> names) {
  Saver saver(engine, document);
  for (const std::string& name : names) {
    document.removeSections([&name](std::string_view section) { return belongsTo(section, name); });
    const auto atom = engine.findAtom(name);
    if (atom) saver.write(name, engine.global(*atom), 0);
  }
}

void loadGlobals(Engine& engine, const IniDocument& document) {
  // Repeated sections read the same keys: looked up once, so a file of many
  // repeats of a long section loads in time proportional to its size.
  std::unordered_map<std::u16string, StoredValue> read;
  for (const std::string& section : document.sectionNames()) {
    auto [stored, isNew] = read.try_emplace(text::foldedText(section));
    if (isNew) {
      stored->second = {document.value(section, kTypeKey).value_or("string"), document.value(section, kValueKey)};
    }
    loadSection(engine, section, stored->second);
  }
}

void registerDataFile(Engine& engine, HostContext& host) {
  script::registerNativeClass(engine, kDataFile, script::owned(std::make_unique<HostContext*>(&host)));
}

}  // namespace plumet::hostobjects
