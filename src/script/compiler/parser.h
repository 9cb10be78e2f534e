// The parser: tokens to the syntax tree of a whole script. Every syntax error
// ends the compilation through Diagnostics::error.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "script/compiler/diagnostics.h"
#include "script/compiler/lexer.h"
#include "script/compiler/syntax_tree.h"

namespace plumet::script {

// Recursion of the parser and the code generator stops here with "nesting
// too deep", well before the stack could overflow (also under sanitizers).
inline constexpr int kMaxNesting = 200;

struct Program {
  // Completed functions, innermost first; with a sink, both lists stay empty.
  std::vector<Node*> functions;
  std::vector<Node*> main;
};

// Takes the parts of the program as soon as each is complete, so that the
// parser can release their trees: a function's once the outermost function
// around it is through, a top-level statement's once the sink has it.
class ProgramSink {
 public:
  virtual ~ProgramSink() = default;
  // Innermost first.
  virtual void function(const Node& function) = 0;
  // A statement of ".main".
  virtual void statement(const Node& statement) = 0;
};

class Parser {
 public:
  // semicolonWarnings: a left-out semicolon where one may be left out warns.
  Parser(Lexer& lexer, Diagnostics& diagnostics, SyntaxTree& tree, bool semicolonWarnings, ProgramSink* sink = nullptr);

  Program parseProgram();

 private:
  class Nesting;

  void advance();
  bool at(TokenKind kind) const { return token_.kind == kind; }
  bool at(char c) const { return token_.kind == charToken(c); }
  bool take(char c);
  bool take(TokenKind kind);
  [[noreturn]] void syntaxError(const char* message);
  void expect(char c, const char* message);
  void semicolon();
  Node* make(NodeKind kind) { return tree_.make(kind, token_.line); }
  Node* make(NodeKind kind, int line) { return tree_.make(kind, line); }
  std::string identifier(const char* message);

  Node* parseStatement();
  Node* parseFunctionStatement();
  std::string parseFunction(int line, std::string* declaredName);
  Node* parseBlock();
  Node* parseVar(bool topLevel);
  Node* parseIf();
  Node* parseWhile();
  Node* parseDo();
  Node* parseFor();
  Node* parseJump(NodeKind kind);
  Node* parseReturn();
  Node* parseWith();
  Node* parseSwitch();
  Node* parseThrow();
  Node* parseTry();
  Node* parseExpressionStatement();
  Node* parseStruct();
  Node* parseDllImport();
  std::string parseStructMembers(std::set<std::string>& names);
  bool parseTypeText(std::string& text, bool allowVoid);
  Node* condition();
  Node* substatement();

  Node* parseExpression();
  Node* parseAssignment();
  Node* parseConditional();
  Node* parseBinary(int level);
  Node* parseUnary();
  Node* parsePostfix();
  Node* parseCall();
  Node* parseMember();
  Node* parsePrimary();
  Node* parseArray();
  Node* parseObject();
  void parseArguments(Node* call);
  Node* binary(NodeKind kind, TokenKind op, Node* left, Node* right, int line);
  Node* fold(TokenKind op, Node* left, Node* right, int line);
  Node* stringNode(std::string text, int line);

  Lexer& lexer_;
  Diagnostics& diagnostics_;
  SyntaxTree& tree_;
  bool semicolonWarnings_;
  ProgramSink* sink_;
  Token token_;
  int lastLine_ = 0;
  int depth_ = 0;
  int blockDepth_ = 0;
  int anonymousFunctions_ = 0;
  int argumentsUses_ = 0;
  std::vector<std::string> functionStack_;  // compiled names of the functions being parsed
  std::set<std::string> structNames_;
  Program program_;
};

}  // namespace plumet::script
