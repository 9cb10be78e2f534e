// The byte image of a compiled unit: header, code, constants, function table
// and the optional line table.
#pragma once

#include <cstdint>
#include <string>

#include "script/compiler/constant_pool.h"
#include "script/compiler/instruction_list.h"
#include "script/unit/bytes.h"
#include "script/unit/unit_format.h"

namespace plumet::script {

struct UnitOptions {
  bool lineInfo = false;
  std::string sourceName;
};

// Writes a unit a piece at a time: each list appended is laid out after the
// code written before it and turned into bytes at once, so that only the
// bytes of the earlier pieces stay. A piece holds whole functions.
class UnitWriter {
 public:
  explicit UnitWriter(UnitOptions options);

  // Every jump must target a label placed in the same piece
  // (std::logic_error otherwise: a code generator fault).
  void append(InstructionList& piece);
  // Room for the code of a source of this size, so that the image does not
  // grow by copying (a hint: more is taken when needed).
  void expectSource(size_t sourceBytes);
  // The image: header and sections. Once, after the last piece.
  ByteBuffer finish();

 private:
  UnitOptions options_;
  ConstantPool pool_;
  // The code section is written in place in the image, after room for the
  // header: it comes first and is by far the largest.
  ByteBuffer image_;
  ByteBuffer functions_, lines_;
  uint32_t functionCount_ = 0;
  int lastLine_ = 0;
};

// The unit of one list.
ByteBuffer writeUnit(InstructionList& list, const UnitOptions& options = {});

}  // namespace plumet::script
