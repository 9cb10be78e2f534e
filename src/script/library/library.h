// The built-in classes and global functions, registered in this order when
// an engine is created: global values and functions, Date, Math, Array,
// Boolean, Function, Number, String, RegExp, Object, then the host objects,
// then eval and evals.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "script/runtime/engine.h"
#include "script/runtime/value.h"

namespace plumet::script {

struct NativeCall;

// An engine with the library and the options' host objects registered;
// null when the memory for them cannot be had.
std::unique_ptr<Engine> createEngine(const EngineOptions& options = {});

void registerGlobalFunctions(Engine& engine);  // NaN, Infinity, parseInt, ..., trace
void registerDateClass(Engine& engine);
void registerMathClass(Engine& engine);
void registerArrayClass(Engine& engine);
void registerBooleanClass(Engine& engine);
void registerFunctionClass(Engine& engine);
void registerNumberClass(Engine& engine);
void registerStringClass(Engine& engine);
void registerObjectClass(Engine& engine);
// RegExp comes with String: its values are what the string methods take as
// patterns and what regular-expression literals load as.
void registerRegExpClass(Engine& engine);
// The URI functions come with the projector's own globals but behave as
// library functions; hosts without those globals may register them alone.
void registerUriFunctions(Engine& engine);
// What encodeURI and decodeURI make of a text, for hosts that store script
// strings; nullopt where the function would trace "Invalid URI string".
std::optional<std::u16string> encodeUriText(std::u16string_view text);
std::optional<std::u16string> decodeUriText(std::u16string_view text);

// valueOf for the receiver itself, or on the class value the global that
// holds the class.
void valueOfReceiver(NativeCall& call);

}  // namespace plumet::script
