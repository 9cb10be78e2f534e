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

// Marks the parser leaves for the code generator; each serves one kind.
enum class NodeFlag : int {
  None = 0,
  TopLevelVar = 1 << 0,      // var: the names are globals
  DeclaresVar = 1 << 1,      // for, for-in: the loop declares its variables
  UsesArguments = 1 << 2,    // function: the body mentions "arguments"
  GlobalReference = 1 << 3,  // identifier: a compiled function's name, always global
  StringKey = 1 << 4,        // object property: the key is a string literal
  IntegerKey = 1 << 5,       // object property: the key is an integer literal
};

constexpr NodeFlag operator|(NodeFlag a, NodeFlag b) {
  return static_cast<NodeFlag>(static_cast<int>(a) | static_cast<int>(b));
}

constexpr NodeFlag operator&(NodeFlag a, NodeFlag b) {
  return static_cast<NodeFlag>(static_cast<int>(a) & static_cast<int>(b));
}

// Only functions, nested function statements and structs carry these, so
// they live apart from the nodes.
struct DeclarationNames {
  std::string declaredName;             // as written; a struct's is its description
  std::string enclosingName;            // nested function: the compiled name of the function around it
  std::vector<std::string> parameters;  // function
};

// Operands and items mean something different for each kind; they are read
// and written through the accessors below, grouped by the kinds they serve.
// An operand a node does not have is null. A name stands for the same slot
// in every kind; names that share a slot never serve the same node.
struct Node {
  NodeKind kind;
  StaticType type = StaticType::Unknown;
  int line = 0;
  TokenKind op = TokenKind::End;
  NodeFlag flags = NodeFlag::None;
  int64_t integer = 0;  // integer literal, integer property key; see also endLine, regExpFlags
  double number = 0;
  std::array<Node*, 4> operands{};
  std::vector<Node*> items;
  // Identifier, string, member name, jump or statement label, catch variable,
  // regular-expression body, compiled function name, struct variable.
  std::string text;
  DeclarationNames* names = nullptr;

  bool has(NodeFlag flag) const { return (flags & flag) == flag; }
  void set(NodeFlag flag) { flags = flags | flag; }

  // ---- expressions ----

  // Unary, postfix.
  Node*& operand() { return operands[0]; }
  const Node* operand() const { return operands[0]; }

  // Comma and the binary operators.
  Node*& left() { return operands[0]; }
  const Node* left() const { return operands[0]; }
  Node*& right() { return operands[1]; }
  const Node* right() const { return operands[1]; }

  // Assign: target = value.
  Node*& target() { return operands[0]; }
  const Node* target() const { return operands[0]; }
  // Assign, object property (text or integer key), return and throw (null:
  // none), switch (the value the cases are compared with).
  Node*& value() { return operands[1]; }
  const Node* value() const { return operands[1]; }

  // Conditional, if, while, do-while; for (null: none).
  Node*& condition() { return operands[0]; }
  const Node* condition() const { return operands[0]; }
  // Conditional, if (else branch null: none).
  Node*& thenBranch() { return operands[1]; }
  const Node* thenBranch() const { return operands[1]; }
  Node*& elseBranch() { return operands[2]; }
  const Node* elseBranch() const { return operands[2]; }

  // Call, new: the callee and the arguments in source order; dllimport: the
  // arguments of its registration call.
  Node*& callee() { return operands[0]; }
  const Node* callee() const { return operands[0]; }
  std::vector<Node*>& arguments() { return items; }
  const std::vector<Node*>& arguments() const { return items; }

  // Member (text: name), index (key), with.
  Node*& object() { return operands[0]; }
  const Node* object() const { return operands[0]; }
  Node*& key() { return operands[1]; }
  const Node* key() const { return operands[1]; }

  // Array: elided elements are undefined nodes.
  std::vector<Node*>& elements() { return items; }
  const std::vector<Node*>& elements() const { return items; }

  // Object: properties are empty nodes (see value).
  std::vector<Node*>& properties() { return items; }
  const std::vector<Node*>& properties() const { return items; }

  // Regular expression (text: body).
  uint8_t regExpFlags() const { return static_cast<uint8_t>(integer); }
  void setRegExpFlags(uint8_t flags) { integer = flags; }

  // ---- statements ----

  // Block, function, switch clause.
  std::vector<Node*>& statements() { return items; }
  const std::vector<Node*>& statements() const { return items; }

  // Function: the line of the body's closing brace.
  int endLine() const { return static_cast<int>(integer); }
  void setEndLine(int line) { integer = line; }

  // Expression statement.
  Node*& expression() { return operands[0]; }
  const Node* expression() const { return operands[0]; }

  // Var: identifiers (see initializer).
  std::vector<Node*>& variables() { return items; }
  const std::vector<Node*>& variables() const { return items; }

  // For: initializer (a var node when the loop declares), update (null: none);
  // var: each identifier's initializer (null: none).
  Node*& initializer() { return operands[1]; }
  const Node* initializer() const { return operands[1]; }
  Node*& update() { return operands[2]; }
  const Node* update() const { return operands[2]; }

  // For-in: variable (an identifier) in collection.
  Node*& variable() { return operands[0]; }
  const Node* variable() const { return operands[0]; }
  Node*& collection() { return operands[1]; }
  const Node* collection() const { return operands[1]; }

  // While, do-while, for, for-in, with, try, catch clause, labelled (text:
  // label).
  Node*& body() { return operands[3]; }
  const Node* body() const { return operands[3]; }

  // Try: catch clauses are empty nodes (text: variable, guard, body); finally
  // body null: none.
  std::vector<Node*>& catchClauses() { return items; }
  const std::vector<Node*>& catchClauses() const { return items; }
  Node*& guard() { return operands[0]; }
  const Node* guard() const { return operands[0]; }
  Node*& finallyBody() { return operands[2]; }
  const Node* finallyBody() const { return operands[2]; }

  // Switch: clauses are empty nodes (case value null: default; statements).
  std::vector<Node*>& clauses() { return items; }
  const std::vector<Node*>& clauses() const { return items; }
  Node*& caseValue() { return operands[1]; }
  const Node* caseValue() const { return operands[1]; }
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
