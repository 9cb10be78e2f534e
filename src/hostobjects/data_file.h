// Script globals kept in an INI document: each value is a section named by
// its path (the global's name, then "." and a member name or an element
// index for each level) with the keys "type" and, for texts, numbers and
// booleans, "value". DataFile writes and reads such documents as files.
#pragma once

#include <span>
#include <string>

#include "platform/ini_document.h"
#include "script/runtime/engine.h"

namespace plumet::hostobjects {

// Values nested deeper than this are left out, as are values that contain
// themselves: they could never be written out in full.
inline constexpr int kMaxSavedDepth = 64;

// Writes each named global, replacing the sections that global had, so an
// array that shrank leaves no stale elements behind; other sections stay.
void saveGlobals(script::Engine& engine, platform::IniDocument& document, std::span<const std::string> names);

// Reads every section back into the globals, in file order.
void loadGlobals(script::Engine& engine, const platform::IniDocument& document);

}  // namespace plumet::hostobjects
