// Member and element access for every kind of value: the rules the
// interpreter's property, index, with and delete instructions share with
// native code.
#pragma once

#include "script/runtime/value.h"

namespace plumet::script {

class Engine;
struct ClassRecord;

// The class that serves methods and members of a value's tag; null for none.
ClassRecord* typeClassOf(const Engine& engine, const Value& value);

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

// A HostObject held in a variable is destroyed at once by delete.
void releaseVariable(Engine& engine, Value& variable);

}  // namespace plumet::script
