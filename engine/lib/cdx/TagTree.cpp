/*
 * Reads and changes one tag's B+-tree of (key, record number) entries held in nodes cached by
 * PageFile. Interior entries carry their child's last key and record number, and leaves link to
 * their left and right neighbours. Descend walks down from the header's root holding every node on
 * the path for changes, while FindLeaf goes faster through raw pointers. Cursors record FVersion,
 * which each insert or removal raises, so a stale cursor is sought again by key; relative
 * positions weigh children by memoized subtree counts. Insert and Remove split, merge and collapse
 * nodes upward and latch FBroken after any failure, and Check walks and recounts the whole tree.
 */
#include "cdx/TagTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include "cdx/Bytes.h"

namespace xb {
namespace {

// The depth bound turns a page loop in corrupt links into an error rather than an endless walk.
constexpr size_t kMaxDepth = 32;

// Orders entries by key bytes, then by record number; both keys must be at least a.size() bytes
// long.
int Compare(std::string_view a, uint32_t ra, std::string_view b, uint32_t rb) {
  int c = std::memcmp(a.data(), b.data(), a.size());
  if (c != 0) return c;
  return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

Status Corrupt(const std::string& what, uint32_t offset) {
  return Status::Corrupt("index tree: " + what + " at page " + std::to_string(offset));
}

}  // namespace

TagTree::TagTree(PageFile& pages, uint32_t headerOffset, IndexHeader header, KeyKind kind)
    : FPages(pages),
      FHeaderOffset(headerOffset),
      FHeader(std::move(header)),
      FKind(kind),
      FFill(KeyCodec::FillByte(kind)) {}

Result<std::shared_ptr<Node>> TagTree::Load(uint32_t offset) {
  return FPages.Load(offset, FHeader.keyLength, FFill);
}

// Fills path with one step per level, root first. Each step holds its node's shared_ptr, and Evict
// skips held nodes, so every node on the path stays cached while a change is made through it.
Status TagTree::Descend(std::string_view key, uint32_t recno, bool after, Path& path) {
  path.clear();
  uint32_t offset = FHeader.root;
  for (size_t depth = 0; depth < kMaxDepth; ++depth) {
    Result<std::shared_ptr<Node>> node = Load(offset);
    if (!node) return node.status();
    std::shared_ptr<Node> n = *node;
    size_t index = n->LowerBound(key, recno, after);
    if (n->IsLeaf()) {
      path.push_back(Step{offset, n, index});
      return Status::Ok();
    }
    if (n->Count() == 0) return Corrupt("empty interior node", offset);
    // A key above every separator would fall off the end, so it goes to the last child instead,
    // where an insert appends.
    if (index == n->Count()) index = n->Count() - 1;
    path.push_back(Step{offset, n, index});
    offset = n->Child(index);
  }
  return Corrupt("tree deeper than " + std::to_string(kMaxDepth), offset);
}

Status TagTree::FindLeaf(std::string_view key, uint32_t recno, bool after, Spot& leaf) {
  uint32_t offset = FHeader.root;
  // A node remembers the cache's nodes for its children, so that the way down needs no
  // lookup by page while the cache keeps them, and the next node's lines are asked for as
  // soon as it is known.
  Result<Node*> node = FPages.Peek(offset, FHeader.keyLength, FFill);
  for (size_t depth = 0; depth < kMaxDepth; ++depth) {
    if (!node) return node.status();
    const Node& n = **node;
    if (n.IsLeaf()) {
      // The leaf pointer is not held, so it is usable only until the cache next drops a node.
      leaf = Spot{offset, *node, n.LowerBound(key, recno, after)};
      return Status::Ok();
    }
    size_t index = n.LowerBound(key, recno, after);
    if (n.Count() == 0) return Corrupt("empty interior node", offset);
    if (index == n.Count()) index = n.Count() - 1;
    offset = n.Child(index);
    uint64_t epoch = FPages.Epoch();
    if (Node* child = n.CachedChild(index, epoch)) {
      child->PrefetchSearch();
      child->referenced = true;
      node = child;
      continue;
    }
    node = FPages.Peek(offset, FHeader.keyLength, FFill);
    // A read may have made room by dropping nodes, this one among them.
    if (node && FPages.Epoch() == epoch) n.RememberChild(index, *node, epoch);
  }
  return Corrupt("tree deeper than " + std::to_string(kMaxDepth), offset);
}

// Besides the key, the node pointer and current epoch are saved so that Next and Prev can step
// within the same leaf without a search while Holds accepts the position.
void TagTree::Fill(TagPosition& pos, uint32_t leaf, size_t index, Node* node) const {
  pos.leaf = leaf;
  pos.index = index;
  pos.key.resize(static_cast<size_t>(FHeader.keyLength));
  node->CopyKey(index, pos.key.data());
  pos.recno = node->Recno(index);
  pos.version = FVersion;
  pos.node = node;
  pos.epoch = FPages.Epoch();
}

// Stands on entry `index` of `leaf`, or on the first entry after it in the following leaves.
Result<bool> TagTree::SettleForward(uint32_t leaf, size_t index, TagPosition& pos) {
  // MaxSteps caps the walk along right links, so a cycle of leaf links is reported as corruption
  // instead of looping.
  for (size_t steps = 0; leaf != Node::kNone && steps < MaxSteps(); ++steps) {
    Result<std::shared_ptr<Node>> node = Load(leaf);
    if (!node) return node.status();
    if (!(*node)->IsLeaf()) return Corrupt("sibling of a leaf is not a leaf", leaf);
    if (index < (*node)->Count()) {
      Fill(pos, leaf, index, node->get());
      return true;
    }
    leaf = (*node)->Right();
    index = 0;
  }
  if (leaf != Node::kNone) return Corrupt("leaf links run in a circle", leaf);
  pos = TagPosition();
  pos.version = FVersion;
  return false;
}

// Stands on entry `index` of `leaf` (SIZE_MAX: its last), or on the last entry before it.
Result<bool> TagTree::SettleBackward(uint32_t leaf, size_t index, TagPosition& pos) {
  for (size_t steps = 0; leaf != Node::kNone && steps < MaxSteps(); ++steps) {
    Result<std::shared_ptr<Node>> node = Load(leaf);
    if (!node) return node.status();
    if (!(*node)->IsLeaf()) return Corrupt("sibling of a leaf is not a leaf", leaf);
    size_t count = (*node)->Count();
    if (count > 0 && (index == SIZE_MAX || index < count)) {
      Fill(pos, leaf, index == SIZE_MAX ? count - 1 : index, node->get());
      return true;
    }
    leaf = (*node)->Left();
    index = SIZE_MAX;
  }
  if (leaf != Node::kNone) return Corrupt("leaf links run in a circle", leaf);
  pos = TagPosition();
  pos.version = FVersion;
  return false;
}

Result<bool> TagTree::First(TagPosition& pos) {
  Spot leaf;
  // No entry lies below a zero-byte key with record number 0, so this reaches the leftmost leaf;
  // SettleForward skips any empty leaves there.
  Status s = FindLeaf(std::string(FHeader.keyLength, '\0'), 0, false, leaf);
  if (!s) return s;
  return SettleForward(leaf.offset, 0, pos);
}

Result<bool> TagTree::Last(TagPosition& pos) {
  Spot leaf;
  // All 0xFF bytes, the highest record number and `after` reach the rightmost leaf. SIZE_MAX then
  // asks for its last entry, stepping left past empty leaves.
  Status s = FindLeaf(std::string(FHeader.keyLength, '\xFF'), 0xFFFFFFFF, true, leaf);
  if (!s) return s;
  return SettleBackward(leaf.offset, SIZE_MAX, pos);
}

Result<bool> TagTree::Seek(std::string_view key, uint32_t recno, bool after, TagPosition& pos) {
  Spot leaf;
  Status s;
  // A shorter key is padded with zero bytes, the lowest, so seeking a prefix lands on the first
  // entry that starts with it. A longer key is cut to the key length.
  if (key.size() == FHeader.keyLength) {
    s = FindLeaf(key, recno, after, leaf);
  } else {
    char full[IndexHeader::kMaxKeyLength];
    size_t length = FHeader.keyLength, given = std::min(key.size(), length);
    std::memcpy(full, key.data(), given);
    std::memset(full + given, 0, length - given);
    s = FindLeaf(std::string_view(full, length), recno, after, leaf);
  }
  if (!s) return s;
  if (leaf.index < leaf.node->Count()) {
    Fill(pos, leaf.offset, leaf.index, leaf.node);
    return true;
  }
  // The search ran past the leaf's last entry, so the answer is the first entry in the following
  // leaves.
  return SettleForward(leaf.node->Right(), 0, pos);
}

// Brings a position taken before the last change back onto its entry, or, when that entry
// is gone, onto the entry that now follows it (`moved` then tells the caller).
Result<bool> TagTree::Revalidate(TagPosition& pos, bool& moved) {
  moved = false;
  if (pos.version == FVersion) return true;
  std::string key = pos.key;
  uint32_t recno = pos.recno;
  Result<bool> on = Seek(key, recno, false, pos);
  if (!on) return on;
  // If Seek stands on anything other than the old key and record number, the old entry is gone.
  moved = !*on || pos.key != key || pos.recno != recno;
  return *on;
}

Result<bool> TagTree::Next(TagPosition& pos) {
  // Within the remembered leaf the next entry is read directly, with no revalidation.
  if (Holds(pos) && pos.index + 1 < pos.node->Count()) {
    Fill(pos, pos.leaf, pos.index + 1, pos.node);
    return true;
  }
  // A cursor with no entry starts again at the first one.
  if (!pos.Valid()) return First(pos);
  bool moved;
  Result<bool> on = Revalidate(pos, moved);
  // When the old entry is gone, Revalidate already stands on the entry that followed it, and that
  // is the answer.
  if (!on || !*on || moved) return on;
  return SettleForward(pos.leaf, pos.index + 1, pos);
}

Result<bool> TagTree::Prev(TagPosition& pos) {
  if (Holds(pos) && pos.index > 0 && pos.index <= pos.node->Count()) {
    Fill(pos, pos.leaf, pos.index - 1, pos.node);
    return true;
  }
  if (!pos.Valid()) return Last(pos);
  bool moved;
  Result<bool> on = Revalidate(pos, moved);
  if (!on) return on;
  if (!*on) return Last(pos);  // the entry and all after it are gone
  // If the cursor moved, it stands on the entry after the lost one, so one step back still gives
  // the entry before it.
  if (pos.index > 0) return SettleBackward(pos.leaf, pos.index - 1, pos);
  // At a leaf's first entry, the previous entry is the last one of the leaves to the left.
  Result<std::shared_ptr<Node>> leaf = Load(pos.leaf);
  if (!leaf) return leaf.status();
  return SettleBackward((*leaf)->Left(), SIZE_MAX, pos);
}

// The weights of a node's children for relative positions: the entry count of each child,
// one level down, so that a short last child does not count as much as a full one.
Result<uint64_t> TagTree::SubtreeCount(uint32_t offset, size_t depth) {
  if (depth >= kMaxDepth) return Corrupt("tree too deep", offset);
  // The memo is valid for one tree version only; any change clears it.
  if (FSubtreeVersion != FVersion) {
    FSubtreeCounts.clear();
    FSubtreeVersion = FVersion;
  }
  if (auto known = FSubtreeCounts.find(offset); known != FSubtreeCounts.end()) return known->second;
  Result<std::shared_ptr<Node>> node = Load(offset);
  if (!node) return node.status();
  // Held: loading the children may drop it from the cache.
  std::shared_ptr<Node> held = *node;
  // A leaf counts its own entries, and an interior node sums its children's counts recursively.
  uint64_t total = held->Count();
  if (!held->IsLeaf()) {
    total = 0;
    for (size_t i = 0; i < held->Count(); ++i) {
      Result<uint64_t> below = SubtreeCount(held->Child(i), depth + 1);
      if (!below) return below;
      total += *below;
    }
  }
  FSubtreeCounts[offset] = total;
  return total;
}

Status TagTree::ChildWeights(const Node& node, std::vector<double>& weights) {
  weights.clear();
  for (size_t i = 0; i < node.Count(); ++i) {
    Result<uint64_t> count = SubtreeCount(node.Child(i), 0);
    if (!count) return count.status();
    // An empty subtree still weighs 1, so totals are never zero and every child can be chosen.
    weights.push_back(static_cast<double>(std::max<uint64_t>(*count, 1)));
  }
  return Status::Ok();
}

// Example: a root with two children weighing 30 and 10, and an entry at index 4 of a 10-entry leaf
// under the second child. The root adds 30/40 = 0.75 and scales by 10/40 = 0.25. The leaf then
// adds 0.25 * 4/10 = 0.1, giving 0.85.
Result<double> TagTree::Position(const TagPosition& pos) {
  // No entry counts as past the end, 1.0.
  if (!pos.Valid()) return 1.0;
  Path path;
  Status s = Descend(pos.key, pos.recno, false, path);
  if (!s) return s;
  double fraction = 0.0, scale = 1.0;
  // `last` stays true only if the entry is last in every node on the path, which makes it the
  // tree's last entry and maps it to 1.0.
  bool last = true;
  std::vector<double> weights;
  for (const Step& step : path) {
    size_t count = step.node->Count();
    if (count == 0) break;
    size_t index = step.index < count ? step.index : count - 1;
    last = last && index + 1 == count;
    if (step.node->IsLeaf()) {
      fraction += scale * static_cast<double>(index) / static_cast<double>(count);
      break;
    }
    s = ChildWeights(*step.node, weights);
    if (!s) return s;
    double total = 0.0, before = 0.0;
    for (size_t i = 0; i < weights.size(); ++i) {
      if (i < index) before += weights[i];
      total += weights[i];
    }
    fraction += scale * before / total;
    scale *= weights[index] / total;
  }
  return last ? 1.0 : fraction;
}

Result<bool> TagTree::SetPosition(double fraction, TagPosition& pos) {
  // Zero, negatives and NaN all fail this test and go to the first entry.
  if (!(fraction > 0.0)) return First(pos);
  if (fraction >= 1.0) return Last(pos);
  uint32_t offset = FHeader.root;
  std::vector<double> weights;
  for (size_t depth = 0; depth < kMaxDepth; ++depth) {
    Result<std::shared_ptr<Node>> node = Load(offset);
    if (!node) return node.status();
    const Node& n = **node;
    size_t count = n.Count();
    if (n.IsLeaf()) {
      // A little slack so that a fraction read back by Position lands on the same entry.
      size_t index = static_cast<size_t>(std::floor(fraction * static_cast<double>(count) + 1e-9));
      if (index >= count) index = count == 0 ? 0 : count - 1;
      return SettleForward(offset, index, pos);
    }
    if (count == 0) return Corrupt("empty interior node", offset);
    Status s = ChildWeights(n, weights);
    if (!s) return s;
    double total = 0.0;
    for (double w : weights) total += w;
    // The chosen child is the one whose weight range holds the target, and the remainder becomes
    // the fraction within it. Continuing the example above, 0.85 gives a target of 34. The first
    // child's 30 lies below that, so the second child is taken with fraction (34 - 30) / 10 = 0.4,
    // and its 10-entry leaf yields index 4.
    double target = fraction * total, before = 0.0;
    size_t index = 0;
    // The last child is never passed, so index stays below count.
    while (index + 1 < count && before + weights[index] <= target + 1e-9 * total)
      before += weights[index++];
    fraction = std::clamp((target - before) / weights[index], 0.0, 1.0);
    offset = n.Child(index);
  }
  return Corrupt("tree too deep", offset);
}

Result<uint64_t> TagTree::Count() {
  // A negative FCount means unknown; once counted, inserts and removes keep it current.
  if (FCount >= 0) return static_cast<uint64_t>(FCount);
  Path path;
  // Descending with the lowest key finds the leftmost leaf, and the leaves are then summed along
  // their right links.
  Status s = Descend(std::string(FHeader.keyLength, '\0'), 0, false, path);
  if (!s) return s;
  uint64_t total = 0;
  uint32_t leaf = path.back().offset;
  size_t steps = 0;
  for (; leaf != Node::kNone && steps < MaxSteps(); ++steps) {
    Result<std::shared_ptr<Node>> node = Load(leaf);
    if (!node) return node.status();
    total += (*node)->Count();
    leaf = (*node)->Right();
  }
  if (leaf != Node::kNone) return Corrupt("leaf links run in a circle", leaf);
  FCount = static_cast<int64_t>(total);
  return total;
}

// Stores the new root page in the first four bytes at FHeaderOffset, directly rather than through
// a cached node.
Status TagTree::WriteRoot(uint32_t root) {
  FHeader.root = root;
  uint8_t bytes[4];
  PutLe32(bytes, root);
  return FPages.Write(FHeaderOffset, bytes, 4);
}

// Each parent entry must hold its child's last key and record number. After a change at `level`,
// this copies that key up. It keeps going only while the child is its parent's last entry, since
// only then has the parent's own last key changed. It stops at an empty child or at a separator
// that already matches.
void TagTree::UpdateSeparators(Path& path, size_t level) {
  for (size_t l = level; l > 0; --l) {
    const Node& child = *path[l].node;
    Node& parent = *path[l - 1].node;
    size_t pi = path[l - 1].index;
    if (child.Count() == 0) return;
    std::string_view last = child.Key(child.Count() - 1);
    uint32_t lastRecno = child.Recno(child.Count() - 1);
    if (parent.Key(pi) == last && parent.Recno(pi) == lastRecno) return;
    parent.Set(pi, last, lastRecno);
    parent.dirty = true;
    if (pi + 1 != parent.Count()) return;
  }
}

Status TagTree::Insert(std::string_view key, uint32_t recno) {
  if (key.size() != FHeader.keyLength) throw std::invalid_argument("index key of the wrong length");
  // Once a change has failed part way, cached nodes may be half updated, so the tag refuses any
  // further changes.
  if (FBroken) return Status::Corrupt("index tag damaged by an earlier failure");
  Status s = DoInsert(key, recno);
  if (!s) FBroken = true;
  return s;
}

Status TagTree::DoInsert(std::string_view key, uint32_t recno) {
  Path path;
  Status s = Descend(key, recno, false, path);
  if (!s) return s;
  Step& leaf = path.back();
  // An entry that is already present is left alone, without raising the version.
  if (leaf.index < leaf.node->Count() && leaf.node->Key(leaf.index) == key &&
      leaf.node->Recno(leaf.index) == recno)
    return Status::Ok();
  leaf.node->Insert(leaf.index, key, recno);
  leaf.node->RaiseRecnoBound(FRecnoHint);
  leaf.node->dirty = true;
  // Raising the version invalidates cursors and the subtree count memo.
  ++FVersion;
  if (FCount >= 0) ++FCount;
  return AfterGrow(path, path.size() - 1);
}

Status TagTree::AfterGrow(Path& path, size_t level) {
  Step& step = path[level];
  Node& node = *step.node;
  if (node.Fits()) {
    UpdateSeparators(path, level);
    return Status::Ok();
  }
  // Split. Entries added at the right end of a level (ascending appends) leave the left node
  // full; elsewhere the node is halved, then the cut is moved until both halves fit.
  size_t count = node.Count();
  // When the new entry is last in a node with no right neighbour, the cut leaves it alone in the
  // right half; with 100 entries the cut is at 99.
  bool atEnd = node.Right() == Node::kNone && step.index + 1 == count;
  Node right(node.IsLeaf(), node.KeyLength(), FFill);
  Node left = node;
  size_t cut = atEnd ? count - 1 : count / 2;
  // Each turn splits a fresh copy. The cut moves left while the left half overflows and right
  // while the right half does, but never below 1 or beyond count - 1.
  for (;;) {
    left = node;
    right = Node(node.IsLeaf(), node.KeyLength(), FFill);
    left.MoveTail(cut, right);
    if (!left.Fits() && cut > 1)
      --cut;
    else if (!right.Fits() && cut + 1 < count)
      ++cut;
    else
      break;
  }
  Result<uint32_t> rightOffset = FPages.Allocate();
  if (!rightOffset) return rightOffset.status();
  right.SetLeft(step.offset);
  right.SetRight(node.Right());
  right.SetRoot(false);
  left.SetRight(*rightOffset);
  // The old right neighbour must now link back to the new right half.
  if (node.Right() != Node::kNone) {
    Result<std::shared_ptr<Node>> next = Load(node.Right());
    if (!next) return next.status();
    (*next)->SetLeft(*rightOffset);
    (*next)->dirty = true;
  }
  bool wasRoot = node.IsRoot();
  left.SetRoot(false);
  // The left half replaces the node in place, so it keeps its page and cached object, and path
  // still refers to it.
  node = std::move(left);
  node.dirty = true;
  std::shared_ptr<Node> rightNode = FPages.Adopt(*rightOffset, std::move(right));
  // Splitting the root adds a level: a new root holds the last keys of the two halves.
  if (level == 0 || wasRoot) {
    Result<uint32_t> rootOffset = FPages.Allocate();
    if (!rootOffset) return rootOffset.status();
    Node root(false, node.KeyLength(), FFill);
    root.SetRoot(true);
    root.Insert(0, node.Key(node.Count() - 1), node.Recno(node.Count() - 1), step.offset);
    root.Insert(1, rightNode->Key(rightNode->Count() - 1), rightNode->Recno(rightNode->Count() - 1),
                *rightOffset);
    FPages.Adopt(*rootOffset, std::move(root));
    return WriteRoot(*rootOffset);
  }
  Step& up = path[level - 1];
  // The parent's entry for the node now carries the left half's last key, and the right half gets
  // a new entry after it; the parent may overflow in turn.
  up.node->Set(up.index, node.Key(node.Count() - 1), node.Recno(node.Count() - 1));
  up.node->Insert(up.index + 1, rightNode->Key(rightNode->Count() - 1),
                  rightNode->Recno(rightNode->Count() - 1), *rightOffset);
  up.node->dirty = true;
  up.index += 1;  // the path now runs through the right half, which holds the last entry
  return AfterGrow(path, level - 1);
}

Result<bool> TagTree::Remove(std::string_view key, uint32_t recno) {
  if (key.size() != FHeader.keyLength) throw std::invalid_argument("index key of the wrong length");
  if (FBroken) return Status::Corrupt("index tag damaged by an earlier failure");
  Result<bool> removed = DoRemove(key, recno);
  if (!removed) FBroken = true;
  return removed;
}

Result<bool> TagTree::DoRemove(std::string_view key, uint32_t recno) {
  Path path;
  Status s = Descend(key, recno, false, path);
  if (!s) return s;
  Step& leaf = path.back();
  if (leaf.index >= leaf.node->Count() || leaf.node->Key(leaf.index) != key ||
      leaf.node->Recno(leaf.index) != recno)
    return false;
  leaf.node->Erase(leaf.index);
  leaf.node->dirty = true;
  ++FVersion;
  if (FCount >= 0) --FCount;
  s = AfterShrink(path, path.size() - 1);
  if (!s) return s;
  return true;
}

// Splices a node out of its level's sibling chain by linking its neighbours to each other.
Status TagTree::Unlink(const Node& node) {
  if (node.Left() != Node::kNone) {
    Result<std::shared_ptr<Node>> left = Load(node.Left());
    if (!left) return left.status();
    (*left)->SetRight(node.Right());
    (*left)->dirty = true;
  }
  if (node.Right() != Node::kNone) {
    Result<std::shared_ptr<Node>> right = Load(node.Right());
    if (!right) return right.status();
    (*right)->SetLeft(node.Left());
    (*right)->dirty = true;
  }
  return Status::Ok();
}

Status TagTree::AfterShrink(Path& path, size_t level) {
  Step& step = path[level];
  Node& node = *step.node;
  if (!node.Fits()) return AfterGrow(path, level);  // a foreign leaf re-encoded wider
  if (level == 0) {
    // The root: an interior root with one child hands the root over to it.
    while (!step.node->IsLeaf() && step.node->Count() <= 1) {
      // With no children left the tree is empty, so the root page becomes an empty leaf root in
      // place.
      if (step.node->Count() == 0) {
        Node empty(true, FHeader.keyLength, FFill);
        empty.SetRoot(true);
        *step.node = std::move(empty);
        step.node->dirty = true;
        return Status::Ok();
      }
      // The only child becomes the root: it loses its sibling links, the old root page is freed
      // and the header points at the child. The loop repeats if the child is also an interior node
      // with one entry.
      uint32_t childOffset = step.node->Child(0);
      Result<std::shared_ptr<Node>> child = Load(childOffset);
      if (!child) return child.status();
      (*child)->SetRoot(true);
      (*child)->SetLeft(Node::kNone);
      (*child)->SetRight(Node::kNone);
      (*child)->dirty = true;
      Status s = FPages.Release(step.offset);
      if (!s) return s;
      s = WriteRoot(childOffset);
      if (!s) return s;
      step = Step{childOffset, *child, 0};
    }
    return Status::Ok();
  }
  Step& up = path[level - 1];
  Node& parent = *up.node;
  // An empty node leaves the tree: it is unlinked, its page is freed and its parent entry is
  // erased.
  if (node.Count() == 0) {
    Status s = Unlink(node);
    if (!s) return s;
    s = FPages.Release(step.offset);
    if (!s) return s;
    parent.Erase(up.index);
    parent.dirty = true;
    // If it was the parent's last entry, the parent's last key has changed, so the separators
    // above are refreshed starting from the parent.
    if (parent.Count() > 0 && up.index == parent.Count()) {
      up.index = parent.Count() - 1;
      UpdateSeparators(path, level - 1);
    }
    return AfterShrink(path, level - 1);
  }
  UpdateSeparators(path, level);
  // A node at least a quarter full is left alone, and a parent with one child offers no sibling to
  // merge with.
  if (node.UsedBytes() * 4 >= node.Capacity() || parent.Count() < 2) return Status::Ok();
  // Merge with a neighbour under the same parent when both fit in one node.
  size_t a = up.index + 1 < parent.Count() ? up.index : up.index - 1;
  size_t b = a + 1;
  Result<std::shared_ptr<Node>> leftNode = Load(parent.Child(a));
  if (!leftNode) return leftNode.status();
  Result<std::shared_ptr<Node>> rightNode = Load(parent.Child(b));
  if (!rightNode) return rightNode.status();
  if ((*leftNode)->IsLeaf() != (*rightNode)->IsLeaf())
    return Corrupt("siblings on different levels", parent.Child(b));
  Node merged = **leftNode;
  merged.Append(**rightNode);
  if (!merged.Fits()) return Status::Ok();
  // The left node keeps its page and takes the merged contents, and the right page is freed. The
  // parent's entry a takes b's separator, which is the merged node's last key.
  uint32_t rightOffset = parent.Child(b);
  Node gone = **rightNode;
  merged.SetRight(gone.Right());
  merged.dirty = true;
  **leftNode = std::move(merged);
  if (gone.Right() != Node::kNone) {
    Result<std::shared_ptr<Node>> next = Load(gone.Right());
    if (!next) return next.status();
    (*next)->SetLeft(parent.Child(a));
    (*next)->dirty = true;
  }
  Status s = FPages.Release(rightOffset);
  if (!s) return s;
  parent.Set(a, parent.Key(b), parent.Recno(b));
  parent.Erase(b);
  parent.dirty = true;
  up.index = a;
  return AfterShrink(path, level - 1);
}

// Verifies the whole tree: each page is reached once, leaves sit at one depth, and keys are
// ordered within and across nodes. It also checks that each separator is at or above its subtree's
// keys and that sibling links match the left-to-right order of each level. On success it sets
// FCount and FMaxRecno and returns the entry count.
Result<uint64_t> TagTree::Check() {
  struct Frame {
    uint32_t offset;
    size_t depth;
  };
  std::unordered_set<uint32_t> seen;
  // Page offsets per depth, in visiting order, which is left to right, for the sibling-link check
  // at the end.
  std::vector<std::vector<uint32_t>> levels;
  uint64_t entries = 0;
  uint32_t maxRecno = 0;
  int leafDepth = -1;
  // Every entry from here on must be above (floorKey, floorRecno).
  std::string floorKey(static_cast<size_t>(FHeader.keyLength), '\0');
  std::string key(floorKey);
  uint32_t floorRecno = 0;
  bool haveFloor = false;

  // Depth-first, children in order, with an explicit stack of (node, next child, separator).
  struct Level {
    uint32_t offset;
    std::shared_ptr<Node> node;
    size_t next;
  };
  std::vector<Level> stack;
  auto enter = [&](uint32_t offset, size_t depth) -> Status {
    if (depth >= kMaxDepth) return Corrupt("tree too deep", offset);
    if (!seen.insert(offset).second) return Corrupt("page reached twice", offset);
    Result<std::shared_ptr<Node>> node = Load(offset);
    if (!node) return node.status();
    const Node& n = **node;
    if (levels.size() <= depth) levels.resize(depth + 1);
    levels[depth].push_back(offset);
    if (!n.Ordered()) return Corrupt("keys out of order", offset);
    if (n.IsLeaf()) {
      if (leafDepth < 0) leafDepth = static_cast<int>(depth);
      if (leafDepth != static_cast<int>(depth))
        return Corrupt("leaves at different depths", offset);
      if (n.Count() > 0) {
        n.CopyKey(0, key.data());
        // A leaf's first entry must lie strictly above the floor, which is the previous leaf's
        // last entry or the last separator passed.
        if (haveFloor && Compare(key, n.Recno(0), floorKey, floorRecno) <= 0)
          return Corrupt("keys out of order across nodes", offset);
        n.CopyKey(n.Count() - 1, floorKey.data());
        floorRecno = n.Recno(n.Count() - 1);
        haveFloor = true;
      }
      entries += n.Count();
      for (size_t i = 0; i < n.Count(); ++i) maxRecno = std::max(maxRecno, n.Recno(i));
      return Status::Ok();
    }
    if (n.Count() == 0) return Corrupt("empty interior node", offset);
    stack.push_back(Level{offset, *node, 0});
    return Status::Ok();
  };
  Status s = enter(FHeader.root, 0);
  if (!s) return s;
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next > 0) {
      // The child just finished must end at or below its separator.
      size_t i = top.next - 1;
      top.node->CopyKey(i, key.data());
      if (haveFloor && Compare(floorKey, floorRecno, key, top.node->Recno(i)) > 0)
        return Corrupt("separator below its child's keys", top.offset);
      floorKey = key;
      floorRecno = top.node->Recno(i);
      haveFloor = true;
    }
    if (top.next == top.node->Count()) {
      stack.pop_back();
      continue;
    }
    uint32_t child = top.node->Child(top.next++);
    // The stack size is the child's depth, since the root's level is the first one on the stack.
    s = enter(child, stack.size());
    if (!s) return s;
  }
  for (const std::vector<uint32_t>& level : levels) {
    for (size_t i = 0; i < level.size(); ++i) {
      Result<std::shared_ptr<Node>> node = Load(level[i]);
      if (!node) return node.status();
      uint32_t left = i == 0 ? Node::kNone : level[i - 1];
      uint32_t right = i + 1 == level.size() ? Node::kNone : level[i + 1];
      // The first and last node of each level must have no left and no right link respectively.
      if ((*node)->Left() != left || (*node)->Right() != right)
        return Corrupt("sibling links do not match the tree", level[i]);
    }
  }
  // The recount replaces any memoized count.
  FCount = static_cast<int64_t>(entries);
  FMaxRecno = maxRecno;
  return entries;
}

}  // namespace xb
