#include "app/Helpcontents.h"

#include <QByteArray>
#include <cstdint>

#include "platform/base/qtext.h"

namespace quillo {

THelpContents::THelpContents(const std::array<QIcon, 3>& icons) : icons_(icons), indexModel_(*this) {
  nodes_.emplace_back();
}

THelpContents::TLoad::TLoad(THelpContents& contents) : c_(contents), own_(!contents.loading_) {
  if (!own_) return;
  c_.beginResetModel();
  c_.indexModel_.Reset(true);
  c_.loading_ = true;
}

THelpContents::TLoad::~TLoad() {
  if (!own_) return;
  c_.loading_ = false;
  c_.indexModel_.Reset(false);
  c_.endResetModel();
}

THelpContents::TNode THelpContents::AddChild(TNode parent, const std::string& name, int image) {
  if (parent < 0 || static_cast<size_t>(parent) >= nodes_.size()) parent = kRoot;
  const TNode node = static_cast<TNode>(nodes_.size());
  TLoad load(*this);
  int32_t& list = nodes_[static_cast<size_t>(parent)].Children;
  if (list < 0) {
    list = static_cast<int32_t>(children_.size());
    children_.emplace_back();
  }
  std::vector<TNode>& siblings = children_[static_cast<size_t>(list)];
  const int row = static_cast<int>(siblings.size());
  siblings.push_back(node);
  TNodeData d;
  d.Parent = parent;
  d.Row = row;
  // Names past 4 GB in all (a file of that size) are not kept.
  const bool kept = name.size() <= UINT32_MAX - names_.size();
  d.NameAt = static_cast<uint32_t>(kept ? names_.size() : 0);
  d.NameSize = static_cast<uint32_t>(kept ? name.size() : 0);
  d.Image = image;
  if (kept) names_ += name;
  nodes_.push_back(d);
  return node;
}

THelpContents::TNode THelpContents::ParentOf(TNode node) const {
  return node > kRoot && static_cast<size_t>(node) < nodes_.size() ? nodes_[static_cast<size_t>(node)].Parent : kRoot;
}

THelpContents::TNode THelpContents::FirstNode() const {
  const auto& top = ChildrenOf(kRoot);
  return top.empty() ? kRoot : top.front();
}

void THelpContents::AddIndexEntry(TNode page) {
  TLoad load(*this);
  index_.push_back(page);
}

void THelpContents::Clear() {
  TLoad load(*this);
  nodes_.assign(1, TNodeData());
  nodes_.shrink_to_fit();
  children_.clear();
  children_.shrink_to_fit();
  names_.clear();
  index_.clear();
}

const std::vector<THelpContents::TNode> THelpContents::kNoChildren;

const std::vector<THelpContents::TNode>& THelpContents::ChildrenOf(TNode node) const {
  const int32_t list = nodes_[static_cast<size_t>(node)].Children;
  return list < 0 ? kNoChildren : children_[static_cast<size_t>(list)];
}

std::string_view THelpContents::NameOf(TNode node) const {
  if (node <= kRoot || static_cast<size_t>(node) >= nodes_.size()) return {};
  const TNodeData& d = nodes_[static_cast<size_t>(node)];
  return std::string_view(names_).substr(d.NameAt, d.NameSize);
}

int THelpContents::ImageOf(TNode node) const {
  return node > kRoot && static_cast<size_t>(node) < nodes_.size() ? nodes_[static_cast<size_t>(node)].Image : -1;
}

THelpContents::TNode THelpContents::NodeOf(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return kRoot;
  return static_cast<TNode>(index.internalId());
}

QModelIndex THelpContents::IndexOf(TNode node) const {
  if (node <= kRoot || static_cast<size_t>(node) >= nodes_.size()) return {};
  return createIndex(nodes_[static_cast<size_t>(node)].Row, 0, static_cast<quintptr>(node));
}

std::string_view THelpContents::IndexName(int row) const {
  return row >= 0 && row < IndexCount() ? NameOf(index_[static_cast<size_t>(row)]) : std::string_view();
}

QModelIndex THelpContents::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  const auto& children = ChildrenOf(NodeOf(parent));
  if (static_cast<size_t>(row) >= children.size()) return {};
  return createIndex(row, 0, static_cast<quintptr>(children[static_cast<size_t>(row)]));
}

QModelIndex THelpContents::parent(const QModelIndex& child) const { return IndexOf(ParentOf(NodeOf(child))); }

int THelpContents::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return static_cast<int>(ChildrenOf(NodeOf(parent)).size());
}

int THelpContents::columnCount(const QModelIndex&) const { return 1; }

bool THelpContents::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant THelpContents::DataOf(TNode node, int role) const {
  if (node <= kRoot) return {};
  switch (role) {
    case Qt::DisplayRole:
      ++textsMade_;
      return ToQ(NameOf(node));
    case Qt::DecorationRole:
      return icons_[static_cast<size_t>(ImageOf(node) == 0 ? 0 : 2)];
    case kNameRole: {
      const std::string_view name = NameOf(node);
      return QByteArray(name.data(), static_cast<qsizetype>(name.size()));
    }
    case kImageRole:
      return ImageOf(node);
    default:
      return {};
  }
}

QVariant THelpContents::data(const QModelIndex& index, int role) const { return DataOf(NodeOf(index), role); }

Qt::ItemFlags THelpContents::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // A node without children at the last reset stays without: the tree view
  // then keeps no state for it when the whole tree is opened.
  const Qt::ItemFlags leaf = hasChildren(index) ? Qt::NoItemFlags : Qt::ItemNeverHasChildren;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | leaf;
}

int THelpContents::TIndexModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : contents_.IndexCount();
}

QVariant THelpContents::TIndexModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= contents_.IndexCount()) return {};
  if (role == Qt::DecorationRole) return {};  // the index shows names only
  return contents_.DataOf(contents_.index_[static_cast<size_t>(index.row())], role);
}

}  // namespace quillo
