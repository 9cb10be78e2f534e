// What every host object of the projector shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "script/runtime/native_class.h"

namespace plumet::hostobjects {

// An object with state of its own (Application, the settings objects): the
// global `globalName` holds an instance of the declared class holding
// `data`, rather than the class value.
void registerInstance(script::Engine& engine, const script::NativeClass& declaration, script::OwnedData data,
                      std::string_view globalName);

// The i-th argument's text when it is a String.
std::optional<std::string> stringArgument(const script::NativeCall& call, int64_t i);

// The i-th argument when it is an Integer that fits the platform's 32 bits.
std::optional<int32_t> int32Argument(const script::NativeCall& call, int64_t i);

// toString: "[object " + the class's name + "]".
void objectText(script::NativeCall& call);

// For stateless objects: every other member reads as undefined, and
// writes to one keep nothing.
bool noMember(script::NativeCall& call, script::Atom member, bool write);

// `new` on a stateless object: an instance that holds nothing, answering as
// the class value does.
void constructStateless(script::NativeCall& call);

}  // namespace plumet::hostobjects
