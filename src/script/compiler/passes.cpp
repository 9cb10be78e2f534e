#include "script/compiler/passes.h"

#include <algorithm>
#include <cstdint>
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

Live liveBefore(Opcode opcode, uint32_t bit, Live after) {
  switch (opcode) {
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

constexpr uint32_t kNone = UINT32_MAX;

// Whether the passes may work one function at a time (the nodes from one
// FunctionStart to the next; the top-level code before the first is one too)
// with label numbers indexing plain vectors. That holds when every label
// number is non-negative and not too sparse, no number is placed twice and
// no jump targets a label placed in another function: then nothing a pass
// sees or changes in one function depends on another, and bounding its work
// by the function gives the same result as sweeping the whole list.
struct SegmentLayout {
  bool ok = false;
  size_t labelLimit = 0;  // one past the largest label number in use
};

SegmentLayout segmentLayout(const Nodes& nodes) {
  const size_t sparse = nodes.size() * 4 + 1024;
  std::vector<uint32_t> labelFunction;
  std::vector<std::pair<uint32_t, uint32_t>> jumps;  // label number, function
  size_t limit = 0;
  uint32_t function = 0;
  // One walk: on a long list each walk is a chain of cache misses.
  for (const auto& node : nodes) {
    if (node.opcode == Opcode::FunctionStart) {
      ++function;
      continue;
    }
    const bool label = node.opcode == Opcode::Label;
    if (!label && !isJump(node.opcode)) continue;
    const int number = node.labelNumber();
    if (number < 0 || static_cast<size_t>(number) >= sparse) return {};
    const auto index = static_cast<size_t>(number);
    limit = std::max(limit, index + 1);
    if (!label) {
      jumps.emplace_back(static_cast<uint32_t>(index), function);
      continue;
    }
    if (index >= labelFunction.size()) labelFunction.resize(index + 1, kNone);
    if (labelFunction[index] != kNone) return {};
    labelFunction[index] = function;
  }
  for (const auto& [index, from] : jumps) {
    if (index < labelFunction.size() && labelFunction[index] != kNone && labelFunction[index] != from) return {};
  }
  return {true, limit};
}

// The end of the function that starts at (or, for top-level code, contains) start.
Node functionEnd(Nodes& nodes, Node start) {
  auto end = std::next(start);
  while (end != nodes.end() && end->opcode != Opcode::FunctionStart) ++end;
  return end;
}

// The whole-list forms, for lists segmentLayout() rejects.
void threadJumpsWholeList(Nodes& nodes) {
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

void removeDeadStoresWholeList(Nodes& nodes) {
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
      const Live before = liveBefore(node.opcode, slotBit(node.integer()), after);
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

// One clean-up sweep over [begin, end): unreferenced labels, code after
// RETURN or GOTO up to the next label or marker, and a GOTO to a label that
// follows it. Returns whether anything changed.
template <typename IsTargeted>
bool cleanUpSweep(Nodes& nodes, Node begin, Node end, IsTargeted isTargeted) {
  bool changed = false;
  for (auto node = begin; node != end;) {
    if (node->opcode == Opcode::Label && !isTargeted(node->labelNumber())) {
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
  return changed;
}

void cleanUpWholeList(Nodes& nodes) {
  for (bool changed = true; changed;) {
    std::unordered_set<int> targeted;
    for (const auto& node : nodes) {
      if (isJump(node.opcode)) targeted.insert(node.labelNumber());
    }
    changed = cleanUpSweep(nodes, nodes.begin(), nodes.end(), [&](int label) { return targeted.contains(label); });
  }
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

namespace {

// Returns whether the list still has the layout segments describes: a jump
// threaded past the end of its function now targets a label in the next.
bool threadJumpsIn(Nodes& nodes, const SegmentLayout& segments) {
  if (!segments.ok) {
    threadJumpsWholeList(nodes);
    return false;
  }
  bool stillSegmented = true;
  std::vector<Node> labels(segments.labelLimit, nodes.end());
  std::vector<Node> jumps;
  for (auto node = nodes.begin(); node != nodes.end(); ++node) {
    if (node->opcode == Opcode::Label) {
      labels[static_cast<size_t>(node->labelNumber())] = node;
    } else if (isJump(node->opcode)) {
      jumps.push_back(node);
    }
  }
  // In list order, as a whole-list walk would rewrite them.
  for (const Node jump : jumps) {
    auto target = labels[static_cast<size_t>(jump->labelNumber())];
    if (target == nodes.end()) continue;
    bool crossed = false;
    for (; target != nodes.end() && target->isPseudo(); ++target) crossed |= target->opcode == Opcode::FunctionStart;
    if (is(target, nodes, Opcode::Goto)) {
      jump->operand = target->operand;
      if (crossed) stillSegmented = false;
    }
  }
  return stillSegmented;
}

void removeDeadStoresIn(Nodes& nodes, const SegmentLayout& segments) {
  if (!segments.ok) return removeDeadStoresWholeList(nodes);
  // What the fixpoint reads of each node, kept flat so the sweeps stay in cache.
  struct Step {
    Opcode opcode;
    uint32_t bit;
    uint32_t target;  // index of a jump's label in the function, or kNone
  };
  std::vector<uint32_t> labelIndex(segments.labelLimit, kNone);
  std::vector<Node> order;
  std::vector<Step> steps;
  std::vector<Live> in, out;
  for (auto start = nodes.begin(); start != nodes.end();) {
    const Node end = functionEnd(nodes, start);
    order.clear();
    bool anyPair = false;  // only a SETLOCAL n, GETLOCAL n pair can go
    for (auto node = start; node != end; ++node) {
      if (node->opcode == Opcode::Label) {
        labelIndex[static_cast<size_t>(node->labelNumber())] = static_cast<uint32_t>(order.size());
      } else if (node->opcode == Opcode::GetLocal && !order.empty() && order.back()->opcode == Opcode::SetLocal &&
                 order.back()->integer() == node->integer() && slotBit(node->integer()) != 0) {
        anyPair = true;
      }
      order.push_back(node);
    }
    if (!anyPair) {
      start = end;
      continue;
    }
    const size_t count = order.size();
    steps.clear();
    for (const Node node : order) {
      const bool jump = isJump(node->opcode);
      steps.push_back(Step{node->opcode, slotBit(node->integer()),
                           jump ? labelIndex[static_cast<size_t>(node->labelNumber())] : kNone});
    }
    in.assign(count, Live{});
    out.assign(count, Live{});
    // A throw anywhere in a try body reaches its handler, so what a handler
    // reads stays live throughout the function.
    Live handler;
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t i = count; i-- > 0;) {
        const Step& step = steps[i];
        Live after = handler;
        if (fallsThrough(step.opcode) && i + 1 < count) after = after | in[i + 1];
        if (step.target != kNone) {
          const Live target = in[step.target];
          after = after | target;
          if (step.opcode == Opcode::Try && !(handler == (handler | target))) {
            handler = handler | target;
            changed = true;
          }
        }
        const Live before = liveBefore(step.opcode, step.bit, after);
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
    start = end;
  }
}

void cleanUpIn(Nodes& nodes, const SegmentLayout& segments) {
  if (!segments.ok) return cleanUpWholeList(nodes);
  // targetedIn[label] == round: a jump of the current round targets it.
  std::vector<uint32_t> targetedIn(segments.labelLimit, 0);
  uint32_t round = 0;
  for (auto start = nodes.begin(); start != nodes.end();) {
    const Node end = functionEnd(nodes, start);
    // Top-level code may lose its first node; a function keeps its start.
    const bool topLevel = start->opcode != Opcode::FunctionStart;
    for (bool changed = true; changed;) {
      ++round;
      const Node begin = topLevel ? nodes.begin() : start;
      for (auto node = begin; node != end; ++node) {
        if (isJump(node->opcode)) targetedIn[static_cast<size_t>(node->labelNumber())] = round;
      }
      changed =
          cleanUpSweep(nodes, begin, end, [&](int label) { return targetedIn[static_cast<size_t>(label)] == round; });
    }
    start = end;
  }
}

}  // namespace

void threadJumps(InstructionList& list) {
  threadJumpsIn(list.nodes(), segmentLayout(list.nodes()));
}

void removeDeadStores(InstructionList& list) {
  removeDeadStoresIn(list.nodes(), segmentLayout(list.nodes()));
}

void cleanUp(InstructionList& list) {
  cleanUpIn(list.nodes(), segmentLayout(list.nodes()));
}

void runPasses(InstructionList& list) {
  simplifyStackOperations(list);
  // Removing nodes keeps the layout (no label is placed twice, no jump leaves
  // its function), so one check serves all passes unless threading broke it.
  SegmentLayout segments = segmentLayout(list.nodes());
  if (!threadJumpsIn(list.nodes(), segments)) segments = segmentLayout(list.nodes());
  removeDeadStoresIn(list.nodes(), segments);
  cleanUpIn(list.nodes(), segments);
}

}  // namespace plumet::script
