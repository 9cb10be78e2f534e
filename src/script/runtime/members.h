// Member and element access for every kind of value: the rules the
// interpreter's property, index, with and delete instructions share with
// native code.
#pragma once

#include <string_view>

#include "script/runtime/value.h"

namespace plumet::script {

class Engine;
struct ClassRecord;

// The class that serves methods and members of a value's tag; null for none.
ClassRecord* typeClassOf(const Engine& engine, const Value& value);

// The one place a class's method callback runs; answers whether it handled
// the method.
bool callClassMethod(Engine& engine, ClassRecord& cls, void* data, Atom method, Value* argv, Value& result);

// Reads a member; `found` tells whether anything had it (no warning given).
Value readMember(Engine& engine, const Value& target, Atom atom, bool& found);
// GETPROP: readMember with the undefined-property warning on a miss.
Value getMember(Engine& engine, const Value& target, Atom atom);
void setMember(Engine& engine, const Value& target, Atom atom, const Value& value);
// Whether a with-object has the member (own or inherited).
bool hasMember(Engine& engine, const Value& target, Atom atom);
void deleteMember(Engine& engine, const Value& target, Atom atom);

Value getElement(Engine& engine, const Value& target, const Value& index);
void setElement(Engine& engine, const Value& target, const Value& index, const Value& value);
void deleteElement(Engine& engine, const Value& target, const Value& index);

// The slot a dotted name such as "settings.list.3" leads to, starting at a
// global and descending into objects by name and arrays by decimal index;
// missing members and elements are created Undefined on the way. Null when
// the walk meets any other container. The slot stays valid until its object
// or array next changes.
Value* resolvePath(Engine& engine, std::string_view path);

// A HostObject held in a variable is destroyed at once by delete.
void releaseVariable(Engine& engine, Value& variable);

}  // namespace plumet::script
