// The movie variables scripts bind through FlashPlayer.bindData: each bound
// path's cached value, and how many bound paths pass through each dotted
// prefix, so that FlashPlayer.hud.score reads the cache of "hud.score" with
// "hud" a MovieClip on the way.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "script/runtime/name_table.h"
#include "script/runtime/native_class.h"
#include "script/runtime/value.h"

namespace plumet::hostobjects {

struct MovieBindings {
  script::NameTable<script::Value> values;  // Undefined until read
  script::NameTable<int> prefixes;          // for "a.b.c": "a" and "a.b"
  // MovieClip's class value, held here so that no script can take it away.
  script::Value clipClass;

  // A path already bound keeps its value.
  void bind(std::string_view path);
  void unbind(std::string_view path);
  void clear();
  void mark(script::Engine& engine) const;
};

// A member of the object standing for `path` ("" for FlashPlayer itself)
// read or written through the bindings: a bound path's cached value, or a
// MovieClip for a bound prefix. False when the name is neither.
bool accessBound(script::NativeCall& call, const std::shared_ptr<MovieBindings>& bindings, std::string_view path,
                 script::Atom member, bool write);

// Registers the class; the result is its class value.
script::Value registerMovieClip(script::Engine& engine);

}  // namespace plumet::hostobjects
