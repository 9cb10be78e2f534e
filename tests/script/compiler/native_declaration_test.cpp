/*
 * Tests how native declarations compile: a struct declaration becomes a string constant that
 * describes its members and is stored in a global of the same name, and a dllimport declaration
 * becomes a call to the registerFunction method of the global Dll, with every part of the
 * declaration passed as a string. mainCode returns the generated code of the main function.
 * generate returns the diagnostics, which show which syntax error each malformed declaration must
 * report.
 */
#include <gtest/gtest.h>

#include "compiler_test_support.h"

namespace plumet::script {
namespace {

using test::generate;
using test::mainCode;

// In the description, an array member gets a count attribute, a pointer to an inline struct gets
// the type "struct*" with that struct's members nested inside it, and a member whose type is an
// earlier struct keeps that struct's name as its type.
TEST(NativeDeclStruct, StoresItsDescriptionInAGlobal) {
  struct Case {
    const char* source;
    const char* code;
  };
  // The second source leaves out the semicolons after the last member and after the name, yet it
  // still compiles to the same shape of code.
  const Case cases[] = {
      {"struct { long x; long y; } POINT;",
       "PUSHCONST \"<POINT type=\"struct\"><x type=\"long\"></x><y type=\"long\"></y></POINT>\"; DUP; "
       "SETGLOBAL POINT"},
      {"struct { char name[32]; unsigned long* p } S",
       "PUSHCONST \"<S type=\"struct\"><name type=\"char\" count=\"32\"></name><p type=\"unsigned long*\"></p></S>\"; "
       "DUP; SETGLOBAL S"},
      {"struct { struct { int a; } * inner[2]; } S;",
       "PUSHCONST \"<S type=\"struct\"><inner type=\"struct*\" count=\"2\"><a type=\"int\"></a></inner></S>\"; DUP; "
       "SETGLOBAL S"},
      // A struct declared earlier is a type; the statement is no expression.
      {"struct { int a; } A; struct { A a; } B; var v;",
       "PUSHCONST \"<A type=\"struct\"><a type=\"int\"></a></A>\"; DUP; SETGLOBAL A; POP; "
       "PUSHCONST \"<B type=\"struct\"><a type=\"A\"></a></B>\"; DUP; SETGLOBAL B; POP; PUSHUNDEF"},
  };
  // DUP leaves the description on the stack as the statement's value after SETGLOBAL stores it;
  // when more statements follow, POP discards that value.
  for (const auto& c : cases) EXPECT_EQ(mainCode(c.source), c.code) << c.source;
}

TEST(NativeDeclDllImport, CallsRegisterFunctionWithTheDeclarationAsStrings) {
  // The parts are pushed as the argument types, the return type, the call type, the alias, the
  // function name and the library, followed by their count. Four arguments plus five more parts
  // make PUSHINT 9, and COLLAPSE 11 adds two to that count; in the second case one argument gives
  // 6 and 8.
  EXPECT_EQ(mainCode("dllimport \"user32.dll\" stdcall long MessageBoxA(long, String, String, long) as box;"),
            "PUSHCONST \"long\"; PUSHCONST \"String\"; PUSHCONST \"String\"; PUSHCONST \"long\"; PUSHCONST \"long\"; "
            "PUSHCONST \"stdcall\"; PUSHCONST \"box\"; PUSHCONST \"MessageBoxA\"; PUSHCONST \"user32.dll\"; "
            "PUSHINT 9; GETGLOBAL Dll; CALLMETHOD registerFunction; COLLAPSE 11");
  // A library given by name is a variable; without an alias the function's own name is used.
  EXPECT_EQ(mainCode("dllimport lib cdecl void* f(unsigned char* text)\n1"),
            "PUSHCONST \"unsigned char*\"; PUSHCONST \"void*\"; PUSHCONST \"cdecl\"; PUSHCONST \"f\"; PUSHCONST \"f\"; "
            "GETGLOBAL lib; PUSHINT 6; GETGLOBAL Dll; CALLMETHOD registerFunction; COLLAPSE 8; POP; PUSH1");
}

TEST(NativeDeclMessages, RejectInvalidDeclarations) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"struct S", "missing { after structure"},
      {"struct { unsigned float x; } A;", "invalid structure member"},
      {"struct { Unknown x; } A;", "invalid structure member"},
      {"struct { char x[0]; } A;", "invalid structure member"},
      {"struct { char x[2; } A;", "invalid structure member"},
      {"struct { long x; long x; } A;", "structure member redefined"},
      {"struct { long x; };", "structure must have a name"},
      {"struct { long x; } A; struct { long y; } A;", "structure redefined"},
      {"dllimport 1 stdcall long f();", "invalid dll name"},
      {"dllimport a winapi long f();",
       "invalid call type; a valid call type must be either stdcall, cdecl, pascal, or fastcall"},
      {"dllimport a stdcall unsigned void f();", "invalid return type"},
      {"dllimport a stdcall long 1();", "invalid function name"},
      {"dllimport a stdcall long f;", "missing ( after function name"},
      {"dllimport a stdcall long f(void);", "invalid argument type"},
      {"dllimport a stdcall long f(POINT);", "invalid argument type"},
      {"dllimport a stdcall long f(unsigned float);", "invalid argument type"},
      {"dllimport a stdcall long f(long a b);", "missing , after argument"},
      {"dllimport a stdcall long f() as 1;", "invalid alias name of the imported function"},
  };
  for (const auto& c : cases) {
    // The whole diagnostics text is compared, so an extra warning or a second error would also
    // make the case fail.
    EXPECT_EQ(generate(c.source).diagnostics, std::string("error: line 0: syntax error: ") + c.message + "\r\n")
        << c.source;
  }
}

}  // namespace
}  // namespace plumet::script
