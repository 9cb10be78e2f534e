#include "script/compiler/passes.h"

#include <cstdint>
#include <iterator>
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

// Whether each function can be worked on alone (the nodes from one
// FunctionStart to the next; top-level code before the first is one too):
// no label is placed twice and no jump targets a label placed in another
// function. Then nothing a pass sees or changes in one function depends on
// another, and function by function gives the result of one walk over the
// whole list, with far smaller fixpoints and sweeps.
bool functionsStandAlone(const Nodes& nodes) {
  LabelTable<uint32_t> labelFunction(kNone);
  std::vector<std::pair<int, uint32_t>> jumps;  // label number, function
  uint32_t function = 0;
  for (const auto& node : nodes) {
    if (node.opcode == Opcode::FunctionStart) {
      ++function;
    } else if (node.opcode == Opcode::Label) {
      if (labelFunction.find(node.labelNumber()) != kNone) return false;
      labelFunction.place(node.labelNumber(), function);
    } else if (isJump(node.opcode)) {
      jumps.emplace_back(node.labelNumber(), function);
    }
  }
  for (const auto& [label, from] : jumps) {
    const uint32_t placedIn = labelFunction.find(label);
    if (placedIn != kNone && placedIn != from) return false;
  }
  return true;
}

// The end of the function that starts at (or, for top-level code, contains) start.
Node functionEnd(Nodes& nodes, Node start) {
  auto end = std::next(start);
  while (end != nodes.end() && end->opcode != Opcode::FunctionStart) ++end;
  return end;
}

// Runs pass(begin, end) on each function alone when they stand alone, else
// once on the whole list. A pass erases nothing outside its stretch.
template <typename Pass>
void forEachStretch(Nodes& nodes, bool standAlone, Pass pass) {
  if (nodes.empty()) return;
  if (!standAlone) return pass(nodes.begin(), nodes.end());
  for (auto start = nodes.begin(); start != nodes.end();) {
    const Node end = functionEnd(nodes, start);
    pass(start, end);
    start = end;
  }
}

// Returns whether a jump was threaded past a function start: its target
// then lies in another function.
bool threadJumpsIn(Nodes& nodes, Node begin, Node end) {
  LabelTable<Node> labels(nodes.end());
  for (auto node = begin; node != end; ++node) {
    if (node->opcode == Opcode::Label) labels.place(node->labelNumber(), node);
  }
  bool crossed = false;
  for (auto node = begin; node != end; ++node) {
    if (!isJump(node->opcode)) continue;
    auto target = labels.find(node->labelNumber());
    bool crossing = false;
    for (; target != nodes.end() && target->isPseudo(); ++target) crossing |= target->opcode == Opcode::FunctionStart;
    if (is(target, nodes, Opcode::Goto)) {
      node->operand = target->operand;
      crossed |= crossing;
    }
  }
  return crossed;
}

void removeDeadStoresIn(Nodes& nodes, Node begin, Node end) {
  // What the fixpoint reads of each node, kept flat so the sweeps stay in cache.
  struct Step {
    Opcode opcode;
    uint32_t bit;
    uint32_t target;    // index of a jump's label, or kNone
    uint32_t function;  // for the function's try handlers
  };
  std::vector<Node> order;
  LabelTable<uint32_t> labelIndex(kNone);
  bool anyPair = false;  // only a SETLOCAL n, GETLOCAL n pair can go
  for (auto node = begin; node != end; ++node) {
    if (node->opcode == Opcode::Label) {
      labelIndex.place(node->labelNumber(), static_cast<uint32_t>(order.size()));
    } else if (node->opcode == Opcode::GetLocal && !order.empty() && order.back()->opcode == Opcode::SetLocal &&
               order.back()->integer() == node->integer() && slotBit(node->integer()) != 0) {
      anyPair = true;
    }
    order.push_back(node);
  }
  if (!anyPair) return;
  const size_t count = order.size();
  std::vector<Step> steps;
  steps.reserve(count);
  uint32_t function = 0;
  for (const Node node : order) {
    if (node->opcode == Opcode::FunctionStart) ++function;
    const uint32_t target = isJump(node->opcode) ? labelIndex.find(node->labelNumber()) : kNone;
    steps.push_back(Step{node->opcode, slotBit(node->integer()), target, function});
  }
  std::vector<Live> in(count), out(count);
  // A throw anywhere in a try body reaches its handler, so what a handler
  // reads stays live throughout the function.
  std::vector<Live> handlers(function + 1);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = count; i-- > 0;) {
      const Step& step = steps[i];
      Live& handler = handlers[step.function];
      Live after = handler;
      if (fallsThrough(step.opcode) && i + 1 < count && steps[i + 1].opcode != Opcode::FunctionStart) {
        after = after | in[i + 1];
      }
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
}

// One clean-up sweep over [begin, end): unreferenced labels, code after
// RETURN or GOTO up to the next label or marker, and a GOTO to a label that
// follows it. Returns whether anything changed.
bool cleanUpSweep(Nodes& nodes, Node begin, Node end, const LabelTable<bool>& targeted) {
  bool changed = false;
  for (auto node = begin; node != end;) {
    if (node->opcode == Opcode::Label && !targeted.find(node->labelNumber())) {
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

void cleanUpIn(Nodes& nodes, Node start, Node end) {
  // Top-level code may lose its first node; a function keeps its start.
  const bool topLevel = start->opcode != Opcode::FunctionStart;
  LabelTable<bool> targeted(false);
  for (bool changed = true; changed;) {
    const Node begin = topLevel ? nodes.begin() : start;
    targeted.clear();
    for (auto node = begin; node != end; ++node) {
      if (isJump(node->opcode)) targeted.place(node->labelNumber(), true);
    }
    changed = cleanUpSweep(nodes, begin, end, targeted);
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

void threadJumps(InstructionList& list) {
  Nodes& nodes = list.nodes();
  forEachStretch(nodes, functionsStandAlone(nodes), [&](Node begin, Node end) { threadJumpsIn(nodes, begin, end); });
}

void removeDeadStores(InstructionList& list) {
  Nodes& nodes = list.nodes();
  forEachStretch(nodes, functionsStandAlone(nodes),
                 [&](Node begin, Node end) { removeDeadStoresIn(nodes, begin, end); });
}

void cleanUp(InstructionList& list) {
  Nodes& nodes = list.nodes();
  forEachStretch(nodes, functionsStandAlone(nodes), [&](Node begin, Node end) { cleanUpIn(nodes, begin, end); });
}

void runPasses(InstructionList& list) {
  simplifyStackOperations(list);
  Nodes& nodes = list.nodes();
  // Removing nodes keeps functions standing alone (no label is placed twice,
  // no jump leaves its function), so one check serves all passes unless
  // threading made a jump leave.
  bool standAlone = functionsStandAlone(nodes);
  bool crossed = false;
  forEachStretch(nodes, standAlone, [&](Node begin, Node end) { crossed |= threadJumpsIn(nodes, begin, end); });
  if (crossed) standAlone = functionsStandAlone(nodes);
  forEachStretch(nodes, standAlone, [&](Node begin, Node end) { removeDeadStoresIn(nodes, begin, end); });
  forEachStretch(nodes, standAlone, [&](Node begin, Node end) { cleanUpIn(nodes, begin, end); });
}

}  // namespace plumet::script
