#pragma once

// The result tree of the page "Liste": the data of its nodes (TMyRec), the
// model that holds them and the view. Nodes are either entries of the result
// list or group nodes, a group node standing for the first entry of its group
// with the other entries of the heading as its children. A node refers to its
// entry in the result list, which is the one store of the entries' texts:
// texts, fonts and images are computed from the entry when the view asks for
// them, never stored. It names its entry by the entry's serial, which no other
// entry ever takes: a list changed under the tree leaves each node showing its
// own entry wherever it went, or nothing once the entry left the list.

#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QString>
#include <QTreeView>

#include <deque>
#include <vector>

class TRecord;
class TRecordList;
enum class TSortType : quint8;

// The data of one node: which entry it shows, and what belongs to the node
// itself.
struct TMyRec
{
    qint32 Index = 0;      // 1-based position of the entry when the tree was built
    quint64 Serial = 0;    // the entry (TRecord::Serial)
    bool selected = false; // clicked (visited)
    bool visible = false;  // set whenever the node is filled
    QString ImageURL;      // cover address, once the node has been current
    QString summary;       // fetched by the book-data lookup
};

class TResultTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The picture index of a node (ImgTTW), besides its icon.
    static constexpr int StateImageRole = Qt::UserRole + 1;

    explicit TResultTreeModel(QObject *parent = nullptr);
    ~TResultTreeModel() override;

    // The result list whose entries the nodes show; it outlives the model.
    void SetEntries(const TRecordList *entries);

    // --- building: nodes added between BeginUpdate and EndUpdate reach the
    // views at EndUpdate, all at once ---
    void BeginUpdate();
    void EndUpdate();
    // Removes every node (inside or outside an update).
    void Clear();
    // A new top-level node, or a new last child of parent.
    QModelIndex AddNode(const QModelIndex &parent = {});
    // The first node whose Author is the heading exactly, in tree order; the
    // group nodes are kept in a hash, so that finding one does not walk the
    // tree. Only group nodes are found: the other nodes of a heading are
    // their children, which come after them.
    QModelIndex FindGroupNode(const QString &heading) const;
    // Tells the model that a node heads the group of a heading.
    void RegisterGroupNode(const QModelIndex &node, const QString &heading);

    // The data of a node; null for an invalid index.
    TMyRec *Data(const QModelIndex &node) const;
    // The entry a node shows; null for an invalid index, and when the entry
    // is no longer in the list.
    TRecord *Entry(const QModelIndex &node) const;
    // The 1-based position in the list of the entry a node shows, now; 0 when
    // Entry is null.
    int EntryNumber(const QModelIndex &node) const;
    // The views are told that a node's data changed.
    void NodeChanged(const QModelIndex &node);

    int TopLevelCount() const { return int(m_top.size()); }
    // Nodes in tree order over all levels, whatever is expanded.
    QModelIndex FirstNode() const;
    QModelIndex NextNode(const QModelIndex &node) const;
    QModelIndex PreviousNode(const QModelIndex &node) const;

    // What the pictures depend on besides the node.
    void SetFocusedNode(const QModelIndex &node);
    void SetSortResult(TSortType sort);
    void SetIndexList(bool on);

    // The text of a node of an entry: a group shows the entry's heading and
    // the number of its children; an entry its short display, cut to 100
    // characters and "..." when longer than 120.
    static QString NodeText(const TRecord &entry, int childCount);
    // The picture of a node of an entry: 0, 31 or 32 for a group by the
    // order; for an entry the kind of document by its leader (7 to 16),
    // raised by 10 when the node is focused or has been clicked.
    static int StateImage(const TRecord &entry, int childCount, TSortType sort, bool indexList,
                          bool visited);
    // The picture of an index (from 0 to 32).
    static QIcon Image(int index);

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;

private:
    struct Node
    {
        TMyRec data;
        Node *parent = nullptr;
        int row = 0; // among its siblings
        std::vector<Node *> children;
    };
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(const Node *node) const;
    // The 0-based index of the node's entry in the list, -1 when none.
    int entryIndex(const Node &node) const;
    TRecord *entryOf(const Node &node) const;

    const TRecordList *m_entries = nullptr;
    // Every node, in the order made; a deque keeps them in place as it
    // grows and makes a hundred thousand of them in a few hundred blocks.
    std::deque<Node> m_nodes;
    std::vector<Node *> m_top;
    QHash<QString, Node *> m_groups;
    Node *m_focused = nullptr;
    TSortType m_sort;
    bool m_indexList = false;
    bool m_updating = false;
};

// The view of the tree: one column, no header, one node selected at a time
// on the whole row. It owns its model.
class TResultTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit TResultTreeView(QWidget *parent = nullptr);

    TResultTreeModel *Model() const { return m_model; }
    // Empties the tree.
    void clear();

Q_SIGNALS:
    // A key was pressed in the tree: before the tree moves, and once it has.
    void keyPressed(int key);
    void keyHandled();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    TResultTreeModel *m_model;
};
