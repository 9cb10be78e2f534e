#include "script/compiler/passes.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace plumet::script {
namespace {

using Nodes = InstructionList::Nodes;
using Node = InstructionList::Node;

// Removal leaves the node in place, marked: see kErased.
void erase(Nodes& nodes, Node node) {
  nodes[node].opcode = kErased;
}
bool erased(const Nodes& nodes, Node node) {
  return nodes[node].opcode == kErased;
}
// The first node from node on that is not erased, or the end.
Node live(const Nodes& nodes, Node node) {
  while (node < nodes.size() && erased(nodes, node)) ++node;
  return node;
}
Node next(const Nodes& nodes, Node node) {
  return live(nodes, node + 1);
}

bool is(Node node, const Nodes& nodes, Opcode opcode) {
  return node < nodes.size() && nodes[node].opcode == opcode;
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
  for (Node node = next(nodes, dup); node < nodes.size() && !endsDupWalk(nodes[node]); node = next(nodes, node)) {
    const StackUse use = nodes[node].stackUse();
    if (depth - use.pops < 1) return false;
    depth += use.effect();
    const Node after = next(nodes, node);
    if (depth == 1 && is(after, nodes, Opcode::Pop)) {
      erase(nodes, after);
      erase(nodes, dup);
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
Node rewritePair(Nodes& nodes, Node at) {
  // Most nodes start no pair: they skip the look at the next one.
  const Opcode opcode = nodes[at].opcode;
  if (opcode != Opcode::Collapse && opcode != Opcode::PushTrue && opcode != Opcode::PushFalse) {
    return next(nodes, at);
  }
  const Node following = next(nodes, at);
  if (following == nodes.size()) return following;
  Instruction& node = nodes[at];
  Instruction& after = nodes[following];
  // POPN holds one byte; a COLLAPSE 255 keeps its POP.
  if (node.opcode == Opcode::Collapse && after.opcode == Opcode::Pop && node.integer() < 255) {
    node.opcode = Opcode::PopN;
    node.operand = node.integer() + 1;
    erase(nodes, following);
    return next(nodes, following);
  }
  const bool pushesTrue = node.opcode == Opcode::PushTrue;
  if (!pushesTrue && node.opcode != Opcode::PushFalse) return following;
  if ((pushesTrue && jumpsWhenFalse(after.opcode)) || (!pushesTrue && jumpsWhenTrue(after.opcode))) {
    erase(nodes, at);
    erase(nodes, following);
    return next(nodes, following);
  }
  if ((pushesTrue && jumpsWhenTrue(after.opcode)) || (!pushesTrue && jumpsWhenFalse(after.opcode))) {
    after.opcode = Opcode::Goto;
    erase(nodes, at);
    return next(nodes, following);
  }
  return following;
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

// Whether transferOf(node) can differ from the identity transfer, which
// appending leaves a run's transfer as it is.
bool touchesSlots(Opcode opcode) {
  switch (opcode) {
    case Opcode::GetLocal:
    case Opcode::DelLocal:
    case Opcode::SetLocal:
    case Opcode::GetArg:
    case Opcode::DelArg:
    case Opcode::SetArg:
    case Opcode::GetSlot:
      return true;
    default:
      return false;
  }
}

inline Transfer transferOf(const Instruction& node) {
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
bool oneStretch(const InstructionList& list) {
  const Nodes& nodes = list.nodes();
  if (list.functionStarts() == 0) return true;
  const Node first = live(nodes, 0);
  return list.functionStarts() == 1 && first < nodes.size() && nodes[first].opcode == Opcode::FunctionStart;
}

// The end of the function that starts at (or, for top-level code, contains) start.
Node functionEnd(const Nodes& nodes, Node start) {
  Node end = start + 1;
  while (end < nodes.size() && nodes[end].opcode != Opcode::FunctionStart) ++end;
  return end;
}

// Runs pass(begin, end) on each function alone when they stand alone, else
// once on the whole list. A pass erases nothing outside its stretch.
template <typename Pass>
void forEachStretch(Nodes& nodes, bool standAlone, Pass pass) {
  const Node first = live(nodes, 0);
  if (first == nodes.size()) return;
  if (!standAlone) return pass(first, nodes.size());
  for (Node start = first; start != nodes.size();) {
    const Node end = functionEnd(nodes, start);
    pass(start, end);
    start = end;
  }
}

// Returns whether a jump was threaded past a function start: its target
// then lies in another function.
bool threadJumpsIn(Nodes& nodes, Node begin, Node end) {
  constexpr Node kUnplaced = SIZE_MAX;
  thread_local LabelTable<Node> labels(kUnplaced);
  thread_local std::vector<Node> jumps;
  labels.clear();
  jumps.clear();
  for (Node node = begin; node != end; ++node) {
    const Opcode opcode = nodes[node].opcode;
    if (opcode == Opcode::Label) {
      labels.place(nodes[node].labelNumber(), node);
    } else if (isJump(opcode)) {
      jumps.push_back(node);
    }
  }
  bool crossed = false;
  for (const Node node : jumps) {
    Node target = labels.find(nodes[node].labelNumber());
    if (target == kUnplaced) continue;
    bool crossing = false;
    for (; target < nodes.size() && (nodes[target].isPseudo() || erased(nodes, target)); ++target) {
      crossing |= nodes[target].opcode == Opcode::FunctionStart;
    }
    if (is(target, nodes, Opcode::Goto)) {
      nodes[node].operand = nodes[target].operand;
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

// What the dead-store pass builds for each function. The compiler runs the
// passes once per function, so the buffers are kept from one to the next
// instead of being allocated each time.
struct DeadStoreBuffers {
  std::vector<Block> blocks;
  std::vector<StorePair> pairs;
  LabelTable<uint32_t> labelBlock{kNone};
  std::vector<int> targetLabels;  // per block: the label its last node jumps to, or -1
  // For Liveness.
  std::vector<Live> in, handlers;
  std::vector<uint32_t> predecessors, predecessorStart, next, work;
  std::vector<uint8_t> queued;
};

DeadStoreBuffers& deadStoreBuffers() {
  thread_local DeadStoreBuffers buffers;
  return buffers;
}

// Cuts [begin, end) into blocks (into buffers.blocks) and finds the pairs, in
// one walk.
void findBlocks(const Nodes& nodes, Node begin, Node end, DeadStoreBuffers& buffers) {
  std::vector<Block>& blocks = buffers.blocks;
  std::vector<StorePair>& pairs = buffers.pairs;
  LabelTable<uint32_t>& labelBlock = buffers.labelBlock;
  std::vector<int>& targetLabels = buffers.targetLabels;
  blocks.clear();
  pairs.clear();
  labelBlock.clear();
  targetLabels.clear();
  uint32_t function = 0;
  bool leads = true;
  for (Node at = begin; at != end; ++at) {
    const Instruction& node = nodes[at];
    if (node.opcode == kErased) continue;
    if (node.opcode == Opcode::FunctionStart) ++function;
    if (leads || node.isPseudo()) {
      const auto number = static_cast<uint32_t>(blocks.size());
      if (node.opcode == Opcode::Label) labelBlock.place(node.labelNumber(), number);
      const Transfer first = transferOf(node);
      blocks.push_back(Block{at, at, first, first.keep, function, kNone, false, false});
      targetLabels.push_back(-1);
    } else {
      Block& block = blocks.back();
      const Instruction& last = nodes[block.last];
      if (node.opcode == Opcode::GetLocal && last.opcode == Opcode::SetLocal && last.integer() == node.integer() &&
          slotBit(node.integer()) != 0) {
        pairs.push_back(StorePair{block.last, static_cast<uint32_t>(blocks.size() - 1)});
      }
      block.last = at;
      if (touchesSlots(node.opcode)) block.transfer.append(transferOf(node));
    }
    const bool jumps = isJump(node.opcode);
    if (jumps) targetLabels.back() = node.labelNumber();
    leads = jumps || !fallsThrough(node.opcode);
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    Block& block = blocks[i];
    const Opcode last = nodes[block.last].opcode;
    block.endsInTry = last == Opcode::Try;
    block.fallsInto =
        fallsThrough(last) && i + 1 < blocks.size() && nodes[blocks[i + 1].first].opcode != Opcode::FunctionStart;
    if (targetLabels[i] >= 0) block.target = labelBlock.find(targetLabels[i]);
  }
}

// Which slots may be read later, as the least fixpoint over every path:
// before each block (in), and in each function's try handlers. A worklist
// walks a block again only when what follows it changed.
class Liveness {
 public:
  explicit Liveness(DeadStoreBuffers& buffers)
      : blocks_(buffers.blocks),
        in_(buffers.in),
        handlers_(buffers.handlers),
        predecessors_(buffers.predecessors),
        predecessorStart_(buffers.predecessorStart),
        next_(buffers.next),
        work_(buffers.work),
        queued_(buffers.queued) {
    in_.assign(blocks_.size(), Live{});
    handlers_.assign(blocks_.empty() ? 1 : blocks_.back().function + 1, Live{});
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
    next_.assign(predecessorStart_.begin(), predecessorStart_.end() - 1);
    predecessors_.resize(predecessorStart_.back());
    for (uint32_t block = 0; block < count; ++block) {
      forEachSuccessor(block, [&](uint32_t successor) { predecessors_[next_[successor]++] = block; });
    }
  }

  void solve() {
    const auto count = static_cast<uint32_t>(blocks_.size());
    // Last block on top: liveness flows backwards.
    std::vector<uint32_t>& work = work_;
    std::vector<uint8_t>& queued = queued_;
    work.resize(count);
    queued.assign(count, 1);
    for (uint32_t block = 0; block < count; ++block) work[block] = block;
    auto requeue = [&](uint32_t block) {
      if (queued[block]) return;
      queued[block] = 1;
      work.push_back(block);
    };
    while (!work.empty()) {
      const uint32_t block = work.back();
      work.pop_back();
      queued[block] = 0;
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
  std::vector<Live>& in_;
  std::vector<Live>& handlers_;
  std::vector<uint32_t>& predecessors_;  // of block b: [predecessorStart_[b], predecessorStart_[b + 1])
  std::vector<uint32_t>& predecessorStart_;
  std::vector<uint32_t>& next_;
  std::vector<uint32_t>& work_;
  std::vector<uint8_t>& queued_;
};

// Whether the pair's local is read later: what the rest of its block reads,
// else what is live after the block.
bool readAfter(const Nodes& nodes, const StorePair& pair, const Block& block, const Liveness& liveness) {
  const Node load = next(nodes, pair.store);
  Transfer rest;
  for (Node node = load + 1; node <= block.last; ++node) {
    if (touchesSlots(nodes[node].opcode)) rest.append(transferOf(nodes[node]));
  }
  const Live live = rest.before(liveness.after(pair.block)) | liveness.handler(pair.block);
  return (live.locals & slotBit(nodes[pair.store].integer())) != 0;
}

void removeDeadStoresIn(Nodes& nodes, Node begin, Node end) {
  DeadStoreBuffers& buffers = deadStoreBuffers();
  findBlocks(nodes, begin, end, buffers);
  if (buffers.pairs.empty()) return;
  const std::vector<Block>& blocks = buffers.blocks;
  const Liveness liveness(buffers);
  for (const StorePair& pair : buffers.pairs) {
    if (readAfter(nodes, pair, blocks[pair.block], liveness)) continue;
    erase(nodes, next(nodes, pair.store));
    erase(nodes, pair.store);
  }
}

// One clean-up sweep over [begin, end): unreferenced labels, code after
// RETURN or GOTO up to the next label or marker, and a GOTO to a label that
// follows it. Returns whether anything changed.
// Whether a label is the target of a jump (bytes, not std::vector<bool>: a
// sweep asks for every label).
using Targeted = LabelTable<uint8_t>;

// The labels still targeted after the sweep go into targetedAfter: a node is
// erased either before the sweep reaches it or when it does, so the jumps it
// has passed over and kept are all that remain.
bool cleanUpSweep(Nodes& nodes, Node begin, Node end, const Targeted& targeted, Targeted& targetedAfter) {
  bool changed = false;
  for (Node at = begin; at != end; ++at) {
    Instruction& node = nodes[at];
    if (node.opcode == Opcode::Label && !targeted.find(node.labelNumber())) {
      erase(nodes, at);
      changed = true;
      continue;
    }
    if (node.opcode == Opcode::Return || node.opcode == Opcode::Goto) {
      for (Node dead = next(nodes, at); dead < nodes.size() && !nodes[dead].isPseudo(); dead = next(nodes, dead)) {
        erase(nodes, dead);
        changed = true;
      }
    }
    if (node.opcode == Opcode::Goto) {
      Node following = next(nodes, at);
      while (is(following, nodes, Opcode::Label) && nodes[following].labelNumber() != node.labelNumber()) {
        following = next(nodes, following);
      }
      if (is(following, nodes, Opcode::Label)) {
        erase(nodes, at);
        changed = true;
        continue;
      }
    }
    if (isJump(node.opcode)) targetedAfter.place(node.labelNumber(), 1);
  }
  return changed;
}

void cleanUpIn(Nodes& nodes, Node start, Node end) {
  // Top-level code may lose its first node; a function keeps its start.
  const bool topLevel = nodes[start].opcode != Opcode::FunctionStart;
  const Node begin = topLevel ? 0 : start;
  thread_local Targeted targeted(0), targetedAfter(0);
  targeted.clear();
  for (Node node = begin; node != end; ++node) {
    if (isJump(nodes[node].opcode)) targeted.place(nodes[node].labelNumber(), 1);
  }
  for (bool changed = true; changed;) {
    targetedAfter.clear();
    changed = cleanUpSweep(nodes, begin, end, targeted, targetedAfter);
    std::swap(targeted, targetedAfter);
  }
}

}  // namespace

void simplifyStackOperations(InstructionList& list) {
  Nodes& nodes = list.nodes();
  for (Node node = live(nodes, 0); node < nodes.size();) {
    if (nodes[node].opcode == Opcode::Dup) {
      const Node following = next(nodes, node);
      if (removeDupPop(nodes, node)) {
        node = following;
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
  bool standAlone = !oneStretch(list) && functionsStandAlone(nodes);
  bool crossed = false;
  forEachStretch(nodes, standAlone, [&](Node begin, Node end) { crossed |= threadJumpsIn(nodes, begin, end); });
  if (crossed) standAlone = functionsStandAlone(nodes);
  forEachStretch(nodes, standAlone, [&](Node begin, Node end) { removeDeadStoresIn(nodes, begin, end); });
  forEachStretch(nodes, standAlone, [&](Node begin, Node end) { cleanUpIn(nodes, begin, end); });
}

}  // namespace plumet::script
