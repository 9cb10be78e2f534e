#include "script/compiler/passes.h"

#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace plumet::script {
namespace {

using Nodes = InstructionList::Nodes;
using Node = InstructionList::Node;

bool is(Node node, const Nodes& nodes, Opcode opcode) {
  return node != nodes.end() && node->opcode == opcode;
}

// Where the forward walk from a DUP must stop: control leaves the straight
// line, or the instruction reads stack items it does not describe.
bool endsDupWalk(const Instruction& node) {
  switch (node.opcode) {
    case Opcode::Throw:
    case Opcode::LeaveTry:
    case Opcode::Construct:
    case Opcode::Return:
    case Opcode::Call:
    case Opcode::CallMethod:
    case Opcode::CallName:
    case Opcode::Dup:
    case Opcode::End:
      return true;
    default:
      return node.isPseudo() || isJump(node.opcode);
  }
}

// value, DUP, store, POP becomes value, store. The walk also stops before an
// instruction that would take the item under the copy: in `(x = 1) + y;` the
// ADD consumes the stored value, and dropping DUP and POP there would leave
// the ADD one operand short.
bool removeDupPop(Nodes& nodes, Node dup) {
  int64_t depth = 2;
  for (auto node = std::next(dup); node != nodes.end() && !endsDupWalk(*node); ++node) {
    const StackUse use = node->stackUse();
    if (depth - use.pops < 1) return false;
    depth += use.effect();
    const auto after = std::next(node);
    if (depth == 1 && is(after, nodes, Opcode::Pop)) {
      nodes.erase(after);
      nodes.erase(dup);
      return true;
    }
  }
  return false;
}

bool jumpsWhenTrue(Opcode opcode) {
  return opcode == Opcode::JTrue || opcode == Opcode::JTrueB;
}
bool jumpsWhenFalse(Opcode opcode) {
  return opcode == Opcode::JFalse || opcode == Opcode::JFalseB;
}

// Rewrites node together with the instruction after it; returns the node the
// walk continues from.
Node rewritePair(Nodes& nodes, Node node) {
  const auto next = std::next(node);
  if (next == nodes.end()) return next;
  // POPN holds one byte; a COLLAPSE 255 keeps its POP.
  if (node->opcode == Opcode::Collapse && next->opcode == Opcode::Pop && node->integer() < 255) {
    node->opcode = Opcode::PopN;
    node->operand = node->integer() + 1;
    nodes.erase(next);
    return std::next(node);
  }
  const bool pushesTrue = node->opcode == Opcode::PushTrue;
  if (!pushesTrue && node->opcode != Opcode::PushFalse) return next;
  if ((pushesTrue && jumpsWhenFalse(next->opcode)) || (!pushesTrue && jumpsWhenTrue(next->opcode))) {
    nodes.erase(node);
    return nodes.erase(next);
  }
  if ((pushesTrue && jumpsWhenTrue(next->opcode)) || (!pushesTrue && jumpsWhenFalse(next->opcode))) {
    next->opcode = Opcode::Goto;
    nodes.erase(node);
    return std::next(next);
  }
  return next;
}

std::unordered_map<int, Node> labelNodes(Nodes& nodes) {
  std::unordered_map<int, Node> labels;
  for (auto node = nodes.begin(); node != nodes.end(); ++node) {
    if (node->opcode == Opcode::Label) labels.emplace(node->labelNumber(), node);
  }
  return labels;
}

// Slots 0..31 of locals and arguments as bit masks.
struct Live {
  uint32_t locals = 0;
  uint32_t args = 0;
  bool operator==(const Live&) const = default;
  Live operator|(const Live& other) const { return {locals | other.locals, args | other.args}; }
};

uint32_t slotBit(int64_t slot) {
  return slot >= 0 && slot < 32 ? uint32_t{1} << slot : 0;
}

Live liveBefore(const Instruction& node, Live after) {
  const uint32_t bit = slotBit(node.integer());
  switch (node.opcode) {
    case Opcode::GetLocal:
    case Opcode::DelLocal:
      after.locals |= bit;
      break;
    case Opcode::SetLocal:
      after.locals &= ~bit;
      break;
    case Opcode::GetArg:
    case Opcode::DelArg:
      after.args |= bit;
      break;
    case Opcode::SetArg:
      after.args &= ~bit;
      break;
    case Opcode::GetSlot:
      after.args = ~uint32_t{0};
      break;
    default:
      break;
  }
  return after;
}

bool fallsThrough(Opcode opcode) {
  return opcode != Opcode::Goto && opcode != Opcode::Return && opcode != Opcode::Throw && opcode != Opcode::End;
}

}  // namespace

void simplifyStackOperations(InstructionList& list) {
  Nodes& nodes = list.nodes();
  for (auto node = nodes.begin(); node != nodes.end();) {
    if (node->opcode == Opcode::Dup) {
      const auto next = std::next(node);
      if (removeDupPop(nodes, node)) {
        node = next;
        continue;
      }
    }
    node = rewritePair(nodes, node);
  }
}

void threadJumps(InstructionList& list) {
  Nodes& nodes = list.nodes();
  const auto labels = labelNodes(nodes);
  for (auto& node : nodes) {
    if (!isJump(node.opcode)) continue;
    const auto label = labels.find(node.labelNumber());
    if (label == labels.end()) continue;
    auto target = label->second;
    while (target != nodes.end() && target->isPseudo()) ++target;
    if (is(target, nodes, Opcode::Goto)) node.operand = target->operand;
  }
}

void removeDeadStores(InstructionList& list) {
  Nodes& nodes = list.nodes();
  std::vector<Node> order;
  std::vector<size_t> function;  // index of each node's function, for its try handlers
  std::unordered_map<int, size_t> labelIndex;
  for (auto node = nodes.begin(); node != nodes.end(); ++node) {
    const size_t current = function.empty() ? 0 : function.back();
    function.push_back(node->opcode == Opcode::FunctionStart ? current + 1 : current);
    if (node->opcode == Opcode::Label) labelIndex.emplace(node->labelNumber(), order.size());
    order.push_back(node);
  }
  const size_t count = order.size();
  std::vector<Live> in(count), out(count);
  // A throw anywhere in a try body reaches its handler, so what a handler
  // reads stays live throughout the function.
  std::vector<Live> handlers(count == 0 ? 0 : function.back() + 1);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = count; i-- > 0;) {
      const Instruction& node = *order[i];
      Live after = handlers[function[i]];
      if (fallsThrough(node.opcode) && i + 1 < count && order[i + 1]->opcode != Opcode::FunctionStart) {
        after = after | in[i + 1];
      }
      if (isJump(node.opcode)) {
        const auto target = labelIndex.find(node.labelNumber());
        if (target != labelIndex.end()) {
          after = after | in[target->second];
          Live& handler = handlers[function[i]];
          if (node.opcode == Opcode::Try && !(handler == (handler | in[target->second]))) {
            handler = handler | in[target->second];
            changed = true;
          }
        }
      }
      const Live before = liveBefore(node, after);
      if (!(after == out[i]) || !(before == in[i])) changed = true;
      out[i] = after;
      in[i] = before;
    }
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    const Instruction& store = *order[i];
    const Instruction& load = *order[i + 1];
    if (store.opcode != Opcode::SetLocal || load.opcode != Opcode::GetLocal || store.integer() != load.integer())
      continue;
    const uint32_t bit = slotBit(store.integer());
    if (bit == 0 || (out[i + 1].locals & bit)) continue;
    nodes.erase(order[i]);
    nodes.erase(order[i + 1]);
    ++i;
  }
}

void cleanUp(InstructionList& list) {
  Nodes& nodes = list.nodes();
  for (bool changed = true; changed;) {
    changed = false;
    std::unordered_set<int> targeted;
    for (const auto& node : nodes) {
      if (isJump(node.opcode)) targeted.insert(node.labelNumber());
    }
    for (auto node = nodes.begin(); node != nodes.end();) {
      if (node->opcode == Opcode::Label && !targeted.contains(node->labelNumber())) {
        node = nodes.erase(node);
        changed = true;
        continue;
      }
      if (node->opcode == Opcode::Return || node->opcode == Opcode::Goto) {
        auto dead = std::next(node);
        while (dead != nodes.end() && !dead->isPseudo()) {
          dead = nodes.erase(dead);
          changed = true;
        }
      }
      if (node->opcode == Opcode::Goto) {
        auto next = std::next(node);
        while (is(next, nodes, Opcode::Label) && next->labelNumber() != node->labelNumber()) ++next;
        if (is(next, nodes, Opcode::Label)) {
          node = nodes.erase(node);
          changed = true;
          continue;
        }
      }
      ++node;
    }
  }
}

void runPasses(InstructionList& list) {
  simplifyStackOperations(list);
  threadJumps(list);
  removeDeadStores(list);
  cleanUp(list);
}

}  // namespace plumet::script
