#include "script/compiler/syntax_tree.h"

namespace plumet::script {

Node* SyntaxTree::make(NodeKind kind, int line) {
  Node& node = nodes_.emplace_back();
  node.kind = kind;
  node.line = line;
  node.type = staticTypeOf(kind);
  return &node;
}

StaticType staticTypeOf(NodeKind kind) {
  switch (kind) {
    case NodeKind::Null:
      return StaticType::Null;
    case NodeKind::True:
    case NodeKind::False:
    case NodeKind::Equality:
    case NodeKind::Relational:
      return StaticType::Boolean;
    case NodeKind::Integer:
      return StaticType::Integer;
    case NodeKind::String:
      return StaticType::String;
    case NodeKind::Double:
      return StaticType::Double;
    case NodeKind::Array:
      return StaticType::Array;
    case NodeKind::Object:
      return StaticType::Object;
    case NodeKind::RegExp:
      return StaticType::RegExp;
    default:
      return StaticType::Unknown;
  }
}

}  // namespace plumet::script
