/*
 * Converts script values to the XML the player's external interface exchanges, and back. Writer
 * walks a value and appends text to its public out string; containers go through one depth-limited
 * path that tracks the containers currently being written. Reader builds engine values from
 * pugixml nodes, failing the whole read on any element it does not know. Both public readers first
 * parse with parse, which rejects undeclared entities, and then take the single root from rootOf,
 * which rejects document types. The public writers and readers each create a fresh Writer or
 * Reader for one call.
 */
#include "projector/xml_values.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <pugixml.hpp>
#include <unordered_set>

#include "base/text.h"
#include "script/runtime/arrays.h"
#include "script/runtime/conversions.h"
#include "script/runtime/property_table.h"
#include "script/runtime/strings.h"

namespace plumet::projector {

namespace {

using script::Engine;
using script::Tag;
using script::Value;

// ---- writing

void appendString(std::string& out, std::string_view text) {
  // Reader turns the text null back into an empty string, so an empty string survives the round
  // trip; a string whose text is null reads back empty too.
  out += "<string>";
  // The movie's side reads an empty string element as null.
  if (text.empty()) {
    out += "null";
  } else {
    text::appendXmlEscaped(out, text);
  }
  out += "</string>";
}

// The shortest text that reads back as the same double: "%g" would keep six
// digits and lose the rest of the movie's data.
std::string floatText(double number) {
  if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
  char buffer[32];
  // to_chars without a precision gives the shortest form that parses back to the same double, for
  // example 0.1 rather than 0.100000.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
  return error == std::errc() ? std::string(buffer, end) : "NaN";
}

class Writer {
 public:
  explicit Writer(Engine& engine) : engine_(engine) {}

  void value(const Value& value, int depth) {
    switch (value.tag) {
      case Tag::Undefined:
        out += "<undefined/>";
        return;
      case Tag::Null:
        out += "<null/>";
        return;
      case Tag::Boolean:
        // Booleans keep their truth value in the integer field.
        out += value.integer ? "<true/>" : "<false/>";
        return;
      case Tag::Integer:
        out += "<number>" + std::to_string(value.integer) + "</number>";
        return;
      case Tag::Float:
        out += "<number>" + floatText(value.number) + "</number>";
        return;
      case Tag::NaN:
        out += "<number>NaN</number>";
        return;
      case Tag::String:
        appendString(out, text::utf16ToAnsi(script::unitsOf(value)));
        return;
      case Tag::HostObject:
        // The handle number comes from pinning the value in the engine.
        out += "<number>" + std::to_string(script::pinValue(engine_, value)) + "</number>";
        return;
      case Tag::Array:
      case Tag::Object:
        return container(value, depth);
      default:
        appendString(out, script::toAnsi(engine_, value));
    }
  }

  std::string out;

 private:
  // A container met again inside itself, or nested too deep, is sent as
  // undefined rather than followed for ever.
  void container(const Value& value, int depth) {
    // open_ holds only the containers on the current path: a value is inserted before its children
    // are written and erased afterwards. The same array can therefore appear twice as siblings and
    // be written twice; only a container that holds itself, directly or deeper, becomes undefined.
    // Depth 200 or more also gives undefined.
    if (depth >= kMaxXmlNesting || !open_.insert(value.pointer).second) {
      out += "<undefined/>";
      return;
    }
    if (value.tag == Tag::Array) {
      array(*value.array, depth);
    } else {
      object(value.object, depth);
    }
    open_.erase(value.pointer);
  }

  // In the order the array keeps its elements, which is not by index.
  void array(const script::ArrayRecord& array, int depth) {
    out += "<array>";
    for (const script::ArrayElement& element : script::elementsInWalkOrder(array)) {
      out += "<property id=\"" + std::to_string(element.index) + "\">";
      value(element.value, depth + 1);
      out += "</property>";
    }
    out += "</array>";
  }

  void object(script::PropertyTable* table, int depth) {
    out += "<object>";
    for (uint32_t i = 0; i < table->count; ++i) {
      const script::PropertySlot& slot = table->slots[i];
      // Deleted slots and the prototype link are not sent.
      if (slot.atom == script::kDeletedSlot || slot.atom == static_cast<int32_t>(script::kProtoAtom)) continue;
      out += "<property id=\"";
      text::appendXmlEscaped(out, engine_.atomText(static_cast<script::Atom>(slot.atom)));
      out += "\">";
      value(slot.value, depth + 1);
      out += "</property>";
    }
    out += "</object>";
  }

  Engine& engine_;
  std::unordered_set<const void*> open_;
};

// ---- reading

bool named(const pugi::xml_node& node, std::string_view name) {
  return node.type() == pugi::node_element && text::equalsIgnoringCase(node.name(), name);
}

pugi::xml_node firstElement(const pugi::xml_node& node) {
  return node.find_child([](const pugi::xml_node& child) { return child.type() == pugi::node_element; });
}

// Only the five predefined entities may appear; the parser would let others
// (and character references) through as text or decode them.
bool onlyPredefinedEntities(std::string_view xml) {
  static constexpr std::string_view kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
  for (size_t at = xml.find('&'); at != std::string_view::npos; at = xml.find('&', at + 1)) {
    bool known = false;
    // Every ampersand must start one of the five entities, so a character reference such as &#65;
    // rejects the whole text.
    for (const std::string_view entity : kEntities) known = known || xml.substr(at).starts_with(entity);
    if (!known) return false;
  }
  return true;
}

std::optional<pugi::xml_node> rootOf(const pugi::xml_document& document) {
  pugi::xml_node root;
  // The loop covers all top-level nodes, so a document type after the root is refused as well. A
  // second top-level element also fails, and so does a document with no element.
  for (const pugi::xml_node& node : document.children()) {
    // No document type: nothing in a request may define entities.
    if (node.type() == pugi::node_doctype) return std::nullopt;
    if (node.type() == pugi::node_element) {
      if (root) return std::nullopt;
      root = node;
    }
  }
  return root ? std::optional(root) : std::nullopt;
}

bool parse(pugi::xml_document& document, std::string_view xml) {
  if (!onlyPredefinedEntities(xml)) return false;
  // parse_doctype makes pugixml keep document type nodes in the tree, which is the only way rootOf
  // can see and refuse them.
  const unsigned options = pugi::parse_default | pugi::parse_doctype;
  return document.load_buffer(xml.data(), xml.size(), options, pugi::encoding_utf8);
}

std::string_view trimmedStart(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
    text.remove_prefix(1);
  return text;
}

// Empty: 0; all digits: an Integer; a number with a fraction or an exponent
// ("d" as well as "e", as the movie's runtime writes some): a Float;
// anything else NaN.
Value numberValue(std::string_view text) {
  text = trimmedStart(text);
  // Examples: " 42" and "+42" give Integer 42. "1.5d3" gives Float 1500.0. "abc", "nan" and "5 "
  // give NaN, because only leading white space is skipped.
  if (text.empty()) return Value::fromInteger(0);
  int64_t integer = 0;
  // A leading plus is dropped here because from_chars accepts a minus but not a plus.
  const std::string_view digits = text.front() == '+' ? text.substr(1) : text;
  const auto whole = std::from_chars(digits.data(), digits.data() + digits.size(), integer);
  // A whole number too large for int64 fails here and is read again below as a double:
  // "99999999999999999999" becomes 1e20.
  if (whole.ec == std::errc() && whole.ptr == digits.data() + digits.size()) return Value::fromInteger(integer);
  std::string decimal(digits);
  for (char& c : decimal) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  double number = 0;
  const auto parsed = std::from_chars(decimal.data(), decimal.data() + decimal.size(), number);
  if (parsed.ec == std::errc() && parsed.ptr == decimal.data() + decimal.size() && !std::isnan(number)) {
    return Value::fromFloat(number);
  }
  return Value::nan();
}

std::optional<int64_t> indexOf(const char* id) {
  int64_t index = 0;
  const std::string_view text(id);
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), index);
  // The id must be a whole integer: "3" passes, while "3a" and "" are refused.
  if (parsed.ec != std::errc() || parsed.ptr != text.data() + text.size()) return std::nullopt;
  return index;
}

class Reader {
 public:
  explicit Reader(Engine& engine) : engine_(engine) {}

  std::optional<Value> value(const pugi::xml_node& node, int depth) {
    if (named(node, "undefined")) return Value::undefined();
    if (named(node, "null")) return Value::null();
    if (named(node, "true")) return Value::boolean(true);
    if (named(node, "false")) return Value::boolean(false);
    if (named(node, "number")) return numberValue(node.text().get());
    if (named(node, "string")) {
      const std::string_view text = node.text().get();
      return script::stringFromAnsi(engine_, text == "null" ? std::string_view() : text);
    }
    // Leaf values are still read at the limit; only a container at depth 200 or more fails, and
    // that failure fails the whole read, unlike the writer's undefined.
    if (depth >= kMaxXmlNesting) return std::nullopt;
    if (named(node, "array")) return array(node, depth);
    if (named(node, "object")) return object(node, depth);
    return std::nullopt;
  }

 private:
  // A property without a value element holds undefined.
  std::optional<Value> member(const pugi::xml_node& property, int depth) {
    const pugi::xml_node element = firstElement(property);
    return element ? value(element, depth + 1) : Value::undefined();
  }

  std::optional<Value> array(const pugi::xml_node& node, int depth) {
    Value array = script::newArray(engine_);
    for (const pugi::xml_node& property : node.children()) {
      if (!named(property, "property")) continue;
      // A property whose id is not an integer is skipped, not treated as an error.
      const auto index = indexOf(property.attribute("id").value());
      if (!index) continue;
      const auto element = member(property, depth);
      // One unreadable element makes the whole array, and every container above it, unreadable.
      if (!element) return std::nullopt;
      // The length follows the largest index.
      script::setElement(engine_, *array.array, *index, *element);
    }
    return array;
  }

  std::optional<Value> object(const pugi::xml_node& node, int depth) {
    Value object = Value::fromObject(script::newObject(engine_));
    for (const pugi::xml_node& property : node.children()) {
      // A property without an id attribute is skipped.
      if (!named(property, "property") || !property.attribute("id")) continue;
      const auto value = member(property, depth);
      if (!value) return std::nullopt;
      script::setProperty(engine_, object.object, engine_.intern(property.attribute("id").value()), *value);
    }
    return object;
  }

  Engine& engine_;
};

}  // namespace

std::string writeXmlValue(Engine& engine, const Value& value) {
  Writer writer(engine);
  writer.value(value, 0);
  return std::move(writer.out);
}

std::string writeXmlRequest(Engine& engine, std::string_view name, std::span<const Value> arguments) {
  Writer writer(engine);
  writer.out = "<invoke name=\"";
  // The name is escaped, so quotes and angle brackets in it stay inside the attribute.
  text::appendXmlEscaped(writer.out, name);
  writer.out += "\" returntype=\"xml\"><arguments>";
  for (const Value& argument : arguments) writer.value(argument, 0);
  writer.out += "</arguments></invoke>";
  return std::move(writer.out);
}

std::optional<Value> readXmlValue(Engine& engine, std::string_view xml) {
  pugi::xml_document document;
  if (!parse(document, xml)) return std::nullopt;
  const auto root = rootOf(document);
  return root ? Reader(engine).value(*root, 0) : std::nullopt;
}

std::optional<XmlRequest> readXmlRequest(Engine& engine, std::string_view xml) {
  pugi::xml_document document;
  if (!parse(document, xml)) return std::nullopt;
  const auto root = rootOf(document);
  if (!root) return std::nullopt;
  Reader reader(engine);
  XmlRequest request;
  // Element names are compared without case, so a root named Invoke is read as a request as well.
  if (!named(*root, "invoke")) {
    const auto value = reader.value(*root, 0);
    if (!value) return std::nullopt;
    request.arguments.push_back(*value);
    return request;
  }
  // A missing name attribute gives an empty name, because pugixml returns an empty string for an
  // absent attribute.
  request.name = root->attribute("name").value();
  // Every arguments element is read, in document order, and their values are joined into one list.
  // Text and other non-element children are skipped.
  for (const pugi::xml_node& list : root->children()) {
    if (!named(list, "arguments")) continue;
    for (const pugi::xml_node& argument : list.children()) {
      if (argument.type() != pugi::node_element) continue;
      const auto value = reader.value(argument, 0);
      // Any argument that cannot be read fails the whole request.
      if (!value) return std::nullopt;
      request.arguments.push_back(*value);
    }
  }
  return request;
}

}  // namespace plumet::projector
