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
  Live operator&(const Live& other) const { return {locals & other.locals, args & other.args}; }
};

constexpr Live kAllSlots{~uint32_t{0}, ~uint32_t{0}};

uint32_t slotBit(int64_t slot) {
  return slot >= 0 && slot < 32 ? uint32_t{1} << slot : 0;
}

// What is live before a run of instructions, given what is live after it:
// (after & keep) | reads.
struct Transfer {
  Live keep = kAllSlots;
  Live reads;

  Live before(Live after) const { return (after & keep) | reads; }
  // This run with node placed after its end.
  void append(const Transfer& node) {
    reads = (node.reads & keep) | reads;
    keep = node.keep & keep;
  }
};

Transfer transferOf(const Instruction& node) {
  Transfer transfer;
  switch (node.opcode) {
    case Opcode::GetLocal:
    case Opcode::DelLocal:
      transfer.reads.locals = slotBit(node.integer());
      break;
    case Opcode::SetLocal:
      transfer.keep.locals = ~slotBit(node.integer());
      break;
    case Opcode::GetArg:
    case Opcode::DelArg:
      transfer.reads.args = slotBit(node.integer());
      break;
    case Opcode::SetArg:
      transfer.keep.args = ~slotBit(node.integer());
      break;
    case Opcode::GetSlot:
      transfer.reads.args = ~uint32_t{0};
      break;
    default:
      break;
  }
  return transfer;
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

// Whether the list is one stretch: at most one function, starting it. Each
// piece the compiler writes is one function or ".main", so this saves the
// stand-alone check there.
bool oneStretch(const Nodes& nodes) {
  for (auto node = nodes.begin(); node != nodes.end(); ++node) {
    if (node->opcode == Opcode::FunctionStart && node != nodes.begin()) return false;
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

// A straight run of nodes: control enters only at its first node (a label, a
// function start, or the node after a jump, RETURN, THROW or END) and leaves
// only after its last.
struct Block {
  Node first, last;
  Transfer transfer;
  // Kept from the first node's own transfer: what a try handler reads is
  // live after every node, so before the block too unless the first node
  // writes it.
  Live handlerKeep;
  uint32_t function;  // for the function's try handlers
  uint32_t target;    // the block a jump at the end goes to, or kNone
  bool fallsInto;     // control may go on to the next block
  bool endsInTry;
};

// A SETLOCAL n, GETLOCAL n pair, n < 32, and the block holding it.
struct StorePair {
  Node store;
  uint32_t block;
};

// Cuts [begin, end) into blocks and finds the pairs, in one walk.
std::vector<Block> findBlocks(Node begin, Node end, std::vector<StorePair>& pairs) {
  std::vector<Block> blocks;
  LabelTable<uint32_t> labelBlock(kNone);
  std::vector<int> targetLabels;  // per block: the label its last node jumps to, or -1
  uint32_t function = 0;
  bool leads = true;
  for (auto node = begin; node != end; ++node) {
    if (node->opcode == Opcode::FunctionStart) ++function;
    if (leads || node->isPseudo()) {
      const auto number = static_cast<uint32_t>(blocks.size());
      if (node->opcode == Opcode::Label) labelBlock.place(node->labelNumber(), number);
      const Transfer first = transferOf(*node);
      blocks.push_back(Block{node, node, first, first.keep, function, kNone, false, false});
      targetLabels.push_back(-1);
    } else {
      Block& block = blocks.back();
      if (node->opcode == Opcode::GetLocal && block.last->opcode == Opcode::SetLocal &&
          block.last->integer() == node->integer() && slotBit(node->integer()) != 0) {
        pairs.push_back(StorePair{block.last, static_cast<uint32_t>(blocks.size() - 1)});
      }
      block.last = node;
      block.transfer.append(transferOf(*node));
    }
    const bool jumps = isJump(node->opcode);
    if (jumps) targetLabels.back() = node->labelNumber();
    leads = jumps || !fallsThrough(node->opcode);
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    Block& block = blocks[i];
    block.endsInTry = block.last->opcode == Opcode::Try;
    block.fallsInto = fallsThrough(block.last->opcode) && i + 1 < blocks.size() &&
                      blocks[i + 1].first->opcode != Opcode::FunctionStart;
    if (targetLabels[i] >= 0) block.target = labelBlock.find(targetLabels[i]);
  }
  return blocks;
}

// Which slots may be read later, as the least fixpoint over every path:
// before each block (in), and in each function's try handlers. A worklist
// walks a block again only when what follows it changed.
class Liveness {
 public:
  explicit Liveness(const std::vector<Block>& blocks)
      : blocks_(blocks), in_(blocks.size()), handlers_(blocks.empty() ? 1 : blocks.back().function + 1) {
    findPredecessors();
    solve();
  }

  // What is live after the block's last node.
  Live after(uint32_t block) const {
    const Block& b = blocks_[block];
    Live live = handlers_[b.function];
    if (b.fallsInto) live = live | in_[block + 1];
    if (b.target != kNone) live = live | in_[b.target];
    return live;
  }
  Live handler(uint32_t block) const { return handlers_[blocks_[block].function]; }

 private:
  template <typename Visit>
  void forEachSuccessor(uint32_t block, Visit visit) const {
    if (blocks_[block].fallsInto) visit(block + 1);
    if (blocks_[block].target != kNone) visit(blocks_[block].target);
  }

  void findPredecessors() {
    const auto count = static_cast<uint32_t>(blocks_.size());
    predecessorStart_.assign(count + 1, 0);
    for (uint32_t block = 0; block < count; ++block) {
      forEachSuccessor(block, [&](uint32_t successor) { ++predecessorStart_[successor + 1]; });
    }
    for (uint32_t block = 0; block < count; ++block) predecessorStart_[block + 1] += predecessorStart_[block];
    std::vector<uint32_t> next(predecessorStart_.begin(), predecessorStart_.end() - 1);
    predecessors_.resize(predecessorStart_.back());
    for (uint32_t block = 0; block < count; ++block) {
      forEachSuccessor(block, [&](uint32_t successor) { predecessors_[next[successor]++] = block; });
    }
  }

  void solve() {
    const auto count = static_cast<uint32_t>(blocks_.size());
    // Last block on top: liveness flows backwards.
    std::vector<uint32_t> work(count);
    std::vector<bool> queued(count, true);
    for (uint32_t block = 0; block < count; ++block) work[block] = block;
    auto requeue = [&](uint32_t block) {
      if (queued[block]) return;
      queued[block] = true;
      work.push_back(block);
    };
    while (!work.empty()) {
      const uint32_t block = work.back();
      work.pop_back();
      queued[block] = false;
      const Block& b = blocks_[block];
      Live& handler = handlers_[b.function];
      if (b.endsInTry && b.target != kNone && !(handler == (handler | in_[b.target]))) {
        handler = handler | in_[b.target];
        for (uint32_t other = 0; other < count; ++other) requeue(other);
      }
      const Live before = b.transfer.before(after(block)) | (handler & b.handlerKeep);
      if (before == in_[block]) continue;
      in_[block] = before;
      for (uint32_t p = predecessorStart_[block]; p < predecessorStart_[block + 1]; ++p) requeue(predecessors_[p]);
    }
  }

  const std::vector<Block>& blocks_;
  std::vector<Live> in_;
  std::vector<Live> handlers_;
  std::vector<uint32_t> predecessors_;  // of block b: [predecessorStart_[b], predecessorStart_[b + 1])
  std::vector<uint32_t> predecessorStart_;
};

// Whether the pair's local is read later: what the rest of its block reads,
// else what is live after the block.
bool readAfter(const StorePair& pair, const Block& block, const Liveness& liveness) {
  const Node load = std::next(pair.store);
  Transfer rest;
  for (auto node = std::next(load); node != std::next(block.last); ++node) rest.append(transferOf(*node));
  const Live live = rest.before(liveness.after(pair.block)) | liveness.handler(pair.block);
  return (live.locals & slotBit(pair.store->integer())) != 0;
}

void removeDeadStoresIn(Nodes& nodes, Node begin, Node end) {
  std::vector<StorePair> pairs;
  const std::vector<Block> blocks = findBlocks(begin, end, pairs);
  if (pairs.empty()) return;
  const Liveness liveness(blocks);
  for (const StorePair& pair : pairs) {
    if (readAfter(pair, blocks[pair.block], liveness)) continue;
    nodes.erase(std::next(pair.store));
    nodes.erase(pair.store);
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
  // threading made a jump leave. One stretch is worked on whole either way.
  bool standAlone = !oneStretch(nodes) && functionsStandAlone(nodes);
  bool crossed = false;
  forEachStretch(nodes, standAlone, [&](Node begin, Node end) { crossed |= threadJumpsIn(nodes, begin, end); });
  if (crossed) standAlone = functionsStandAlone(nodes);
  forEachStretch(nodes, standAlone, [&](Node begin, Node end) { removeDeadStoresIn(nodes, begin, end); });
  forEachStretch(nodes, standAlone, [&](Node begin, Node end) { cleanUpIn(nodes, begin, end); });
}

}  // namespace plumet::script
