// Script values as the XML of the player's external interface, both ways,
// and the call requests built from them. Host objects travel as handle
// numbers of values the engine keeps pinned until the movie releases them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/runtime/engine.h"
#include "script/runtime/value.h"

namespace plumet::projector {

// Containers nested deeper than this are not followed, either way: a movie's
// request cannot exhaust the stack, nor a script's self-containing array.
inline constexpr int kMaxXmlNesting = 200;

// "<string>...</string>", "<number>...</number>", "<array>...</array>", ...
std::string writeXmlValue(script::Engine& engine, const script::Value& value);
// "<invoke name=... returntype=\"xml\"><arguments>...</arguments></invoke>"
std::string writeXmlRequest(script::Engine& engine, std::string_view name, std::span<const script::Value> arguments);

struct XmlRequest {
  std::string name;
  std::vector<script::Value> arguments;
};

// A value element; nullopt when the text is no readable value. The values
// made are not yet reachable from the engine: keep them on its stack (pass
// them to a call) before anything runs script.
std::optional<script::Value> readXmlValue(script::Engine& engine, std::string_view xml);
// An invoke request; a text whose root is another element reads as a request
// without a name whose one argument is that value.
std::optional<XmlRequest> readXmlRequest(script::Engine& engine, std::string_view xml);

}  // namespace plumet::projector
