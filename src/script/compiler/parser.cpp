/*
 * Turns the lexer's tokens into Node trees allocated in a SyntaxTree: statements by recursive
 * descent and binary expressions by precedence climbing, with each recursive path passing through
 * a Nesting guard on depth_. Functions are pulled out as they finish. Each is handed to the
 * ProgramSink when there is one, or collected in program_.functions when there is not. With a
 * sink, tree marks let the parser release a top-level statement's nodes once the sink has seen
 * them. All parse methods share one current token in token_, and lastLine_ holds the line of the
 * token consumed before it; error lines and the line-break rules for semicolons, labels and return
 * values both depend on it. Struct and dllimport declarations become description text and string
 * nodes, and literal sums are folded while parsing.
 */
#include "script/compiler/parser.h"

#include <utility>

#include "script/unit/unit_format.h"

namespace plumet::script {
namespace {

// Relies on the TokenKind order: the keywords form two contiguous ranges, Break through False and
// Undefined through As. It is only used to pick the error message for a bad variable name.
bool isKeyword(TokenKind kind) {
  const int k = static_cast<int>(kind);
  return (k >= static_cast<int>(TokenKind::Break) && k <= static_cast<int>(TokenKind::False)) ||
         (k >= static_cast<int>(TokenKind::Undefined) && k <= static_cast<int>(TokenKind::As));
}

// Plain "=" and the eleven compound forms. parseAssignment uses this to decide whether the
// conditional expression it just read is an assignment target.
bool isAssignmentOperator(TokenKind kind) {
  switch (kind) {
    case charToken('='):
    case TokenKind::MultiplyAssign:
    case TokenKind::DivideAssign:
    case TokenKind::ModuloAssign:
    case TokenKind::AddAssign:
    case TokenKind::SubtractAssign:
    case TokenKind::AndAssign:
    case TokenKind::XorAssign:
    case TokenKind::OrAssign:
    case TokenKind::ShiftLeftAssign:
    case TokenKind::ShiftRightAssign:
    case TokenKind::UnsignedShiftRightAssign:
      return true;
    default:
      return false;
  }
}

// Only identifiers, member accesses and index expressions may be assigned or take ++ and --. For
// example "a.b = 1" passes and "f() = 1" is rejected. A parenthesized identifier passes too, since
// parsePrimary returns the inner node itself.
bool isAssignable(const Node* node) {
  return node->kind == NodeKind::Identifier || node->kind == NodeKind::Member || node->kind == NodeKind::Index;
}

// One row of the operator table: the token, the node kind it builds, and its level, where a higher
// level binds tighter.
struct BinaryOperator {
  TokenKind token;
  NodeKind kind;
  int precedence;
};

// Lowest precedence first; all of them are left-associative.
constexpr BinaryOperator kBinaryOperators[] = {
    {TokenKind::LogicalOr, NodeKind::Logical, 0},
    {TokenKind::LogicalAnd, NodeKind::Logical, 1},
    {charToken('|'), NodeKind::Bitwise, 2},
    {charToken('^'), NodeKind::Bitwise, 3},
    {charToken('&'), NodeKind::Bitwise, 4},
    {TokenKind::Equal, NodeKind::Equality, 5},
    {TokenKind::NotEqual, NodeKind::Equality, 5},
    {TokenKind::StrictEqual, NodeKind::Equality, 5},
    {TokenKind::StrictNotEqual, NodeKind::Equality, 5},
    {charToken('<'), NodeKind::Relational, 6},
    {charToken('>'), NodeKind::Relational, 6},
    {TokenKind::LessEqual, NodeKind::Relational, 6},
    {TokenKind::GreaterEqual, NodeKind::Relational, 6},
    {TokenKind::ShiftLeft, NodeKind::Shift, 7},
    {TokenKind::ShiftRight, NodeKind::Shift, 7},
    {TokenKind::UnsignedShiftRight, NodeKind::Shift, 7},
    {charToken('+'), NodeKind::Additive, 8},
    {charToken('-'), NodeKind::Additive, 8},
    {charToken('*'), NodeKind::Multiplicative, 9},
    {charToken('/'), NodeKind::Multiplicative, 9},
    {charToken('%'), NodeKind::Multiplicative, 9},
};

// A linear search over the table. A null result means the token ends the binary expression, as
// ")", "?", ":" or an assignment operator do.
const BinaryOperator* binaryOperator(TokenKind kind) {
  for (const auto& entry : kBinaryOperators) {
    if (entry.token == kind) return &entry;
  }
  return nullptr;
}

// The prefix operators. ++ and -- are also accepted here, and parseUnary then checks that their
// operand is assignable.
bool isUnaryOperator(TokenKind kind) {
  switch (kind) {
    case charToken('!'):
    case charToken('-'):
    case charToken('+'):
    case charToken('~'):
    case TokenKind::Delete:
    case TokenKind::Typeof:
    case TokenKind::Void:
    case TokenKind::Increment:
    case TokenKind::Decrement:
      return true;
    default:
      return false;
  }
}

// The type names that native declarations accept without "unsigned". Names of structs declared
// earlier are accepted as well.
constexpr std::string_view kTypeNames[] = {"char",  "short",  "long",    "int",    "int64",
                                           "float", "double", "pointer", "String", "Boolean"};
// The subset that may follow "unsigned". For example "unsigned int" is known and "unsigned float"
// is not.
constexpr std::string_view kUnsignedTypeNames[] = {"char", "short", "long", "int", "int64"};
// Calling conventions accepted after the library name in a dllimport.
constexpr std::string_view kCallTypes[] = {"stdcall", "cdecl", "pascal", "fastcall"};

// Exact comparison against each entry, with N taken from the array's declared size.
template <size_t N>
bool contains(const std::string_view (&names)[N], std::string_view name) {
  for (const auto candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

// A count in brackets after a member name, as its description attribute.
std::string countAttribute(int64_t count) {
  // For example, a count of 4 gives ` count="4"`. The leading space lets it follow the type
  // attribute directly.
  return " count=\"" + std::to_string(count) + '"';
}

}  // namespace

// Counts the parser's recursion; every recursive path passes through one.
class Parser::Nesting {
 public:
  // The check comes before the increment, so the error is reported once depth_ has already reached
  // kMaxNesting.
  explicit Nesting(Parser& parser) : parser_(parser) {
    if (parser_.depth_ >= kMaxNesting) parser_.syntaxError("nesting too deep");
    ++parser_.depth_;
  }
  // Runs on every exit from the guarded scope, including stack unwinding, so depth_ always returns
  // to its value at entry.
  ~Nesting() { --parser_.depth_; }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  Parser& parser_;
};

// The sink is optional. When it is null, statements and functions accumulate in program_ and
// parseProgram returns them.
Parser::Parser(Lexer& lexer, Diagnostics& diagnostics, SyntaxTree& tree, bool semicolonWarnings, ProgramSink* sink)
    : lexer_(lexer), diagnostics_(diagnostics), tree_(tree), semicolonWarnings_(semicolonWarnings), sink_(sink) {}

// Records the line of the token being left before the next token is read into token_, reusing its
// buffer. lastLine_ is therefore the line of the last consumed token.
void Parser::advance() {
  lastLine_ = token_.line;
  lexer_.readToken(token_);
}

// Consumes the current token only when it matches. Callers treat false as "not present" and
// nothing is consumed.
bool Parser::take(char c) {
  if (!at(c)) return false;
  advance();
  return true;
}

bool Parser::take(TokenKind kind) {
  if (!at(kind)) return false;
  advance();
  return true;
}

// Reports at lastLine_, the line of the last consumed token, which is not necessarily the line of
// the token that failed.
void Parser::syntaxError(const char* message) {
  diagnostics_.error(lastLine_, "syntax error: %s", message);
}

// Consumes c or reports the given message.
void Parser::expect(char c, const char* message) {
  if (!take(c)) syntaxError(message);
}

// A semicolon may be left out before "}", at the end and at a line break.
void Parser::semicolon() {
  if (take(';')) return;
  if (at('}') || at(TokenKind::End) || token_.line > lastLine_) {
    if (semicolonWarnings_) diagnostics_.warning(lastLine_, "%s", "missing ;");
    return;
  }
  // Reached when two statements share a line with no semicolon, as in "x = 1 y = 2".
  diagnostics_.error(lastLine_, "%s", "missing ;");
}

// Moves the name out of token_ before advance reuses its buffer for the next token.
std::string Parser::identifier(const char* message) {
  if (!at(TokenKind::Identifier)) syntaxError(message);
  std::string name = std::move(token_.text);
  advance();
  return name;
}

// Primes token_ by calling the lexer directly, so lastLine_ keeps the value it had before parsing
// began.
Program Parser::parseProgram() {
  lexer_.readToken(token_);
  while (!at(TokenKind::End)) {
    // The mark precedes the statement, so every node built for it can be released once the sink
    // has seen it. Functions inside the statement have already gone to the sink from
    // parseFunction.
    const SyntaxTree::Mark start = tree_.mark();
    Node* statement = parseStatement();
    // A null result means the current token could start neither a statement nor an expression.
    if (statement == nullptr) syntaxError("invalid statement");
    // Without a sink, the nodes stay in the tree and the statement is kept in program_.main.
    if (sink_ == nullptr) {
      program_.main.push_back(statement);
      continue;
    }
    sink_->statement(*statement);
    tree_.release(start);
  }
  // program_ is moved out, so a second call would start from a moved-from Program.
  return std::move(program_);
}

// ---- statements ----

Node* Parser::parseStatement() {
  // One guard per statement bounds the depth reached through nested blocks, ifs and loops.
  Nesting nesting(*this);
  switch (token_.kind) {
    case charToken('{'):
      return parseBlock();
    case TokenKind::Var: {
      // A var is top-level only outside every function and every block. A var in a for-loop head
      // is parsed separately and is never marked.
      Node* var = parseVar(functionStack_.empty() && blockDepth_ == 0);
      semicolon();
      return var;
    }
    // A lone ";" becomes an Empty node.
    case charToken(';'): {
      Node* empty = make(NodeKind::Empty);
      advance();
      return empty;
    }
    case TokenKind::If:
      return parseIf();
    case TokenKind::While:
      return parseWhile();
    case TokenKind::Do:
      return parseDo();
    case TokenKind::For:
      return parseFor();
    case TokenKind::Continue:
      return parseJump(NodeKind::Continue);
    case TokenKind::Break:
      return parseJump(NodeKind::Break);
    case TokenKind::Return:
      return parseReturn();
    case TokenKind::With:
      return parseWith();
    case TokenKind::Switch:
      return parseSwitch();
    case TokenKind::Throw:
      return parseThrow();
    case TokenKind::Try:
      return parseTry();
    case TokenKind::Function:
      return parseFunctionStatement();
    case TokenKind::Struct:
      return parseStruct();
    case TokenKind::DllImport:
      return parseDllImport();
    default:
      return parseExpressionStatement();
  }
}

// Used for the bodies of control statements, where a missing statement is an error rather than a
// null result.
Node* Parser::substatement() {
  Node* statement = parseStatement();
  if (statement == nullptr) syntaxError("invalid statement");
  return statement;
}

// parseFunction has already registered the function under its compiled name. A declaration at the
// outermost level, or one without a name, therefore leaves only an Empty statement. A named
// declaration inside another function becomes a NestedFunction node. Its text holds the generated
// compiled name, and its names hold the declared name and the enclosing function's compiled name.
Node* Parser::parseFunctionStatement() {
  const int line = token_.line;
  std::string declared;
  std::string compiled = parseFunction(line, &declared);
  if (functionStack_.empty() || declared.empty()) return make(NodeKind::Empty, line);
  Node* node = make(NodeKind::NestedFunction, line);
  node->text = std::move(compiled);
  DeclarationNames& names = tree_.namesOf(node);
  names.declaredName = std::move(declared);
  names.enclosingName = functionStack_.back();
  return node;
}

// Returns the compiled name. Anonymous functions and functions declared in
// another function get a generated name, since functions share one global
// namespace.
std::string Parser::parseFunction(int line, std::string* declaredName) {
  // Entered at the "function" keyword and left after the closing brace. A function body inside a
  // function body counts toward the depth limit.
  Nesting nesting(*this);
  // Only the outermost function releases its nodes to the sink mark. Nested functions lie inside
  // its range and are released together with it.
  const bool outermost = functionStack_.empty();
  const SyntaxTree::Mark start = tree_.mark();
  advance();
  std::string declared;
  if (at(TokenKind::Identifier)) {
    declared = std::move(token_.text);
    advance();
  } else if (!at('(')) {
    syntaxError("illegal function name");
  }
  // anonymousFunctions_ counts across the whole parse, so generated names never repeat. For
  // example, the first anonymous function gets the prefix plus "0" and the next one "1". A named
  // function at the outermost level keeps its own name, while a named function inside another
  // function also gets a generated one.
  std::string compiled = declared.empty() || !functionStack_.empty()
                             ? std::string(kAnonymousFunctionPrefix) + std::to_string(anonymousFunctions_++)
                             : declared;
  Node* function = make(NodeKind::Function, line);
  function->text = compiled;
  DeclarationNames& names = tree_.namesOf(function);
  names.declaredName = declared;
  // An empty list "()" is allowed. Otherwise names must be separated by commas, so "(a,)" fails at
  // the identifier.
  expect('(', "missing ( before formal parameters");
  if (!at(')')) {
    for (;;) {
      names.parameters.push_back(identifier("illegal identifier"));
      if (!take(',')) break;
    }
  }
  expect(')', "missing ) after formal parameters");
  if (!at('{')) syntaxError("invalid function body");
  advance();

  // The count of "arguments" uses and the block depth are both per function. They restart at zero
  // for this body and are restored afterwards, so uses inside a nested function do not mark the
  // enclosing one.
  const int outerUses = std::exchange(argumentsUses_, 0);
  const int outerBlocks = std::exchange(blockDepth_, 0);
  // While the body is parsed, nested declarations see this compiled name as their enclosing name,
  // and parseVar sees a non-empty stack.
  functionStack_.push_back(compiled);
  while (!at('}')) {
    Node* statement = parseStatement();
    if (statement == nullptr) syntaxError("missing } after block");
    function->statements().push_back(statement);
  }
  // The end line is the line of the closing brace.
  function->setEndLine(token_.line);
  advance();
  functionStack_.pop_back();
  // Set when the body itself named the identifier "arguments".
  if (argumentsUses_ > 0) function->set(NodeFlag::UsesArguments);
  argumentsUses_ = outerUses;
  blockDepth_ = outerBlocks;
  // A function goes out as soon as its body is complete, so nested functions reach the sink, or
  // program_.functions, before the function that encloses them.
  if (sink_ != nullptr) {
    sink_->function(*function);
    if (outermost) tree_.release(start);
  } else {
    program_.functions.push_back(function);
  }
  if (declaredName != nullptr) *declaredName = std::move(declared);
  return compiled;
}

// blockDepth_ counts open braces within the current function. For example, "{ var x; }" at the
// outermost level does not produce a TopLevelVar.
Node* Parser::parseBlock() {
  Node* block = make(NodeKind::Block);
  advance();
  ++blockDepth_;
  while (!at('}')) {
    Node* statement = parseStatement();
    if (statement == nullptr) syntaxError("missing } after block");
    block->statements().push_back(statement);
  }
  --blockDepth_;
  advance();
  return block;
}

// Each declared name becomes an Identifier node with an optional initializer. Initializers are
// parsed by parseAssignment, so in "var a = 1, b" the comma separates declarators and does not
// form a comma expression.
Node* Parser::parseVar(bool topLevel) {
  Node* var = make(NodeKind::Var);
  if (topLevel) var->set(NodeFlag::TopLevelVar);
  advance();
  for (;;) {
    if (!at(TokenKind::Identifier))
      syntaxError(isKeyword(token_.kind) ? "illegal identifier" : "missing variable name");
    Node* name = make(NodeKind::Identifier);
    name->text = std::move(token_.text);
    advance();
    if (take('=')) {
      name->initializer() = parseAssignment();
      if (name->initializer() == nullptr) syntaxError("invalid variable initialization");
    }
    var->variables().push_back(name);
    if (!take(',')) break;
  }
  return var;
}

// The parenthesized test shared by if, while and do-while. Commas inside it form comma
// expressions.
Node* Parser::condition() {
  expect('(', "missing ( before condition");
  Node* test = parseExpression();
  if (test == nullptr) syntaxError("invalid condition expression");
  expect(')', "missing ) after condition");
  return test;
}

// A nested if reaches the else first, so an else binds to the nearest if.
Node* Parser::parseIf() {
  Node* node = make(NodeKind::If);
  advance();
  node->condition() = condition();
  node->thenBranch() = substatement();
  if (take(TokenKind::Else)) node->elseBranch() = substatement();
  return node;
}

Node* Parser::parseWhile() {
  Node* node = make(NodeKind::While);
  advance();
  node->condition() = condition();
  node->body() = substatement();
  return node;
}

// The trailing semicolon follows the same omission rules as any other statement's.
Node* Parser::parseDo() {
  Node* node = make(NodeKind::DoWhile);
  advance();
  node->body() = substatement();
  if (!take(TokenKind::While)) syntaxError("missing while after do-loop body");
  node->condition() = condition();
  semicolon();
  return node;
}

// The head is parsed before it is known whether this is a for or a for-in loop. "in" is not in the
// operator table, so expression parsing stops in front of it and the next token decides.
Node* Parser::parseFor() {
  const int line = token_.line;
  advance();
  expect('(', "missing ( after for");
  Node* init = nullptr;
  bool declares = false;
  if (at(TokenKind::Var)) {
    init = parseVar(false);
    declares = true;
  } else if (!at(';')) {
    init = parseExpression();
    if (init == nullptr) syntaxError("invalid for-loop initializer or for-in expression");
  }
  if (take(TokenKind::In)) {
    Node* variable = init;
    if (declares) {
      // For example, "for (var a, b in o)" is rejected. With a single declarator, that
      // declarator's Identifier node becomes the loop variable.
      if (init->variables().size() > 1) syntaxError("more than one variable declaration");
      variable = init->variables().front();
    } else if (init == nullptr || init->kind != NodeKind::Identifier) {
      syntaxError("illegal identifier");
    }
    Node* node = make(NodeKind::ForIn, line);
    if (declares) node->set(NodeFlag::DeclaresVar);
    node->variable() = variable;
    node->collection() = parseExpression();
    if (node->collection() == nullptr) syntaxError("invalid for-loop initializer or for-in expression");
    expect(')', "missing ) after for-loop control");
    node->body() = substatement();
    return node;
  }
  // The classic form. Each of the three parts may be empty, and the null pointers are kept in the
  // node.
  Node* node = make(NodeKind::For, line);
  if (declares) node->set(NodeFlag::DeclaresVar);
  node->initializer() = init;
  expect(';', "missing ; after for-loop initializer");
  if (!at(';')) {
    node->condition() = parseExpression();
    if (node->condition() == nullptr) syntaxError("invalid for-loop condition expression");
  }
  expect(';', "missing ; after for-loop condition");
  if (!at(')')) {
    node->update() = parseExpression();
    if (node->update() == nullptr) syntaxError("invalid for-loop control expression");
  }
  expect(')', "missing ) after for-loop control");
  node->body() = substatement();
  return node;
}

// A label is taken only when it is on the same line as the keyword. In "break" followed by "foo"
// on the next line, foo starts the next statement.
Node* Parser::parseJump(NodeKind kind) {
  Node* node = make(kind);
  advance();
  if (at(TokenKind::Identifier) && token_.line == lastLine_) {
    node->text = std::move(token_.text);
    advance();
  }
  semicolon();
  return node;
}

// A value is returned only if it starts on the same line as "return". "return" followed by "x" on
// the next line returns nothing, and x is parsed as the next statement.
Node* Parser::parseReturn() {
  Node* node = make(NodeKind::Return);
  advance();
  if (take(';')) return node;
  if (at('}') || at(TokenKind::End) || token_.line > lastLine_) {
    semicolon();
    return node;
  }
  node->value() = parseExpression();
  if (node->value() == nullptr) syntaxError("invalid return");
  semicolon();
  return node;
}

// The body goes through parseStatement and its null check, so an empty body is reported as
// "invalid with block".
Node* Parser::parseWith() {
  Node* node = make(NodeKind::With);
  advance();
  expect('(', "missing ( before with-statement object");
  node->object() = parseExpression();
  if (node->object() == nullptr) syntaxError("invalid with-statement object");
  expect(')', "missing ) after with-statement object");
  node->body() = parseStatement();
  if (node->body() == nullptr) syntaxError("invalid with block");
  return node;
}

// Each clause is an Empty node holding its statements. A null caseValue marks the default clause.
Node* Parser::parseSwitch() {
  Node* node = make(NodeKind::Switch);
  advance();
  expect('(', "missing ( before switch expression");
  node->value() = parseExpression();
  if (node->value() == nullptr) syntaxError("invalid switch expression");
  expect(')', "missing ) after switch expression");
  expect('{', "missing { before switch body");
  bool hasDefault = false;
  while (!take('}')) {
    Node* clause = make(NodeKind::Empty);
    if (take(TokenKind::Case)) {
      clause->caseValue() = parseExpression();
      if (clause->caseValue() == nullptr) syntaxError("invalid case expression");
    } else if (at(TokenKind::Default)) {
      // A second default is reported at its own line, and parsing continues.
      if (hasDefault) diagnostics_.error(token_.line, "%s", "more than one switch default");
      hasDefault = true;
      advance();
    } else {
      syntaxError("missing } after switch block");
    }
    expect(':', "missing : after case label");
    // A clause's statements run until the next label or the closing brace, so several clauses may
    // share no statements, as in "case 1: case 2: f();".
    while (!at(TokenKind::Case) && !at(TokenKind::Default) && !at('}')) {
      Node* statement = parseStatement();
      if (statement == nullptr) syntaxError("missing } after switch block");
      clause->statements().push_back(statement);
    }
    node->clauses().push_back(clause);
  }
  return node;
}

// Unlike return, the value is always parsed, even when it starts on the next line.
Node* Parser::parseThrow() {
  Node* node = make(NodeKind::Throw);
  advance();
  node->value() = parseExpression();
  if (node->value() == nullptr) syntaxError("invalid throw");
  semicolon();
  return node;
}

// Any number of catch clauses is allowed, each naming its variable in text and optionally guarded
// by "if" and an expression. At least one catch or a finally is required.
Node* Parser::parseTry() {
  Node* node = make(NodeKind::Try);
  advance();
  node->body() = substatement();
  while (at(TokenKind::Catch)) {
    Node* clause = make(NodeKind::Empty);
    advance();
    expect('(', "missing ( before catch");
    clause->text = identifier("missing identifier in catch");
    if (take(TokenKind::If)) {
      clause->guard() = parseExpression();
      if (clause->guard() == nullptr) syntaxError("invalid expression");
    }
    expect(')', "missing ) after catch");
    clause->body() = substatement();
    node->catchClauses().push_back(clause);
  }
  if (take(TokenKind::Finally)) node->finallyBody() = substatement();
  if (node->catchClauses().empty() && node->finallyBody() == nullptr) syntaxError("missing catch or finally after try");
  return node;
}

// Returns null when no expression starts at the current token, leaving callers to report it. An
// identifier followed by ":" on the same line becomes a label instead, as in "outer: for (...)".
// The statement node gets the line of the expression's first token.
Node* Parser::parseExpressionStatement() {
  const int line = token_.line;
  Node* expression = parseExpression();
  if (expression == nullptr) return nullptr;
  if (expression->kind == NodeKind::Identifier && at(':') && token_.line == lastLine_) {
    advance();
    Node* node = make(NodeKind::Labelled, line);
    node->text = expression->text;
    node->body() = parseStatement();
    if (node->body() == nullptr) syntaxError("invalid label");
    return node;
  }
  semicolon();
  Node* node = make(NodeKind::ExpressionStatement, line);
  node->expression() = expression;
  return node;
}

// ---- native declarations ----

bool Parser::parseTypeText(std::string& text, bool allowVoid) {
  bool isUnsigned = false;
  if (at(TokenKind::Identifier) && token_.text == "unsigned") {
    isUnsigned = true;
    advance();
  }
  if (allowVoid && !isUnsigned && at(TokenKind::Void)) {
    // "void" is also the operator keyword.
    text = "void";
    advance();
    if (take('*')) text += '*';
    return true;
  }
  // Names of structs declared so far count as types, so a struct can use only structs declared
  // before it.
  if (!at(TokenKind::Identifier)) return false;
  const std::string& name = token_.text;
  const bool known = isUnsigned
                         ? contains(kUnsignedTypeNames, name)
                         : contains(kTypeNames, name) || structNames_.contains(name) || (allowVoid && name == "void");
  if (!known) return false;
  text = (isUnsigned ? "unsigned " : "") + name;
  advance();
  if (take('*')) text += '*';
  return true;
}

// Wraps a piece of text as a String node. Struct descriptions use the tree's names instead, and
// dllimport uses these nodes for its parts.
Node* Parser::stringNode(std::string text, int line) {
  Node* node = make(NodeKind::String, line);
  node->text = std::move(text);
  return node;
}

// Builds the member description text, starting at the opening brace. Each nesting level has its
// own set of names for duplicate detection. For example, "int a[4];" adds `<a type="int"
// count="4"></a>`, and a nested struct's members appear between its open and close tags.
std::string Parser::parseStructMembers(std::set<std::string>& names) {
  Nesting nesting(*this);
  advance();
  std::string description;
  while (!take('}')) {
    std::string type;
    std::string nested;
    bool isStruct = false;
    if (take(TokenKind::Struct)) {
      if (!at('{')) syntaxError("missing { after structure");
      std::set<std::string> nestedNames;
      nested = parseStructMembers(nestedNames);
      isStruct = true;
      type = take('*') ? "struct*" : "struct";
    } else if (!parseTypeText(type, false)) {
      syntaxError("invalid structure member");
    }
    if (!at(TokenKind::Identifier)) syntaxError(isStruct ? "structure must have a name" : "invalid structure member");
    std::string name = std::move(token_.text);
    advance();
    if (!names.insert(name).second) syntaxError("structure member redefined");
    std::string count;
    if (take('[')) {
      // An element count must be a positive integer literal, so both "[0]" and "[n]" are rejected.
      if (!at(TokenKind::Integer) || token_.integer <= 0) syntaxError("invalid structure member");
      count = countAttribute(token_.integer);
      advance();
      if (!take(']')) syntaxError("invalid structure member");
    }
    // The semicolon after a member is optional.
    take(';');
    description += '<' + name + " type=\"" + type + '"' + count + '>' + nested + "</" + name + '>';
  }
  return description;
}

// The name follows the closing brace and is registered only after the members are parsed, so a
// struct cannot name itself as a member type. For example, "struct { int a; } S" stores `<S
// type="struct"><a type="int"></a></S>` as the declared name and "S" as the text.
Node* Parser::parseStruct() {
  Node* node = make(NodeKind::Struct);
  advance();
  if (!at('{')) syntaxError("missing { after structure");
  std::set<std::string> members;
  const std::string body = parseStructMembers(members);
  if (!at(TokenKind::Identifier)) syntaxError("structure must have a name");
  std::string name = std::move(token_.text);
  if (structNames_.contains(name)) syntaxError("structure redefined");
  advance();
  take(';');
  structNames_.insert(name);
  tree_.namesOf(node).declaredName = '<' + name + " type=\"struct\">" + body + "</" + name + '>';
  node->text = std::move(name);
  return node;
}

// Reads a library name (string or identifier), a call type, a return type, the function name,
// argument types and an optional "as" alias. The node's arguments are laid out as library,
// function name, alias, call type, return type, then one String node per argument type. The alias
// defaults to the function name.
Node* Parser::parseDllImport() {
  Node* node = make(NodeKind::DllImport);
  const int line = node->line;
  advance();
  Node* library = nullptr;
  if (at(TokenKind::String)) {
    library = stringNode(std::move(token_.text), token_.line);
  } else if (at(TokenKind::Identifier)) {
    library = make(NodeKind::Identifier);
    library->text = std::move(token_.text);
  } else {
    syntaxError("invalid dll name");
  }
  advance();
  if (!at(TokenKind::Identifier) || !contains(kCallTypes, token_.text)) {
    syntaxError("invalid call type; a valid call type must be either stdcall, cdecl, pascal, or fastcall");
  }
  std::string callType = std::move(token_.text);
  advance();
  std::string returnType;
  // Only the return type may be "void" or "void*".
  if (!parseTypeText(returnType, true)) syntaxError("invalid return type");
  if (!at(TokenKind::Identifier)) syntaxError("invalid function name");
  std::string function = std::move(token_.text);
  advance();
  if (!take('(')) syntaxError("missing ( after function name");
  std::vector<std::string> argumentTypes;
  if (!take(')')) {
    for (;;) {
      std::string type;
      if (!parseTypeText(type, false)) syntaxError("invalid argument type");
      argumentTypes.push_back(std::move(type));
      if (at(TokenKind::Identifier)) advance();  // parameter names document only
      if (take(',')) continue;
      if (take(')')) break;
      syntaxError("missing , after argument");
    }
  }
  std::string alias = function;
  if (take(TokenKind::As)) {
    if (!at(TokenKind::Identifier)) syntaxError("invalid alias name of the imported function");
    alias = std::move(token_.text);
    advance();
  }
  take(';');
  node->arguments() = {library, stringNode(function, line), stringNode(std::move(alias), line),
                       stringNode(std::move(callType), line), stringNode(std::move(returnType), line)};
  for (auto& type : argumentTypes) node->arguments().push_back(stringNode(std::move(type), line));
  return node;
}

// ---- expressions ----

Node* Parser::parseExpression() {
  // Commas associate to the left: "a, b, c" becomes Comma(Comma(a, b), c).
  Node* left = parseAssignment();
  if (left == nullptr) return nullptr;
  while (at(',')) {
    const int line = token_.line;
    advance();
    Node* right = parseAssignment();
    if (right == nullptr) syntaxError("invalid expression");
    Node* comma = make(NodeKind::Comma, line);
    comma->left() = left;
    comma->right() = right;
    left = comma;
  }
  return left;
}

// The target is parsed as a conditional expression and checked afterwards. The value recurses, so
// "a = b = 1" becomes Assign(a, Assign(b, 1)).
Node* Parser::parseAssignment() {
  Nesting nesting(*this);
  Node* target = parseConditional();
  if (target == nullptr || !isAssignmentOperator(token_.kind)) return target;
  if (!isAssignable(target)) syntaxError("invalid expression");
  Node* node = make(NodeKind::Assign);
  node->op = token_.kind;
  advance();
  // In "x = function () {...}", the function is compiled and registered like any other. The value
  // then becomes an Identifier with the GlobalReference flag, naming the function's compiled name.
  if (node->op == charToken('=') && at(TokenKind::Function)) {
    Node* reference = make(NodeKind::Identifier);
    reference->text = parseFunction(reference->line, nullptr);
    reference->set(NodeFlag::GlobalReference);
    node->target() = target;
    node->value() = reference;
    return node;
  }
  Node* value = parseAssignment();
  if (value == nullptr) syntaxError("invalid expression");
  node->target() = target;
  node->value() = value;
  return node;
}

// Both branches are parsed by parseAssignment, so "c ? a = 1 : b" is accepted and the branches
// cannot contain bare commas.
Node* Parser::parseConditional() {
  Node* test = parseBinary(0);
  if (test == nullptr || !at('?')) return test;
  Node* node = make(NodeKind::Conditional);
  advance();
  node->condition() = test;
  node->thenBranch() = parseAssignment();
  if (node->thenBranch() == nullptr) syntaxError("invalid expression");
  expect(':', "missing : in conditional expression");
  node->elseBranch() = parseAssignment();
  if (node->elseBranch() == nullptr) syntaxError("invalid expression");
  return node;
}

// Precedence climbing: one frame per level actually used, so that a long
// chain of operators costs no stack.
Node* Parser::parseBinary(int level) {
  Node* left = parseUnary();
  if (left == nullptr) return nullptr;
  for (;;) {
    // An operator below the current level returns to the caller that handles it. For example, in
    // "1 - 2 * 3 - 4" at level 0, the first "-" (8) parses its right side at level 9, which takes
    // "2 * 3" but stops at the second "-". The loop then builds (1 - 2*3) - 4, which keeps left
    // associativity.
    const BinaryOperator* op = binaryOperator(token_.kind);
    if (op == nullptr || op->precedence < level) return left;
    const int line = token_.line;
    advance();
    // Each level of recursion counts toward depth_, so deeply nested right operands still hit the
    // limit.
    Nesting nesting(*this);
    Node* right = parseBinary(op->precedence + 1);
    if (right == nullptr) syntaxError("invalid expression");
    left = binary(op->kind, op->token, left, right, line);
  }
}

// Only additive nodes are folded. Logical nodes get a Boolean static type when both operands
// already have one.
Node* Parser::binary(NodeKind kind, TokenKind op, Node* left, Node* right, int line) {
  if (kind == NodeKind::Additive) {
    if (Node* folded = fold(op, left, right, line)) return folded;
  }
  Node* node = make(kind, line);
  node->op = op;
  node->left() = left;
  node->right() = right;
  if (kind == NodeKind::Logical && left->type == StaticType::Boolean && right->type == StaticType::Boolean) {
    node->type = StaticType::Boolean;
  }
  return node;
}

// Literals of one type added or subtracted become one literal. Integers wrap
// rather than overflow.
Node* Parser::fold(TokenKind op, Node* left, Node* right, int line) {
  // Only same-kind literals fold. "1 + 2" becomes Integer 3, while "1 + 2.5" and "x + 1 + 2" do
  // not fold, the last because (x + 1) is not a literal. Integer sums go through uint64_t, so
  // INT64_MAX + 1 wraps to INT64_MIN.
  if (left->kind != right->kind) return nullptr;
  const bool add = op == charToken('+');
  switch (left->kind) {
    case NodeKind::Integer: {
      Node* node = make(NodeKind::Integer, line);
      const uint64_t a = static_cast<uint64_t>(left->integer), b = static_cast<uint64_t>(right->integer);
      node->integer = static_cast<int64_t>(add ? a + b : a - b);
      return node;
    }
    case NodeKind::Double: {
      Node* node = make(NodeKind::Double, line);
      node->number = add ? left->number + right->number : left->number - right->number;
      return node;
    }
    case NodeKind::String:
      // Appended in place: a chain of n terms then copies each once, where
      // a new node per step would copy the growing text n times.
      if (!add) return nullptr;
      // The right node is dropped from the expression but stays in the tree until released. In
      // "'a' + 'b' + 'c'", the first node grows to "abc".
      left->text += right->text;
      left->line = line;
      return left;
    default:
      return nullptr;
  }
}

// Recurses for stacked operators such as "- - x" or "!typeof x". Because parseBinary operands come
// from here, "-a * b" parses as (-a) * b.
Node* Parser::parseUnary() {
  if (!isUnaryOperator(token_.kind)) return parsePostfix();
  Nesting nesting(*this);
  Node* node = make(NodeKind::Unary);
  node->op = token_.kind;
  advance();
  node->operand() = parseUnary();
  if (node->operand() == nullptr) syntaxError("invalid expression");
  if ((node->op == TokenKind::Increment || node->op == TokenKind::Decrement) && !isAssignable(node->operand())) {
    syntaxError("invalid expression");
  }
  return node;
}

// Only a single postfix ++ or -- is taken, and only on an assignable operand.
Node* Parser::parsePostfix() {
  Node* operand = parseCall();
  if (operand == nullptr || !(at(TokenKind::Increment) || at(TokenKind::Decrement))) return operand;
  if (!isAssignable(operand)) syntaxError("invalid expression");
  Node* node = make(NodeKind::Postfix);
  node->op = token_.kind;
  node->operand() = operand;
  advance();
  return node;
}

// After a member expression, calls, member accesses and indexes chain left to right. For example,
// "a.b(1)[2].c()" is built innermost first.
Node* Parser::parseCall() {
  Node* callee = parseMember();
  if (callee == nullptr) return nullptr;
  for (;;) {
    if (at('(')) {
      Node* call = make(NodeKind::Call);
      call->callee() = callee;
      parseArguments(call);
      callee = call;
    } else if (at('.')) {
      advance();
      // The member node takes the line of the "." just consumed.
      Node* member = make(NodeKind::Member, lastLine_);
      member->object() = callee;
      member->text = identifier("illegal identifier");
      callee = member;
    } else if (at('[')) {
      Node* index = make(NodeKind::Index);
      advance();
      index->object() = callee;
      index->key() = parseExpression();
      if (index->key() == nullptr) syntaxError("invalid expression");
      expect(']', "missing ] in index expression");
      callee = index;
    } else {
      return callee;
    }
  }
}

// "new" takes its callee from parseMember, so in "new a.b(1)" the callee is a.b and (1) becomes
// the constructor's arguments. Arguments are optional, as in "new F", and in "new F()()" the
// second call is left to parseCall.
Node* Parser::parseMember() {
  Node* object;
  if (at(TokenKind::New)) {
    Nesting nesting(*this);
    object = make(NodeKind::New);
    advance();
    object->callee() = parseMember();
    if (object->callee() == nullptr) syntaxError("invalid expression");
    if (at('(')) parseArguments(object);
  } else {
    object = parsePrimary();
    if (object == nullptr) return nullptr;
  }
  for (;;) {
    if (at('.')) {
      advance();
      Node* member = make(NodeKind::Member, lastLine_);
      member->object() = object;
      member->text = identifier("illegal identifier");
      object = member;
    } else if (at('[')) {
      Node* index = make(NodeKind::Index);
      advance();
      index->object() = object;
      index->key() = parseExpression();
      if (index->key() == nullptr) syntaxError("invalid expression");
      expect(']', "missing ] in index expression");
      object = index;
    } else {
      return object;
    }
  }
}

// Called at "(", which it consumes. Arguments are parsed by parseAssignment, so commas separate
// them.
void Parser::parseArguments(Node* call) {
  advance();
  if (take(')')) return;
  for (;;) {
    Node* argument = parseAssignment();
    if (argument == nullptr) syntaxError("missing ) after argument list");
    call->arguments().push_back(argument);
    if (take(',')) continue;
    expect(')', "missing ) after argument list");
    return;
  }
}

// Returns null without consuming anything when the token starts no primary expression.
Node* Parser::parsePrimary() {
  Node* node = nullptr;
  switch (token_.kind) {
    case charToken('('): {
      advance();
      node = parseExpression();
      if (node == nullptr) syntaxError("invalid expression");
      expect(')', "invalid expression");
      return node;
    }
    // In operand position, "/" or "/=" opens a regular expression, and the lexer reads its body
    // directly from the character stream.
    case charToken('/'):
    case TokenKind::DivideAssign: {
      // The "=" of "/=" already belongs to the expression's body.
      node = make(NodeKind::RegExp);
      const RegularExpression regExp = lexer_.readRegularExpression();
      // For "/=a/", the lexer has already used the "=" for the token, so it is put back in front
      // of the body, giving "=a".
      node->text = (at(TokenKind::DivideAssign) ? "=" : "") + regExp.body;
      node->setRegExpFlags(static_cast<uint8_t>(regExp.flags));
      // Steps past the regular expression the same way advance does, with the "/" token's line
      // becoming lastLine_.
      lastLine_ = token_.line;
      lexer_.readToken(token_);
      return node;
    }
    case charToken('['):
      return parseArray();
    case charToken('{'):
      return parseObject();
    case TokenKind::Integer:
      node = make(NodeKind::Integer);
      node->integer = token_.integer;
      break;
    case TokenKind::Float:
      node = make(NodeKind::Double);
      node->number = token_.number;
      break;
    case TokenKind::String:
      node = make(NodeKind::String);
      node->text = std::move(token_.text);
      break;
    case TokenKind::Identifier:
      node = make(NodeKind::Identifier);
      node->text = std::move(token_.text);
      // Counts references to "arguments" in the current function body. parseFunction turns a
      // non-zero count into UsesArguments.
      if (node->text == "arguments") ++argumentsUses_;
      break;
    case TokenKind::This:
      node = make(NodeKind::This);
      break;
    case TokenKind::Null:
      node = make(NodeKind::Null);
      break;
    case TokenKind::True:
      node = make(NodeKind::True);
      break;
    case TokenKind::False:
      node = make(NodeKind::False);
      break;
    case TokenKind::Undefined:
      node = make(NodeKind::Undefined);
      break;
    default:
      return nullptr;
  }
  advance();
  return node;
}

// Every comma without an element before it, and a trailing comma, stands
// for an undefined element.
Node* Parser::parseArray() {
  // For example, "[1,,2,]" gives 1, undefined, 2, undefined, and "[,]" gives two undefined
  // elements. Two elements in a row without a comma are rejected.
  Nesting nesting(*this);
  Node* array = make(NodeKind::Array);
  advance();
  bool afterElement = false;
  while (!take(']')) {
    if (take(',')) {
      if (!afterElement) array->elements().push_back(make(NodeKind::Undefined, lastLine_));
      afterElement = false;
      if (at(']')) array->elements().push_back(make(NodeKind::Undefined, lastLine_));
      continue;
    }
    if (afterElement) syntaxError("missing ] after element list");
    Node* element = parseAssignment();
    if (element == nullptr) syntaxError("missing ] after element list");
    array->elements().push_back(element);
    afterElement = true;
  }
  return array;
}

// Keys may be integers, strings or identifiers. The first two are flagged, and an identifier key
// carries no flag. A trailing comma is accepted, since the loop then meets "}".
Node* Parser::parseObject() {
  Nesting nesting(*this);
  Node* object = make(NodeKind::Object);
  advance();
  while (!take('}')) {
    Node* property = make(NodeKind::Empty);
    if (at(TokenKind::Integer)) {
      property->set(NodeFlag::IntegerKey);
      property->integer = token_.integer;
    } else if (at(TokenKind::String)) {
      property->set(NodeFlag::StringKey);
      property->text = std::move(token_.text);
    } else if (at(TokenKind::Identifier)) {
      property->text = std::move(token_.text);
    } else {
      syntaxError("invalid property id");
    }
    advance();
    expect(':', "missing : after property id");
    property->value() = parseAssignment();
    if (property->value() == nullptr) syntaxError("invalid expression");
    object->properties().push_back(property);
    if (take(',')) continue;
    if (!at('}')) syntaxError("missing } after property list");
  }
  return object;
}

}  // namespace plumet::script
