#include "script/compiler/syntax_tree.h"

namespace plumet::script {

Node* SyntaxTree::make(NodeKind kind, int line) {
  if (madeNodes_ == chunks_.size() * kChunkNodes) chunks_.push_back(std::make_unique<Node[]>(kChunkNodes));
  Node& node = chunks_[madeNodes_ / kChunkNodes][madeNodes_ % kChunkNodes];
  ++madeNodes_;
  node.kind = kind;
  node.line = line;
  node.type = staticTypeOf(kind);
  return &node;
}

namespace {

// Back to a fresh node, but the item list and the text keep their buffers:
// the nodes made next in this place need them again, and a compilation
// releases every statement's nodes. Member by member, as moving the buffers
// out and back costs several times as much; make() sets kind, line and type.
void reset(Node& node) {
  node.op = TokenKind::End;
  node.flags = NodeFlag::None;
  node.integer = 0;
  node.number = 0;
  node.operands = {};
  node.items.clear();
  node.text.clear();
  node.names = nullptr;
}

}  // namespace

void SyntaxTree::release(Mark mark) {
  for (size_t i = mark.nodes; i < madeNodes_; ++i) reset(chunks_[i / kChunkNodes][i % kChunkNodes]);
  madeNodes_ = mark.nodes;
  names_.resize(mark.names);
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
