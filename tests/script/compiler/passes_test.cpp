/*
 * Tests each optimization pass on instruction lists parsed from text, and then runPasses, which
 * combines them. expectPass parses the before text with instructions, runs a pass on the list in
 * place, and compares the describe text of the result with the after text. The cases show what
 * each pass changes and where it must leave code alone: at jumps, calls, labels, catch targets,
 * loops and jumps into other functions.
 */
#include "script/compiler/passes.h"

#include <gtest/gtest.h>

#include <span>

#include "script/compiler/instruction_text.h"

namespace plumet::script {
namespace {

using test::instructions;

// The name is shown through SCOPED_TRACE, so a failure says which case broke.
struct PassCase {
  std::string_view name;
  std::string_view before;
  std::string_view after;
};

// Each case parses a fresh list, so one case's changes never affect the next case.
void expectPass(void (*pass)(InstructionList&), std::span<const PassCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstructionList list = instructions(c.before);
    pass(list);
    EXPECT_EQ(describe(list), c.after);
  }
}

// A DUP is removed together with its later POP only when the instructions between them consume
// exactly the duplicated copy. If anything else reads the value, as ADD does, or the value stays
// in use, or the walk meets a jump, call or label, the code is left as it is.
TEST(Passes, DupPopElimination) {
  const PassCase cases[] = {
      {"local store", "PUSH1; DUP; SETLOCAL 0; POP", "PUSH1; SETLOCAL 0"},
      {"property store", "PUSH1; DUP; GETGLOBAL o; SETPROP x; POP", "PUSH1; GETGLOBAL o; SETPROP x"},
      {"element store", "PUSH2; DUP; GETGLOBAL o; PUSH0; SETELEM; POP", "PUSH2; GETGLOBAL o; PUSH0; SETELEM"},
      {"postfix increment", "GETLOCAL 0; DUP; PUSH1; ADD; SETLOCAL 0; POP", "GETLOCAL 0; PUSH1; ADD; SETLOCAL 0"},
      {"object literal property", "GETGLOBAL o; DUP; PUSH1; SWAP; SETPROP a; POP",
       "GETGLOBAL o; PUSH1; SWAP; SETPROP a"},
      {"stored value used by ADD", "PUSH1; DUP; SETLOCAL 0; GETGLOBAL y; ADD; POP",
       "PUSH1; DUP; SETLOCAL 0; GETGLOBAL y; ADD; POP"},
      {"value kept", "PUSH1; DUP; SETLOCAL 0; RETURN", "PUSH1; DUP; SETLOCAL 0; RETURN"},
      {"walk stops at a jump", "GETGLOBAL a; DUP; JFALSE L0; POP; L0:", "GETGLOBAL a; DUP; JFALSE L0; POP; L0:"},
      {"walk stops at a call", "PUSH0; DUP; GETGLOBAL f; CALL; POP; POP", "PUSH0; DUP; GETGLOBAL f; CALL; POP; POP"},
      {"walk stops at a label", "PUSH1; DUP; L0:; SETLOCAL 0; POP", "PUSH1; DUP; L0:; SETLOCAL 0; POP"},
  };
  expectPass(simplifyStackOperations, cases);
}

// COLLAPSE n followed by POP becomes POPN n+1, so COLLAPSE 2 becomes POPN 3. COLLAPSE 255 is kept
// because 256 does not fit in POPN's one byte. A constant pushed before a conditional jump either
// removes both instructions or turns them into a GOTO, for both the plain and the B forms of the
// jump.
TEST(Passes, CollapsePopAndConstantConditions) {
  const PassCase cases[] = {
      {"call statement", "GETGLOBAL f; CALL; COLLAPSE 2; POP", "GETGLOBAL f; CALL; POPN 3"},
      {"POPN holds one byte", "COLLAPSE 255; POP", "COLLAPSE 255; POP"},
      {"true never jumps if false", "PUSHTRUE; JFALSE L0; PUSH1; L0:", "PUSH1; L0:"},
      {"false never jumps if true", "PUSHFALSE; JTRUEB L0; PUSH1; L0:", "PUSH1; L0:"},
      {"false always jumps if false", "PUSHFALSE; JFALSEB L0; PUSH1; L0:", "GOTO L0; PUSH1; L0:"},
      {"true always jumps if true", "PUSHTRUE; JTRUE L0; PUSH1; L0:", "GOTO L0; PUSH1; L0:"},
      {"other values are tested", "PUSHNULL; JFALSE L0; L0:", "PUSHNULL; JFALSE L0; L0:"},
  };
  expectPass(simplifyStackOperations, cases);
}

// A jump whose target label is followed by a GOTO, possibly after more labels, is retargeted to
// that GOTO's label. Only one step is taken per pass, so JTRUE L0 becomes L1, not L2. A GOTO to
// itself is left unchanged.
TEST(Passes, JumpThreading) {
  const PassCase cases[] = {
      {"through labels to a GOTO",
       "JFALSE L0; PUSH1; L0:; L1:; GOTO L2; PUSH2; L2:", "JFALSE L2; PUSH1; L0:; L1:; GOTO L2; PUSH2; L2:"},
      {"one step per jump", "JTRUE L0; L0:; GOTO L1; L1:; GOTO L2; L2:", "JTRUE L1; L0:; GOTO L2; L1:; GOTO L2; L2:"},
      {"target is no GOTO", "GOTO L0; L0:; PUSH1", "GOTO L0; L0:; PUSH1"},
      {"a GOTO to itself", "L0:; GOTO L0", "L0:; GOTO L0"},
  };
  expectPass(threadJumps, cases);
}

// A dead SETLOCAL n followed by GETLOCAL n is removed as a pair, which leaves the value on the
// stack. A store stays whenever a later read can reach it: after a loop's back edge, at a jump
// target, at a TRY's handler, or in an outer loop. Slots above 31 are never touched.
TEST(Passes, DeadStoreElimination) {
  const PassCase cases[] = {
      {"never read again", "function f; PUSH1; SETLOCAL 0; GETLOCAL 0; RETURN; function .main; GETLOCAL 0",
       "function f; PUSH1; RETURN; function .main; GETLOCAL 0"},
      {"read later", "PUSH1; SETLOCAL 0; GETLOCAL 0; POP; GETLOCAL 0; RETURN",
       "PUSH1; SETLOCAL 0; GETLOCAL 0; POP; GETLOCAL 0; RETURN"},
      {"read around a loop", "L0:; GETLOCAL 0; POP; PUSH1; SETLOCAL 0; GETLOCAL 0; JTRUE L0; PUSHUNDEF; RETURN",
       "L0:; GETLOCAL 0; POP; PUSH1; SETLOCAL 0; GETLOCAL 0; JTRUE L0; PUSHUNDEF; RETURN"},
      {"read around an outer loop only",
       "L0:; GETLOCAL 0; POP; L1:; PUSH1; SETLOCAL 0; GETLOCAL 0; JTRUE L1; PUSH2; JTRUE L0; PUSHUNDEF; RETURN",
       "L0:; GETLOCAL 0; POP; L1:; PUSH1; SETLOCAL 0; GETLOCAL 0; JTRUE L1; PUSH2; JTRUE L0; PUSHUNDEF; RETURN"},
      {"written again on every way round a loop", "L0:; PUSH1; SETLOCAL 0; GETLOCAL 0; JTRUE L0; PUSHUNDEF; RETURN",
       "L0:; PUSH1; JTRUE L0; PUSHUNDEF; RETURN"},
      {"read at a jump target", "PUSH1; SETLOCAL 1; GETLOCAL 1; JTRUE L0; PUSHUNDEF; RETURN; L0:; GETLOCAL 1; RETURN",
       "PUSH1; SETLOCAL 1; GETLOCAL 1; JTRUE L0; PUSHUNDEF; RETURN; L0:; GETLOCAL 1; RETURN"},
      {"read by a catch", "TRY L0; PUSH1; SETLOCAL 0; GETLOCAL 0; THROW; L0:; GETLOCAL 0; RETURN",
       "TRY L0; PUSH1; SETLOCAL 0; GETLOCAL 0; THROW; L0:; GETLOCAL 0; RETURN"},
      {"overwritten before read", "PUSH1; SETLOCAL 0; GETLOCAL 0; PUSH2; SETLOCAL 0; GETLOCAL 0; RETURN",
       "PUSH1; PUSH2; RETURN"},
      {"another slot", "PUSH1; SETLOCAL 0; GETLOCAL 1; RETURN", "PUSH1; SETLOCAL 0; GETLOCAL 1; RETURN"},
      {"slot beyond 31 is not tracked", "PUSH1; SETLOCAL 32; GETLOCAL 32; RETURN",
       "PUSH1; SETLOCAL 32; GETLOCAL 32; RETURN"},
  };
  expectPass(removeDeadStores, cases);
}

// Code after a RETURN or an unconditional GOTO is removed up to the next used label or function, a
// GOTO to the very next instruction is removed, and labels that nothing jumps to are dropped.
TEST(Passes, CleanUp) {
  const PassCase cases[] = {
      {"dead code and a GOTO to the next instruction", "GOTO L0; PUSH1; POP; L0:; PUSHUNDEF; RETURN; PUSH2",
       "PUSHUNDEF; RETURN"},
      {"unused labels go, used ones stay", "JTRUE L0; L1:; PUSH1; L0:", "JTRUE L0; PUSH1; L0:"},
      {"dead code ends at a function", "RETURN; PUSH1; function g; PUSH2", "RETURN; function g; PUSH2"},
      {"backward GOTO stays", "L0:; PUSH1; POP; GOTO L0", "L0:; PUSH1; POP; GOTO L0"},
  };
  expectPass(cleanUp, cases);
}

// Functions are worked on one at a time only when no jump leaves its
// function; otherwise what lies in another function counts too.
TEST(Passes, JumpsBetweenFunctionsAndLargeLabelNumbers) {
  // Keeping L0 shows that labels are counted across function bounds whenever a jump crosses them;
  // the large label numbers check that L99999 is dropped and L100000 kept.
  const PassCase cleanUpCases[] = {
      {"a label targeted from another function stays", "function f; JTRUE L0; RETURN; function g; L0:; PUSH1; RETURN",
       "function f; JTRUE L0; RETURN; function g; L0:; PUSH1; RETURN"},
      {"large label numbers", "JTRUE L100000; L99999:; PUSH1; L100000:", "JTRUE L100000; PUSH1; L100000:"},
  };
  expectPass(cleanUp, cleanUpCases);
  // The read of slot 0 in g keeps f's store alive because f jumps into g.
  const PassCase deadStoreCases[] = {
      {"read in the function jumped to",
       "function f; PUSH1; SETLOCAL 0; GETLOCAL 0; JTRUE L0; RETURN; function g; L0:; GETLOCAL 0; RETURN",
       "function f; PUSH1; SETLOCAL 0; GETLOCAL 0; JTRUE L0; RETURN; function g; L0:; GETLOCAL 0; RETURN"},
  };
  expectPass(removeDeadStores, deadStoreCases);
  // Threading moves JTRUE L0 through the GOTO in g to L1. cleanUp then drops the unused L0 and the
  // GOTO to the next instruction, and the store stays live because g reads slot 0.
  const PassCase allCases[] = {
      {"threaded into the next function, then kept live there",
       "function f; PUSH1; SETLOCAL 0; GETLOCAL 0; JTRUE L0; PUSHUNDEF; RETURN; L0:; function g; GOTO L1; L1:; "
       "GETLOCAL 0; RETURN",
       "function f; PUSH1; SETLOCAL 0; GETLOCAL 0; JTRUE L1; PUSHUNDEF; RETURN; function g; L1:; GETLOCAL 0; "
       "RETURN"},
  };
  expectPass(runPasses, allCases);
}

// In the first case the constant condition removes the test, the GOTO makes the else branch dead,
// and the DUP and POP pair goes, which leaves "PUSH1; SETGLOBAL a". In the second case only
// COLLAPSE 2; POP changes, into POPN 3.
TEST(Passes, AllFiveOnGeneratedShapes) {
  const PassCase cases[] = {
      {"if (true) a = 1; else a = 2;",
       "PUSHTRUE; JFALSEB L0; PUSH1; DUP; SETGLOBAL a; POP; GOTO L1; L0:; PUSH2; DUP; SETGLOBAL a; POP; L1:",
       "PUSH1; SETGLOBAL a"},
      {"while (x) { if (y) break; f(); }",
       "L0:; GETGLOBAL x; JFALSE L1; GETGLOBAL y; JFALSE L2; GOTO L1; L2:; PUSH0; GETGLOBAL f; CALL; COLLAPSE 2; "
       "POP; GOTO L0; L1:; PUSHUNDEF",
       "L0:; GETGLOBAL x; JFALSE L1; GETGLOBAL y; JFALSE L2; GOTO L1; L2:; PUSH0; GETGLOBAL f; CALL; POPN 3; "
       "GOTO L0; L1:; PUSHUNDEF"},
  };
  expectPass(runPasses, cases);
}

}  // namespace
}  // namespace plumet::script
