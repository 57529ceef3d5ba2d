// The help window's contents tree of books and pages and its index of topic
// names: THelpTree holds them compactly (a node is a few numbers, its GBK
// name in one shared buffer) and is built apart from any view; THelpContents
// shows one through two item models, the tree's and the index list's. A view
// asks only for the rows it shows, so the texts and icons of 10^5 topics are
// made as they are scrolled into view, not when the file is read.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillo {

class THelpTree {
 public:
  // A node: 0 is the invisible root above the top level.
  using TNode = int32_t;
  static constexpr TNode kRoot = 0;

  THelpTree();
  // A node appended as the last child of parent (kRoot: the top level).
  TNode AddChild(TNode parent, const std::string& name, int image);
  // Appends a page to the index.
  void AddIndexEntry(TNode page);

  // The parent of a node; kRoot for a top-level node and for the root.
  TNode ParentOf(TNode node) const;
  // The first top-level node; kRoot when the tree is empty.
  TNode FirstNode() const;
  const std::vector<TNode>& ChildrenOf(TNode node) const;
  int RowOf(TNode node) const;  // among its parent's children
  bool Holds(TNode node) const { return node > kRoot && static_cast<size_t>(node) < nodes_.size(); }
  std::string_view NameOf(TNode node) const;
  int ImageOf(TNode node) const;  // 0 book, 2 page; -1 for none
  int IndexCount() const { return static_cast<int>(index_.size()); }
  TNode IndexNode(int row) const;  // kRoot out of range

 private:
  // 24 bytes a node; the children of the few nodes that have any are
  // listed apart.
  struct TNodeData {
    TNode Parent = kRoot;
    int32_t Row = 0;
    uint32_t NameAt = 0, NameSize = 0;  // in names_
    int32_t Image = 0;
    int32_t Children = -1;  // its list in children_; -1: none
  };
  std::vector<TNodeData> nodes_;  // [0] the root
  std::vector<std::vector<TNode>> children_;
  std::string names_;         // every node's name, one after another
  std::vector<TNode> index_;  // the index entries' pages, in file order
};

class THelpContents : public QAbstractItemModel {
 public:
  using TNode = THelpTree::TNode;
  // Roles beside the display text and the icon.
  static constexpr int kNameRole = Qt::UserRole;       // the GBK bytes of the name
  static constexpr int kImageRole = Qt::UserRole + 1;  // 0 book, 2 page

  // icons: by image, 0 a book, 2 a page.
  explicit THelpContents(const std::array<QIcon, 3>& icons);

  // Shows tree in place of the one shown; the views are told once.
  void Show(THelpTree tree);
  const THelpTree& Tree() const { return tree_; }
  TNode NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(TNode node) const;
  int IndexCount() const { return tree_.IndexCount(); }
  // The name of an index entry; empty out of range.
  std::string_view IndexName(int row) const { return tree_.NameOf(tree_.IndexNode(row)); }
  // The index list's model, over the same nodes.
  QAbstractItemModel* IndexModel() { return &indexModel_; }
  // Display texts made for the views so far (both models): a view asks only
  // for what it shows.
  uint64_t TextsMade() const { return textsMade_; }

  // ---- QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  // The index list: one row per index entry, the entry's page node's name.
  class TIndexModel : public QAbstractListModel {
   public:
    explicit TIndexModel(const THelpContents& c) : contents_(c) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void Reset(bool begin) { begin ? beginResetModel() : endResetModel(); }

   private:
    const THelpContents& contents_;
  };
  QVariant DataOf(TNode node, int role) const;

  std::array<QIcon, 3> icons_;
  THelpTree tree_;
  TIndexModel indexModel_;
  mutable uint64_t textsMade_ = 0;
};

}  // namespace quillo
