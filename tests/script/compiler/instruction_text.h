// Builds instruction lists from their described form ("PUSH1; DUP; L0:;
// GOTO L0; function f"), through the emission API, so that pass and unit
// tests read like the listings they expect.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "script/compiler/instruction_list.h"

namespace plumet::script::test {

// Searches every opcode's info in turn. An unknown name records a test failure and yields Nop, so
// building the list can go on.
inline Opcode opcodeNamed(std::string_view name) {
  for (int code = kFirstOpcode; code <= kLastOpcode; ++code) {
    if (opcodeInfo(code)->name == name) return static_cast<Opcode>(code);
  }
  ADD_FAILURE() << "no opcode " << name;
  return Opcode::Nop;
}

// The first character chooses the operand kind: a quoted string, with the quotes stripped and no
// escapes decoded; a /body/flags regexp; L followed by digits as a label; a digit or a minus sign
// as a number; and anything else as a plain string, such as a name.
inline Operand operandFrom(std::string_view text) {
  if (text.empty()) return {};
  if (text.front() == '"') return std::string(text.substr(1, text.size() - 2));
  if (text.front() == '/') {
    const size_t end = text.rfind('/');
    RegExpOperand regExp{std::string(text.substr(1, end - 1)), 0};
    for (const char flag : text.substr(end + 1)) {
      // Any flag letter other than g or i is taken as m.
      regExp.flags |= flag == 'g' ? kRegExpGlobal : flag == 'i' ? kRegExpIgnoreCase : kRegExpMultiline;
    }
    return regExp;
  }
  if (text.front() == 'L' && text.size() > 1 && std::isdigit(static_cast<unsigned char>(text[1]))) {
    return LabelRef{std::atoi(std::string(text.substr(1)).c_str())};
  }
  if (std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '-') {
    const std::string number(text);
    // A dot or an "e" makes a double; any other number is an int64. So "1.0" and "1" give operands
    // of different kinds.
    if (number.find_first_of(".e") != std::string::npos) return std::strtod(number.c_str(), nullptr);
    return static_cast<int64_t>(std::strtoll(number.c_str(), nullptr, 10));
  }
  return std::string(text);
}

// Each instruction's line is its position in the text, counted from 1.
inline InstructionList instructions(std::string_view text) {
  InstructionList list;
  // Labels L0 to L15 are created up front, so the text can refer to a label before it is placed,
  // as a forward GOTO does.
  for (int i = 0; i < 16; ++i) list.newLabel();
  int line = 0;
  while (!text.empty()) {
    // Items are split at ";" and the last item runs to the end of the text. Each item, counted
    // from 1, takes the next line number.
    const size_t end = std::min(text.find(';'), text.size());
    std::string_view item = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    ++line;
    // "function name" starts a new function and "Ln:" places a label. Anything else is an opcode
    // name, with an optional operand after the first space.
    if (item.starts_with("function ")) {
      list.functionStart(std::string(item.substr(9)), line);
    } else if (item.back() == ':') {
      list.placeLabel(std::get<LabelRef>(operandFrom(item.substr(0, item.size() - 1))), line);
    } else {
      const size_t space = item.find(' ');
      const std::string_view operand = space == std::string_view::npos ? "" : item.substr(space + 1);
      list.emit(opcodeNamed(item.substr(0, space)), line, operandFrom(operand));
    }
  }
  return list;
}

}  // namespace plumet::script::test
