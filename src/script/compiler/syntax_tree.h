// The syntax tree of one compilation. Nodes live in an arena owned by the
// tree, so freeing a deep tree never recurses.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "script/compiler/token.h"

namespace plumet::script {

enum class NodeKind : uint8_t {
  Comma = 0,
  Assign = 1,
  Conditional = 2,
  Logical = 3,
  Bitwise = 4,
  Equality = 5,
  Relational = 6,
  Shift = 7,
  Multiplicative = 8,
  Additive = 9,
  This = 10,
  Null = 11,
  True = 12,
  False = 13,
  Identifier = 14,
  Double = 15,
  Integer = 16,
  String = 17,
  Call = 18,
  Member = 19,
  Index = 20,
  New = 21,
  Postfix = 26,
  Unary = 27,
  RegExp = 28,
  Array = 29,
  Object = 30,
  Block = 31,
  NestedFunction = 32,
  Var = 33,
  Empty = 34,
  ExpressionStatement = 35,
  If = 36,
  While = 37,
  For = 38,
  ForIn = 39,
  Continue = 40,
  Break = 41,
  Return = 42,
  With = 43,
  Try = 44,
  Throw = 45,
  DoWhile = 46,
  Switch = 47,
  Labelled = 48,
  Function = 49,
  Undefined = 50,
  Struct = 51,
  DllImport = 52,
};

// What the parser knows of a value's type; boolean conditions take the
// boolean-only jumps.
enum class StaticType : uint8_t {
  Unknown = 0,
  Null = 1,
  Boolean = 2,
  Integer = 3,
  String = 4,
  Double = 5,
  Array = 6,
  Object = 7,
  RegExp = 11,
};

// Node flags.
inline constexpr int kTopLevelVar = 1;      // var: names are globals
inline constexpr int kDeclaresVar = 2;      // for, for-in: the loop declares its variables
inline constexpr int kUsesArguments = 4;    // function: the body mentions "arguments"
inline constexpr int kGlobalReference = 8;  // identifier: a compiled function name, always global
inline constexpr int kStringKey = 16;       // object property: the key is a string literal
inline constexpr int kIntegerKey = 32;      // object property: the key is an integer literal

// Only functions and structs carry these, so they live apart from the nodes.
struct DeclarationNames {
  std::string declaredName;
  std::string enclosingName;
  std::vector<std::string> parameters;
};

// Operands by kind (unused ones are null):
//   unary, postfix: operand[0]; binary kinds and comma: operand[0] op operand[1];
//   assign: target, value; conditional: test, yes, no;
//   call, new: callee in operand[0], items = arguments in source order;
//   member: object in operand[0], text = name; index: object, key;
//   array: items (elided elements are undefined nodes);
//   object: items = properties (kind Empty: text or integer key, value in operand[0]);
//   block, function body: items = statements;
//   var: items = identifiers with their initial value in operand[0];
//   if: test, then, else; while: test, body; do-while: body, test;
//   for: init, test, update, body; for-in: variable (identifier), collection, body;
//   break, continue: text = label; return, throw, expression statement: operand[0];
//   with: object, body; try: body in operand[0], finally in operand[1], items = catch
//   clauses (kind Empty: text = name, guard, body);
//   switch: value in operand[0], items = clauses (kind Empty: case value in operand[0],
//   null for default; items = statements); labelled: text = label, operand[0];
//   function: text = compiled name, names: declaredName, parameters; items = body;
//   nested function: text = compiled name, names: declaredName, enclosingName;
//   struct: text = variable, names: declaredName = description;
//   dllimport: items = the arguments of the registration call.
struct Node {
  NodeKind kind;
  StaticType type = StaticType::Unknown;
  int line = 0;
  TokenKind op = TokenKind::End;
  int flags = 0;
  int64_t integer = 0;
  double number = 0;
  std::array<Node*, 4> operand{};
  std::vector<Node*> items;
  std::string text;
  DeclarationNames* names = nullptr;
};

class SyntaxTree {
 public:
  // How much of the tree was made at one point of the parse.
  struct Mark {
    size_t nodes;
    size_t names;
  };

  Node* make(NodeKind kind, int line);
  // The node's declaration names, created on first use.
  DeclarationNames& namesOf(Node* node);

  Mark mark() const { return {madeNodes_, names_.size()}; }
  // Drops every node and name made since the mark; the space is reused by
  // the nodes made next. Nothing made before the mark may point past it.
  void release(Mark mark);

 private:
  // Large fixed chunks: a deque's small blocks would cost one allocation per
  // couple of nodes, and chunks never move, so node pointers stay valid.
  static constexpr size_t kChunkNodes = 1024;
  std::vector<std::unique_ptr<Node[]>> chunks_;
  size_t madeNodes_ = 0;
  std::deque<DeclarationNames> names_;
};

// The static type a node of this kind has by itself.
StaticType staticTypeOf(NodeKind kind);

}  // namespace plumet::script
