// The keyword table: exact, case-sensitive texts in 32 buckets of the name
// hash.
#pragma once

#include <string_view>

#include "script/compiler/token.h"

namespace plumet::script {

// The keyword's kind, or TokenKind::End when the text is no keyword.
TokenKind keywordKind(std::string_view text);

}  // namespace plumet::script
