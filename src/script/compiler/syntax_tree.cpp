#include "script/compiler/syntax_tree.h"

#include <utility>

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
// releases every statement's nodes.
void reset(Node& node) {
  std::vector<Node*> items = std::move(node.items);
  std::string text = std::move(node.text);
  node = Node{};
  items.clear();
  text.clear();
  node.items = std::move(items);
  node.text = std::move(text);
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
