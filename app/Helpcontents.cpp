/*
 * Builds a tree of named nodes in flat arrays and presents it to Qt views as two models, a
 * hierarchy and a flat index list, over one shared tree. A node's number is its position in the
 * node array and also the internal id of its model index, so a view's request goes from index to
 * number to record without a search. The tree is filled first with AddChild and AddIndexEntry,
 * then handed over whole to Show, which resets both models around the exchange.
 */
#include "app/Helpcontents.h"

#include <QByteArray>
#include <cstdint>
#include <utility>

#include "platform/base/qtext.h"

namespace quillo {

namespace {
const std::vector<THelpTree::TNode> kNoChildren;
}  // namespace

// ---------------------------------------------------------------- the tree

THelpTree::THelpTree() { nodes_.emplace_back(); }

// The new node's number is the array size before it is appended. In an empty tree, adding "AB"
// under the root gives node 1 with row 0 and name bytes 0 to 1; adding "C" under node 1 gives node
// 2 with row 0 and its name at offset 2. An unknown parent falls back to the top level.
THelpTree::TNode THelpTree::AddChild(TNode parent, const std::string& name, int image) {
  if (parent != kRoot && !Holds(parent)) parent = kRoot;
  const TNode node = static_cast<TNode>(nodes_.size());
  // This reference points into nodes_, so it must not be used after the push_back below, which may
  // move the array.
  int32_t& list = nodes_[static_cast<size_t>(parent)].Children;
  if (list < 0) {
    list = static_cast<int32_t>(children_.size());
    children_.emplace_back();
  }
  std::vector<TNode>& siblings = children_[static_cast<size_t>(list)];
  TNodeData d;
  d.Parent = parent;
  d.Row = static_cast<int32_t>(siblings.size());
  // Names past 4 GB in all (a file of that size) are not kept.
  const bool kept = name.size() <= UINT32_MAX - names_.size();
  // A name that no longer fits the 32-bit offsets leaves its node in the tree with an empty name.
  d.NameAt = static_cast<uint32_t>(kept ? names_.size() : 0);
  d.NameSize = static_cast<uint32_t>(kept ? name.size() : 0);
  d.Image = image;
  if (kept) names_ += name;
  siblings.push_back(node);
  nodes_.push_back(d);
  return node;
}

void THelpTree::AddIndexEntry(TNode page) {
  if (Holds(page)) index_.push_back(page);
}

THelpTree::TNode THelpTree::ParentOf(TNode node) const {
  return Holds(node) ? nodes_[static_cast<size_t>(node)].Parent : kRoot;
}

THelpTree::TNode THelpTree::FirstNode() const {
  const auto& top = ChildrenOf(kRoot);
  return top.empty() ? kRoot : top.front();
}

const std::vector<THelpTree::TNode>& THelpTree::ChildrenOf(TNode node) const {
  // Holds is false for the root, so the root is let through separately: its children are the top
  // level.
  if (node != kRoot && !Holds(node)) return kNoChildren;
  const int32_t list = nodes_[static_cast<size_t>(node)].Children;
  return list < 0 ? kNoChildren : children_[static_cast<size_t>(list)];
}

int THelpTree::RowOf(TNode node) const { return Holds(node) ? nodes_[static_cast<size_t>(node)].Row : 0; }

std::string_view THelpTree::NameOf(TNode node) const {
  if (!Holds(node)) return {};
  const TNodeData& d = nodes_[static_cast<size_t>(node)];
  return std::string_view(names_).substr(d.NameAt, d.NameSize);
}

int THelpTree::ImageOf(TNode node) const { return Holds(node) ? nodes_[static_cast<size_t>(node)].Image : -1; }

THelpTree::TNode THelpTree::IndexNode(int row) const {
  return row >= 0 && row < IndexCount() ? index_[static_cast<size_t>(row)] : kRoot;
}

// ---------------------------------------------------------------- the models

THelpContents::THelpContents(const std::array<QIcon, 3>& icons) : icons_(icons), indexModel_(*this) {}

void THelpContents::Show(THelpTree tree) {
  beginResetModel();
  // Both models announce the reset before the tree is replaced and finish it afterwards, because
  // they read the same nodes.
  indexModel_.Reset(true);
  tree_ = std::move(tree);
  indexModel_.Reset(false);
  endResetModel();
}

THelpContents::TNode THelpContents::NodeOf(const QModelIndex& index) const {
  // An invalid index stands for the root, which is how Qt asks for top-level rows.
  if (!index.isValid() || index.model() != this) return THelpTree::kRoot;
  return static_cast<TNode>(index.internalId());
}

QModelIndex THelpContents::IndexOf(TNode node) const {
  if (!tree_.Holds(node)) return {};
  return createIndex(tree_.RowOf(node), 0, static_cast<quintptr>(node));
}

QModelIndex THelpContents::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  const auto& children = tree_.ChildrenOf(NodeOf(parent));
  if (static_cast<size_t>(row) >= children.size()) return {};
  return createIndex(row, 0, static_cast<quintptr>(children[static_cast<size_t>(row)]));
}

// A top-level node's parent is the root, for which IndexOf returns the invalid index that Qt
// expects there.
QModelIndex THelpContents::parent(const QModelIndex& child) const { return IndexOf(tree_.ParentOf(NodeOf(child))); }

int THelpContents::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return static_cast<int>(tree_.ChildrenOf(NodeOf(parent)).size());
}

int THelpContents::columnCount(const QModelIndex&) const { return 1; }

bool THelpContents::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant THelpContents::DataOf(TNode node, int role) const {
  if (!tree_.Holds(node)) return {};
  switch (role) {
    case Qt::DisplayRole:
      ++textsMade_;
      return ToQ(tree_.NameOf(node));
    case Qt::DecorationRole:
      return icons_[tree_.ImageOf(node) == 0 ? 0 : 2];
    case kNameRole: {
      const std::string_view name = tree_.NameOf(node);
      return QByteArray(name.data(), static_cast<qsizetype>(name.size()));
    }
    case kImageRole:
      return tree_.ImageOf(node);
    default:
      return {};
  }
}

QVariant THelpContents::data(const QModelIndex& index, int role) const { return DataOf(NodeOf(index), role); }

Qt::ItemFlags THelpContents::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The tree shown does not change but as a whole: a node without children
  // keeps none, and the tree view keeps no state for it when the whole tree
  // is opened.
  const Qt::ItemFlags leaf = hasChildren(index) ? Qt::NoItemFlags : Qt::ItemNeverHasChildren;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | leaf;
}

int THelpContents::TIndexModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : contents_.IndexCount();
}

QVariant THelpContents::TIndexModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role == Qt::DecorationRole) return {};  // the index shows names only
  // A row out of range yields the root, for which DataOf returns an empty value.
  return contents_.DataOf(contents_.Tree().IndexNode(index.row()), role);
}

}  // namespace quillo
