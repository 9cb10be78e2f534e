/*
 * Tests the code generator by comparing its output, printed as instructions separated by "; " with
 * labels shown as "Ln:", against exact expected strings. mainCode gives the code of the ".main"
 * function, and generate gives every function, each after a "function name" line, with ".main"
 * last. The parameterised suites group one-source cases by language area, so any change to
 * instruction order, label numbering or what is left on the stack shows as a string mismatch.
 * mainCode with true shows the code after the later passes, which the last two tests use.
 */
#include "script/compiler/code_generator.h"

#include <gtest/gtest.h>

#include <string>

#include "compiler_test_support.h"

namespace plumet::script {
namespace {

using test::generate;
using test::mainCode;

struct CodeCase {
  const char* source;
  // The full expected ".main" code for the source, with labels numbered from L0.
  const char* code;  // ".main" as generated, before the passes
};

class CodeGenMain : public testing::TestWithParam<CodeCase> {};

TEST_P(CodeGenMain, EmitsTheSequence) {
  // Streams the source into the failure message, since every case of a suite shares this one test
  // body.
  EXPECT_EQ(mainCode(GetParam().source), GetParam().code) << GetParam().source;
}

// Values: 0 to 3 have their own push instructions and 4 becomes a constant; -1 is PUSH1 then NEG,
// not folded; this is argument 0. A "/=" after "=" starts a regular expression, not the
// divide-assign operator. Folding follows the left-to-right grouping: 1 + 2 - 5 gives -2, while in
// x + 1 + 2 the global comes first and nothing folds. Only b in "var a, b = 2, c" emits code, and
// an empty switch still emits its jumps and the final POP of the value it tested.
INSTANTIATE_TEST_SUITE_P(
    CodeGenValues, CodeGenMain,
    testing::Values(CodeCase{"0; 1; 2; 3; 4; -1",
                             "PUSH0; POP; PUSH1; POP; PUSH2; POP; PUSH3; POP; PUSHCONST 4; POP; PUSH1; NEG"},
                    CodeCase{"null; true; false; undefined; this",
                             "PUSHNULL; POP; PUSHTRUE; POP; PUSHFALSE; POP; PUSHUNDEF; POP; GETARG 0"},
                    CodeCase{"'s'; 1.5; /a+b/gi", "PUSHCONST \"s\"; POP; PUSHCONST 1.5; POP; PUSHCONST /a+b/gi"},
                    CodeCase{"x = /=a/", "PUSHCONST /=a/; DUP; SETGLOBAL x"},
                    // Literals of one type are folded; mixed ones are not.
                    CodeCase{"'a' + 'b' + 'c'", "PUSHCONST \"abc\""}, CodeCase{"1 + 2 - 5", "PUSHCONST -2"},
                    CodeCase{"1.5 + 1.0", "PUSHCONST 2.5"}, CodeCase{"'a' + 1", "PUSHCONST \"a\"; PUSH1; ADD"},
                    CodeCase{"'a' - 'b'", "PUSHCONST \"a\"; PUSHCONST \"b\"; SUB"},
                    CodeCase{"x + 1 + 2", "GETGLOBAL x; PUSH1; ADD; PUSH2; ADD"},
                    // The last expression statement is the result; anything else ends in undefined.
                    CodeCase{"1; 2", "PUSH1; POP; PUSH2"}, CodeCase{"var v = 1;", "PUSH1; SETGLOBAL v; PUSHUNDEF"},
                    CodeCase{"var a, b = 2, c;", "PUSH2; SETGLOBAL b; PUSHUNDEF"}, CodeCase{"", "PUSHUNDEF"},
                    CodeCase{"switch (x) {}", "GETGLOBAL x; GOTO L0; L2:; GOTO L0; L0:; POP; PUSHUNDEF"}));

// Operators group to the left, relational binding tighter than equality, and each operator follows
// its two operands. Unary plus emits nothing, ~ is XOR with -1, and void evaluates its operand,
// drops it and pushes undefined. Deleting a global pushes null before DELGLOBAL. The conditional
// operator needs no DUP because its test value is not its result.
INSTANTIATE_TEST_SUITE_P(
    CodeGenOperators, CodeGenMain,
    testing::Values(
        CodeCase{"a * b / c % d", "GETGLOBAL a; GETGLOBAL b; MUL; GETGLOBAL c; DIV; GETGLOBAL d; MOD"},
        CodeCase{"a << b >> c >>> d", "GETGLOBAL a; GETGLOBAL b; SHL; GETGLOBAL c; SHR; GETGLOBAL d; USHR"},
        CodeCase{"a & b ^ c | d", "GETGLOBAL a; GETGLOBAL b; BITAND; GETGLOBAL c; BITXOR; GETGLOBAL d; BITOR"},
        CodeCase{"a < b == c > d", "GETGLOBAL a; GETGLOBAL b; LT; GETGLOBAL c; GETGLOBAL d; GT; EQ"},
        CodeCase{"a <= b != (c >= d)", "GETGLOBAL a; GETGLOBAL b; LE; GETGLOBAL c; GETGLOBAL d; GE; NE"},
        CodeCase{"a === b !== c", "GETGLOBAL a; GETGLOBAL b; STRICTEQ; GETGLOBAL c; STRICTNE"},
        CodeCase{"a, b", "GETGLOBAL a; POP; GETGLOBAL b"},
        CodeCase{"!a; -a; +a; ~a; typeof a; void a",
                 "GETGLOBAL a; NOT; POP; GETGLOBAL a; NEG; POP; GETGLOBAL a; POP; GETGLOBAL a; PUSHCONST -1; "
                 "BITXOR; POP; GETGLOBAL a; TYPEOF; POP; GETGLOBAL a; POP; PUSHUNDEF"},
        CodeCase{"delete o.p; delete o[k]; delete g",
                 "GETGLOBAL o; DELPROP p; POP; GETGLOBAL o; GETGLOBAL k; DELELEM; POP; PUSHNULL; DELGLOBAL g"},
        // && and || keep the deciding value; boolean operands take the boolean-only jumps.
        CodeCase{"a && b", "GETGLOBAL a; DUP; JFALSE L0; POP; GETGLOBAL b; L0:"},
        CodeCase{"a || b", "GETGLOBAL a; DUP; JTRUE L0; POP; GETGLOBAL b; L0:"},
        CodeCase{"a < 1 && b", "GETGLOBAL a; PUSH1; LT; DUP; JFALSEB L0; POP; GETGLOBAL b; L0:"},
        CodeCase{"a ? 1 : 2", "GETGLOBAL a; JFALSE L0; PUSH1; GOTO L1; L0:; PUSH2; L1:"},
        CodeCase{"(a == b) ? 1 : 2", "GETGLOBAL a; GETGLOBAL b; EQ; JFALSEB L0; PUSH1; GOTO L1; L0:; PUSH2; L1:"}));

// Assignments evaluate the value first and DUP it so it stays as the expression's result, then
// push the object and key and store. x = y = 2 stores right to left from one pushed 2. Compound
// and prefix forms evaluate the object, and any key, twice, once to read and once to store;
// postfix forms DUP the old value before changing it, so the old value is what remains.
INSTANTIATE_TEST_SUITE_P(
    CodeGenAssignments, CodeGenMain,
    testing::Values(
        CodeCase{"x = 1", "PUSH1; DUP; SETGLOBAL x"},
        CodeCase{"x = y = 2", "PUSH2; DUP; SETGLOBAL y; DUP; SETGLOBAL x"},
        CodeCase{"o.p = 3", "PUSH3; DUP; GETGLOBAL o; SETPROP p"},
        CodeCase{"o[k] = 3", "PUSH3; DUP; GETGLOBAL o; GETGLOBAL k; SETELEM"},
        CodeCase{"x += 2", "GETGLOBAL x; PUSH2; ADD; DUP; SETGLOBAL x"},
        CodeCase{"o.p -= 1", "GETGLOBAL o; GETPROP p; PUSH1; SUB; DUP; GETGLOBAL o; SETPROP p"},
        CodeCase{"o[k] *= 2", "GETGLOBAL o; GETGLOBAL k; GETELEM; PUSH2; MUL; DUP; GETGLOBAL o; GETGLOBAL k; SETELEM"},
        CodeCase{"x /= 1; x %= 1; x &= 1; x ^= 1; x |= 1; x <<= 1; x >>= 1; x >>>= 1",
                 "GETGLOBAL x; PUSH1; DIV; DUP; SETGLOBAL x; POP; GETGLOBAL x; PUSH1; MOD; DUP; SETGLOBAL x; POP; "
                 "GETGLOBAL x; PUSH1; BITAND; DUP; SETGLOBAL x; POP; GETGLOBAL x; PUSH1; BITXOR; DUP; SETGLOBAL x; "
                 "POP; GETGLOBAL x; PUSH1; BITOR; DUP; SETGLOBAL x; POP; GETGLOBAL x; PUSH1; SHL; DUP; SETGLOBAL x; "
                 "POP; GETGLOBAL x; PUSH1; SHR; DUP; SETGLOBAL x; POP; GETGLOBAL x; PUSH1; USHR; DUP; SETGLOBAL x"},
        CodeCase{"++x", "GETGLOBAL x; PUSH1; ADD; DUP; SETGLOBAL x"},
        CodeCase{"--o.p", "GETGLOBAL o; GETPROP p; PUSH1; SUB; DUP; GETGLOBAL o; SETPROP p"},
        // Postfix: the result is the old value as it was.
        CodeCase{"x++", "GETGLOBAL x; DUP; PUSH1; ADD; SETGLOBAL x"},
        CodeCase{"a[i]--", "GETGLOBAL a; GETGLOBAL i; GETELEM; DUP; PUSH1; SUB; GETGLOBAL a; GETGLOBAL i; SETELEM"}));

// A call pushes its arguments, then their count, then the callee, and COLLAPSE removes argument
// count plus two slots under the result: f(a(), b()) has two arguments and ends in COLLAPSE 4.
// Counts use PUSH0 to PUSH3 or PUSHINT, while the argument 4 is a constant. A method call keeps
// the receiver and names the method in CALLMETHOD. new emits CONSTRUCT then SWAP before COLLAPSE,
// and without parentheses it is a call with no arguments.
INSTANTIATE_TEST_SUITE_P(
    CodeGenCalls, CodeGenMain,
    testing::Values(
        // Arguments from the last to the first: b() runs before a().
        CodeCase{"f(a(), b())",
                 "PUSH0; GETGLOBAL b; CALL; COLLAPSE 2; PUSH0; GETGLOBAL a; CALL; COLLAPSE 2; PUSH2; GETGLOBAL f; "
                 "CALL; COLLAPSE 4"},
        CodeCase{"o.m(1)", "PUSH1; PUSH1; GETGLOBAL o; CALLMETHOD m; COLLAPSE 3"},
        CodeCase{"o[k](1, 2, 3, 4)",
                 "PUSHCONST 4; PUSH3; PUSH2; PUSH1; PUSHINT 4; GETGLOBAL o; GETGLOBAL k; GETELEM; CALL; COLLAPSE 6"},
        CodeCase{"f()()", "PUSH0; PUSH0; GETGLOBAL f; CALL; COLLAPSE 2; CALL; COLLAPSE 2"},
        CodeCase{"new F(1)", "PUSH1; PUSH1; GETGLOBAL F; CONSTRUCT; SWAP; COLLAPSE 3"},
        CodeCase{"new F", "PUSH0; GETGLOBAL F; CONSTRUCT; SWAP; COLLAPSE 2"},
        CodeCase{"new a.B().c()",
                 "PUSH0; PUSH0; GETGLOBAL a; GETPROP B; CONSTRUCT; SWAP; COLLAPSE 2; CALLMETHOD c; COLLAPSE 2"}));

// Array literals push their elements last to first, then the element count negated, with 0 for an
// empty literal, and construct Array like a call. Object literals construct an empty Object and,
// for each property, DUP it, push the value, SWAP and store: identifier keys through SETPROP,
// string and number keys as a constant through SETELEM.
INSTANTIATE_TEST_SUITE_P(
    CodeGenLiterals, CodeGenMain,
    testing::Values(
        CodeCase{"[5]", "PUSHCONST 5; PUSHINT -1; GETGLOBAL Array; CONSTRUCT; SWAP; COLLAPSE 3"},
        CodeCase{"[1, 2]", "PUSH2; PUSH1; PUSHINT -2; GETGLOBAL Array; CONSTRUCT; SWAP; COLLAPSE 4"},
        CodeCase{"[]", "PUSHINT 0; GETGLOBAL Array; CONSTRUCT; SWAP; COLLAPSE 2"},
        // Elided elements and a trailing comma are undefined elements.
        CodeCase{"[1,]", "PUSHUNDEF; PUSH1; PUSHINT -2; GETGLOBAL Array; CONSTRUCT; SWAP; COLLAPSE 4"},
        CodeCase{"[,]", "PUSHUNDEF; PUSHUNDEF; PUSHINT -2; GETGLOBAL Array; CONSTRUCT; SWAP; COLLAPSE 4"},
        CodeCase{"[1,,2]", "PUSH2; PUSHUNDEF; PUSH1; PUSHINT -3; GETGLOBAL Array; CONSTRUCT; SWAP; COLLAPSE 5"},
        // Properties are stored from the last to the first: the first "a" wins.
        CodeCase{"({a: 1, a: 2})",
                 "PUSH0; GETGLOBAL Object; CONSTRUCT; SWAP; COLLAPSE 2; DUP; PUSH2; SWAP; SETPROP a; DUP; PUSH1; "
                 "SWAP; SETPROP a"},
        CodeCase{"({'s': 1, 7: 2,})",
                 "PUSH0; GETGLOBAL Object; CONSTRUCT; SWAP; COLLAPSE 2; DUP; PUSH2; SWAP; PUSHCONST 7; SETELEM; DUP; "
                 "PUSH1; SWAP; PUSHCONST \"s\"; SETELEM"}));

// LOCALS gives the number of slots the blocks need: sibling blocks reuse slot 0, while nested ones
// need new slots, so a, b, then c and d reusing b's slot give 3. A var without an initialiser
// emits no code. Declaring a twice in one block keeps one slot, and deleting a local pushes null
// before DELLOCAL like a global.
INSTANTIATE_TEST_SUITE_P(
    CodeGenScopes, CodeGenMain,
    testing::Values(
        // A var in a block is a local of that block; the name outside is the global.
        CodeCase{"{ var v = 1; } v", "LOCALS 1; PUSH1; SETLOCAL 0; GETGLOBAL v"},
        CodeCase{"{ var a = 1; a; } { var b = 2; b; }",
                 "LOCALS 1; PUSH1; SETLOCAL 0; GETLOCAL 0; POP; PUSH2; SETLOCAL 0; GETLOCAL 0; POP; PUSHUNDEF"},
        CodeCase{"{ var a; { var b = a; } { var c, d; } }", "LOCALS 3; GETLOCAL 0; SETLOCAL 1; PUSHUNDEF"},
        CodeCase{"{ var a = 1; var a = 2; }", "LOCALS 1; PUSH1; SETLOCAL 0; PUSH2; SETLOCAL 0; PUSHUNDEF"},
        CodeCase{"{ var a; delete a; }", "LOCALS 1; PUSHNULL; DELLOCAL 0; POP; PUSHUNDEF"}));

// Loops place the condition label first and the exit label last, and for and do loops keep a
// separate continue label before the update or condition. Conditions that are already boolean take
// JFALSEB or JTRUEB, and for (;;) tests a pushed true. for-in keeps its own values on the stack
// across the body, advancing them at its continue label and removing them with POP and POPN 2. A
// switch keeps the tested value on the stack, compares it to each case with STRICTEQ on a copy,
// enters the next case body on fall-through and reaches default only after every test fails.
// Inside with, names that are not locals use the name instructions.
INSTANTIATE_TEST_SUITE_P(
    CodeGenControl, CodeGenMain,
    testing::Values(
        CodeCase{"if (a) b;", "GETGLOBAL a; JFALSE L0; GETGLOBAL b; POP; L0:; PUSHUNDEF"},
        CodeCase{"if (a == 1) b; else c;",
                 "GETGLOBAL a; PUSH1; EQ; JFALSEB L0; GETGLOBAL b; POP; GOTO L1; L0:; GETGLOBAL c; POP; L1:; "
                 "PUSHUNDEF"},
        CodeCase{"while (a) { if (b) break; continue; }",
                 "L0:; GETGLOBAL a; JFALSE L1; GETGLOBAL b; JFALSE L2; GOTO L1; L2:; GOTO L0; GOTO L0; L1:; PUSHUNDEF"},
        CodeCase{"do f(); while (a < 2);",
                 "L0:; PUSH0; GETGLOBAL f; CALL; COLLAPSE 2; POP; L1:; GETGLOBAL a; PUSH2; LT; JTRUEB L0; L2:; "
                 "PUSHUNDEF"},
        CodeCase{"for (i = 0; i < 3; i++) continue;",
                 "PUSH0; DUP; SETGLOBAL i; POP; L0:; GETGLOBAL i; PUSH3; LT; JFALSEB L2; GOTO L1; L1:; GETGLOBAL i; "
                 "DUP; PUSH1; ADD; SETGLOBAL i; POP; GOTO L0; L2:; PUSHUNDEF"},
        CodeCase{"for (;;) break;", "L0:; PUSHTRUE; JFALSEB L2; GOTO L2; L1:; GOTO L0; L2:; PUSHUNDEF"},
        CodeCase{"for (var i = 0; i; ) ;",
                 "LOCALS 1; PUSH0; SETLOCAL 0; L0:; GETLOCAL 0; JFALSE L2; L1:; GOTO L0; L2:; PUSHUNDEF"},
        CodeCase{"for (k in o) f(k);",
                 "GETGLOBAL o; DUP; PUSH0; SWAP; PUSH0; L0:; FORINNEXT; JFALSEB L2; SETGLOBAL k; GETGLOBAL k; PUSH1; "
                 "GETGLOBAL f; CALL; COLLAPSE 3; POP; L1:; PUSH1; ADD; DUP; ROT -3; DUP; ROT 4; SWAP; GOTO L0; L2:; "
                 "POP; L3:; POPN 2; PUSHUNDEF"},
        CodeCase{"for (var k = 1 in o) break;",
                 "LOCALS 1; PUSH1; SETLOCAL 0; GETGLOBAL o; DUP; PUSH0; SWAP; PUSH0; L0:; FORINNEXT; JFALSEB L2; "
                 "SETLOCAL 0; GOTO L3; L1:; PUSH1; ADD; DUP; ROT -3; DUP; ROT 4; SWAP; GOTO L0; L2:; POP; L3:; "
                 "POPN 2; PUSHUNDEF"},
        CodeCase{"switch (x) { case 1: a; case 2: b; break; default: c; }",
                 "GETGLOBAL x; L2:; DUP; PUSH1; STRICTEQ; JFALSEB L4; L3:; GETGLOBAL a; POP; GOTO L5; L4:; DUP; "
                 "PUSH2; STRICTEQ; JFALSEB L6; L5:; GETGLOBAL b; POP; GOTO L0; L1:; GETGLOBAL c; POP; GOTO L0; L6:; "
                 "GOTO L1; L0:; POP; PUSHUNDEF"},
        CodeCase{"switch (x) { default: a; case 1: b; }",
                 "GETGLOBAL x; GOTO L2; L1:; GETGLOBAL a; POP; GOTO L3; L2:; DUP; PUSH1; STRICTEQ; JFALSEB L4; L3:; "
                 "GETGLOBAL b; POP; GOTO L0; L4:; GOTO L1; L0:; POP; PUSHUNDEF"},
        CodeCase{"with (o) { p = q; r(); delete s; }",
                 "GETGLOBAL o; ENTERWITH; GETNAME q; DUP; SETNAME p; POP; PUSH0; GETNAME r; CALLNAME r; COLLAPSE 2; "
                 "POP; PUSHNULL; DELNAME s; POP; LEAVEWITH 1; PUSHUNDEF"},
        CodeCase{"with (o) { var v; v(); }",
                 "LOCALS 1; GETGLOBAL o; ENTERWITH; PUSH0; GETLOCAL 0; CALL; COLLAPSE 2; POP; LEAVEWITH 1; PUSHUNDEF"},
        CodeCase{"throw x;", "GETGLOBAL x; THROW; PUSHUNDEF"}));

// Jumps out of constructs leave their with-objects, try handlers and the
// values they keep on the stack behind.
INSTANTIATE_TEST_SUITE_P(
    CodeGenJumps, CodeGenMain,
    testing::Values(
        CodeCase{
            "while (a) with (o) break;",
            "L0:; GETGLOBAL a; JFALSE L1; GETGLOBAL o; ENTERWITH; LEAVEWITH 1; GOTO L1; LEAVEWITH 1; GOTO L0; L1:; "
            "PUSHUNDEF"},
        CodeCase{"while (a) try { continue; } finally {}",
                 "L0:; GETGLOBAL a; JFALSE L1; TRY L2; LEAVETRY 1; GOTO L0; LEAVETRY 1; PUSHFALSE; GOTO L3; L2:; "
                 "PUSHTRUE; L3:; JFALSEB L4; THROW; L4:; GOTO L0; L1:; PUSHUNDEF"},
        CodeCase{"while (a) switch (x) { case 1: switch (y) { default: continue; } }",
                 "L0:; GETGLOBAL a; JFALSE L1; GETGLOBAL x; L4:; DUP; PUSH1; STRICTEQ; JFALSEB L6; L5:; GETGLOBAL y; "
                 "GOTO L9; L8:; POPN 2; GOTO L0; GOTO L7; L9:; GOTO L8; L7:; POP; GOTO L2; L6:; GOTO L2; L2:; POP; "
                 "GOTO L0; L1:; PUSHUNDEF"},
        CodeCase{"for (k in o) { for (j in p) continue; break; }",
                 "GETGLOBAL o; DUP; PUSH0; SWAP; PUSH0; L0:; FORINNEXT; JFALSEB L2; SETGLOBAL k; GETGLOBAL p; DUP; "
                 "PUSH0; SWAP; PUSH0; L4:; FORINNEXT; JFALSEB L6; SETGLOBAL j; GOTO L5; L5:; PUSH1; ADD; DUP; ROT -3; "
                 "DUP; ROT 4; SWAP; GOTO L4; L6:; POP; L7:; POPN 2; GOTO L3; L1:; PUSH1; ADD; DUP; ROT -3; DUP; "
                 "ROT 4; SWAP; GOTO L0; L2:; POP; L3:; POPN 2; PUSHUNDEF"},
        CodeCase{"outer: for (k in o) for (j in p) continue outer;",
                 "L0:; GETGLOBAL o; DUP; PUSH0; SWAP; PUSH0; L2:; FORINNEXT; JFALSEB L4; SETGLOBAL k; GETGLOBAL p; "
                 "DUP; PUSH0; SWAP; PUSH0; L6:; FORINNEXT; JFALSEB L8; SETGLOBAL j; POPN 4; GOTO L0; L7:; PUSH1; ADD; "
                 "DUP; ROT -3; DUP; ROT 4; SWAP; GOTO L6; L8:; POP; L9:; POPN 2; L3:; PUSH1; ADD; DUP; ROT -3; DUP; "
                 "ROT 4; SWAP; GOTO L2; L4:; POP; L5:; POPN 2; L1:; PUSHUNDEF"},
        // continue on a label restarts the labelled statement, initialiser included.
        CodeCase{
            "outer: for (i = 0; i < 3; i++) { continue outer; }",
            "L0:; PUSH0; DUP; SETGLOBAL i; POP; L2:; GETGLOBAL i; PUSH3; LT; JFALSEB L4; GOTO L0; L3:; GETGLOBAL i; "
            "DUP; PUSH1; ADD; SETGLOBAL i; POP; GOTO L2; L4:; L1:; PUSHUNDEF"},
        CodeCase{"L: { x; break L; y; }", "L0:; GETGLOBAL x; POP; GOTO L1; GETGLOBAL y; POP; L1:; PUSHUNDEF"},
        CodeCase{"L: switch (x) { case 1: break L; }",
                 "L0:; GETGLOBAL x; L4:; DUP; PUSH1; STRICTEQ; JFALSEB L6; L5:; POP; GOTO L1; GOTO L2; L6:; GOTO L2; "
                 "L2:; POP; L1:; PUSHUNDEF"}));

// try/finally: the normal path ends with LEAVETRY and a false flag, the handler at L0 pushes a
// true flag, and after the finally body JFALSEB skips the THROW that rethrows. A catch runs under
// its own TRY, copies the exception into its local slot, and routes its outcome through flags that
// the finally part or the end of the statement tests. A break out of a catch leaves that handler
// and drops two stack slots before jumping.
INSTANTIATE_TEST_SUITE_P(
    CodeGenTry, CodeGenMain,
    testing::Values(
        CodeCase{"try { x; } finally { y; }",
                 "TRY L0; GETGLOBAL x; POP; LEAVETRY 1; PUSHFALSE; GOTO L1; L0:; PUSHTRUE; L1:; GETGLOBAL y; POP; "
                 "JFALSEB L2; THROW; L2:; PUSHUNDEF"},
        CodeCase{"try x; catch (e) y;",
                 "LOCALS 1; TRY L0; GETGLOBAL x; POP; LEAVETRY 1; PUSHFALSE; GOTO L1; L0:; PUSHFALSE; SWAP; TRY L3; "
                 "DUP; SETLOCAL 0; SWAP; POP; PUSHTRUE; SWAP; GETGLOBAL y; POP; GOTO L4; L6:; L4:; LEAVETRY 1; SWAP; "
                 "JTRUEB L5; PUSHTRUE; GOTO L1; L5:; POP; PUSHFALSE; GOTO L1; L3:; COLLAPSE 2; PUSHTRUE; L1:; "
                 "JFALSEB L2; THROW; L2:; PUSHUNDEF"},
        // A guard runs under its own handler: throwing counts as false.
        CodeCase{"try {} catch (e if e == 2) { a(e); } catch (f) { b(f); } finally { c(); }",
                 "LOCALS 1; TRY L0; LEAVETRY 1; PUSHFALSE; GOTO L1; L0:; PUSHFALSE; SWAP; TRY L3; DUP; SETLOCAL 0; "
                 "TRY L7; GETLOCAL 0; PUSH2; EQ; LEAVETRY 1; GOTO L8; L7:; POP; PUSHFALSE; L8:; JFALSEB L6; SWAP; "
                 "POP; PUSHTRUE; SWAP; GETLOCAL 0; PUSH1; GETGLOBAL a; CALL; COLLAPSE 3; POP; GOTO L4; L6:; DUP; "
                 "SETLOCAL 0; SWAP; POP; PUSHTRUE; SWAP; GETLOCAL 0; PUSH1; GETGLOBAL b; CALL; COLLAPSE 3; POP; "
                 "GOTO L4; L9:; L4:; LEAVETRY 1; SWAP; JTRUEB L5; PUSHTRUE; GOTO L1; L5:; POP; PUSHFALSE; GOTO L1; "
                 "L3:; COLLAPSE 2; PUSHTRUE; L1:; PUSH0; GETGLOBAL c; CALL; COLLAPSE 2; POP; JFALSEB L2; THROW; L2:; "
                 "PUSHUNDEF"},
        CodeCase{"while (a) try {} catch (e) { break; }",
                 "LOCALS 1; L0:; GETGLOBAL a; JFALSE L1; TRY L2; LEAVETRY 1; PUSHFALSE; GOTO L3; L2:; PUSHFALSE; "
                 "SWAP; TRY L5; DUP; SETLOCAL 0; SWAP; POP; PUSHTRUE; SWAP; LEAVETRY 1; POPN 2; GOTO L1; GOTO L6; "
                 "L8:; L6:; LEAVETRY 1; SWAP; JTRUEB L7; PUSHTRUE; GOTO L3; L7:; POP; PUSHFALSE; GOTO L3; L5:; "
                 "COLLAPSE 2; PUSHTRUE; L3:; JFALSEB L4; THROW; L4:; GOTO L0; L1:; PUSHUNDEF"},
        // Leaving a finally part drops its flag, and the pending exception
        // under it when the flag is true, after what the constructs inside it keep.
        CodeCase{
            "while (a) try {} finally { switch (x) { default: continue; } }",
            "L0:; GETGLOBAL a; JFALSE L1; TRY L2; LEAVETRY 1; PUSHFALSE; GOTO L3; L2:; PUSHTRUE; L3:; GETGLOBAL x; "
            "GOTO L7; L6:; POP; JFALSEB L8; POP; L8:; GOTO L0; GOTO L5; L7:; GOTO L6; L5:; POP; JFALSEB L4; THROW; "
            "L4:; GOTO L0; L1:; PUSHUNDEF"}));

TEST(CodeGenFunctions, BodiesPadArgumentsAndEndInUndefined) {
  // Each function starts with GETARG 1; ADD2 and ARGPAD with the parameter count plus two, so two
  // parameters give ARGPAD 4. Parameters are arguments 2 and up, so a is GETARG 2 and b GETARG 3.
  // Every body ends with PUSHUNDEF; RETURN, even after an explicit return, and ".main" follows the
  // functions.
  EXPECT_EQ(generate("function f(a, b) { var c = a; return c + b; }").code,
            "function f; GETARG 1; ADD2; ARGPAD 4; LOCALS 1; GETARG 2; SETLOCAL 0; GETLOCAL 0; GETARG 3; ADD; RETURN; "
            "PUSHUNDEF; RETURN; function .main; PUSHUNDEF");
  // Assigning to a parameter uses SETARG and deleting one DELARG after a pushed null; a bare
  // return pushes undefined first.
  EXPECT_EQ(generate("function f(a) { a = 1; delete a; return; }").code,
            "function f; GETARG 1; ADD2; ARGPAD 3; PUSH1; DUP; SETARG 2; POP; PUSHNULL; DELARG 2; POP; PUSHUNDEF; "
            "RETURN; PUSHUNDEF; RETURN; function .main; PUSHUNDEF");
}

TEST(CodeGenFunctions, ArgumentsIsAnObjectOfTheActualArguments) {
  // Using arguments makes a local Object. A counter loops from 0 while it is below GETARG 1,
  // copying slot index + 2 into that element; then length is set from GETARG 1 and callee from the
  // function's global.
  EXPECT_EQ(generate("function g(x) { return arguments[0]; }").code,
            "function g; GETARG 1; ADD2; ARGPAD 3; LOCALS 1; PUSH0; GETGLOBAL Object; CONSTRUCT; SWAP; COLLAPSE 2; "
            "SETLOCAL 0; PUSH0; L0:; DUP; GETARG 1; LT; JFALSEB L1; DUP; DUP; PUSH2; ADD; GETSLOT; SWAP; GETLOCAL 0; "
            "SWAP; SETELEM; INC; GOTO L0; L1:; POP; GETARG 1; GETLOCAL 0; SETPROP length; GETGLOBAL g; GETLOCAL 0; "
            "SETPROP callee; GETLOCAL 0; PUSH0; GETELEM; RETURN; PUSHUNDEF; RETURN; function .main; PUSHUNDEF");
}

TEST(CodeGenFunctions, NestedFunctionsAreGlobalsUnderGeneratedNames) {
  // inner() is a global lookup; the nested function is reachable as outer.inner.
  EXPECT_EQ(generate("function outer() { function inner() {} inner(); }").code,
            "function @F_0; GETARG 1; ADD2; ARGPAD 2; PUSHUNDEF; RETURN; function outer; GETARG 1; ADD2; ARGPAD 2; "
            "GETGLOBAL @F_0; GETGLOBAL outer; SETPROP inner; PUSH0; GETGLOBAL inner; CALL; COLLAPSE 2; POP; "
            "PUSHUNDEF; RETURN; function .main; PUSHUNDEF");
  // Anonymous function expressions get generated names such as @F_0 and named ones keep their
  // name; either way the expression's value is that global.
  EXPECT_EQ(generate("x = function () { return 1; }; y = function named() {};").code,
            "function @F_0; GETARG 1; ADD2; ARGPAD 2; PUSH1; RETURN; PUSHUNDEF; RETURN; function named; GETARG 1; "
            "ADD2; ARGPAD 2; PUSHUNDEF; RETURN; function .main; GETGLOBAL @F_0; DUP; SETGLOBAL x; POP; "
            "GETGLOBAL named; DUP; SETGLOBAL y");
}

TEST(CodeGenFunctions, LocalsOfTheCallerAreNotVisible) {
  // The nested g reads v with GETGLOBAL, not from f's local slot 0.
  EXPECT_EQ(generate("function f() { var v = 1; function g() { return v; } }").code,
            "function @F_0; GETARG 1; ADD2; ARGPAD 2; GETGLOBAL v; RETURN; PUSHUNDEF; RETURN; function f; GETARG 1; "
            "ADD2; ARGPAD 2; LOCALS 1; PUSH1; SETLOCAL 0; GETGLOBAL @F_0; GETGLOBAL f; SETPROP g; PUSHUNDEF; RETURN; "
            "function .main; PUSHUNDEF");
}

// return inside try emits LEAVETRY before the returned value is pushed.
TEST(CodeGenFunctions, ReturnInsideTryOnlyDropsTheHandlers) {
  // The finally statement does not run on the way out.
  EXPECT_EQ(generate("function h() { try { return 1; } finally { g(); } }").code,
            "function h; GETARG 1; ADD2; ARGPAD 2; TRY L0; LEAVETRY 1; PUSH1; RETURN; LEAVETRY 1; PUSHFALSE; GOTO L1; "
            "L0:; PUSHTRUE; L1:; PUSH0; GETGLOBAL g; CALL; COLLAPSE 2; POP; JFALSEB L2; THROW; L2:; PUSHUNDEF; "
            "RETURN; function .main; PUSHUNDEF");
}

TEST(CodeGenCounts, OneByteOperandsAreSplit) {
  // 300 zero arguments, followed by a further statement so the call is a dropped statement.
  std::string source = "f(";
  for (int i = 0; i < 300; ++i) source += i ? ",0" : "0";
  source += "); 0";
  // With the passes, the call's COLLAPSE of 302 is split into COLLAPSE 254 and a remaining 48
  // slots, which join the statement's POP into POPN 49; the count 300 still goes through one
  // PUSHINT.
  const std::string code = mainCode(source, true);
  EXPECT_NE(code.find("PUSHINT 300; GETGLOBAL f; CALL; COLLAPSE 254; POPN 49"), std::string::npos) << code;
}

TEST(CodeGenPasses, RemoveTheStoredValueOfStatements) {
  // The passes drop the DUP kept for the assignment result together with its POP, and fold
  // COLLAPSE 2 followed by POP into POPN 3; the final expression's value stays as the result.
  EXPECT_EQ(mainCode("x = 1; o.p = 2; f(); 5", true),
            "PUSH1; SETGLOBAL x; PUSH2; GETGLOBAL o; SETPROP p; PUSH0; GETGLOBAL f; CALL; POPN 3; PUSHCONST 5");
}

}  // namespace
}  // namespace plumet::script
