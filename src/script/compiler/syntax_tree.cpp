#include "script/compiler/syntax_tree.h"

namespace plumet::script {

Node* SyntaxTree::make(NodeKind kind, int line) {
  if (usedInChunk_ == kChunkNodes) {
    chunks_.push_back(std::make_unique<Node[]>(kChunkNodes));
    usedInChunk_ = 0;
  }
  Node& node = chunks_.back()[usedInChunk_++];
  node.kind = kind;
  node.line = line;
  node.type = staticTypeOf(kind);
  return &node;
}

DeclarationNames& SyntaxTree::namesOf(Node* node) {
  if (node->names == nullptr) node->names = &names_.emplace_back();
  return *node->names;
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
