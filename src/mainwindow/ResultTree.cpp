/*
 * Keeps every node in one deque in the order made, while the top-level pointers and each node's
 * children vector give the tree's shape; each model index carries its Node pointer. A build runs
 * BeginUpdate, then AddNode and RegisterGroupNode, then EndUpdate; outside an update each AddNode
 * reports its own inserted row. The text, bold font and picture of a node are worked out in data()
 * from the entry found by serial in the record list, so a node whose entry is gone shows nothing.
 * Picture numbers become icons drawn once and cached, and the view emits a signal on either side
 * of each key press.
 */
#include "mainwindow/ResultTree.h"

#include "platform/RtlText.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_recordlist.h"

#include <QApplication>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

using namespace Qt::StringLiterals;

TResultTreeModel::TResultTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_sort(TSortType::byAuthor)
{}

TResultTreeModel::~TResultTreeModel() = default;

void TResultTreeModel::SetEntries(const TRecordList *entries)
{
    // The nodes read every text through m_entries, so a new list changes what every node shows and
    // the views must start again.
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

// ---------------------------------------------------------------------------
// Building

void TResultTreeModel::BeginUpdate()
{
    // A second BeginUpdate is ignored rather than nested, so the first EndUpdate after it ends the
    // whole update.
    if (m_updating)
        return;
    m_updating = true;
    beginResetModel();
}

void TResultTreeModel::EndUpdate()
{
    if (!m_updating)
        return;
    m_updating = false;
    endResetModel();
}

void TResultTreeModel::Clear()
{
    // Inside an update, the update's own reset already covers the removal, so a second reset is
    // not begun.
    const bool own = !m_updating;
    if (own)
        beginResetModel();
    // m_focused points into m_nodes, so it is cleared before the nodes are destroyed.
    m_focused = nullptr;
    m_groups.clear();
    m_top.clear();
    m_nodes.clear();
    if (own)
        endResetModel();
}

QModelIndex TResultTreeModel::AddNode(const QModelIndex &parent)
{
    Node *owner = nodeOf(parent);
    auto &siblings = owner ? owner->children : m_top;
    // The new node always goes last, so its row is the sibling count before the push; nodes leave
    // only through Clear, so each stored row keeps matching the node's place.
    const int row = int(siblings.size());
    // Outside an update the views are told row by row.
    if (!m_updating)
        beginInsertRows(parent, row, row);
    // emplace_back on a deque never moves the existing nodes, so the pointers in m_top, in
    // children, in m_groups and in m_focused stay valid.
    Node &node = m_nodes.emplace_back();
    node.parent = owner;
    node.row = row;
    siblings.push_back(&node);
    if (!m_updating)
        endInsertRows();
    return createIndex(row, 0, &node);
}

QModelIndex TResultTreeModel::FindGroupNode(const QString &heading) const
{
    // An unknown heading gives the null default, and indexOf turns that into an invalid index.
    return indexOf(m_groups.value(heading, nullptr));
}

void TResultTreeModel::RegisterGroupNode(const QModelIndex &node, const QString &heading)
{
    Node *n = nodeOf(node);
    // The first node registered under a heading keeps it; a later one is ignored, and so is an
    // invalid index.
    if (n && !m_groups.contains(heading))
        m_groups.insert(heading, n);
}

TMyRec *TResultTreeModel::Data(const QModelIndex &node) const
{
    Node *n = nodeOf(node);
    return n ? &n->data : nullptr;
}

TRecord *TResultTreeModel::Entry(const QModelIndex &node) const
{
    const Node *n = nodeOf(node);
    return n ? entryOf(*n) : nullptr;
}

int TResultTreeModel::EntryNumber(const QModelIndex &node) const
{
    const Node *n = nodeOf(node);
    // Turns the 0-based index into a 1-based number: an entry at index 4 gives 5, and a missing
    // entry (-1) gives 0.
    return n ? entryIndex(*n) + 1 : 0;
}

int TResultTreeModel::entryIndex(const Node &node) const
{
    // Where the entry stood when the tree was built is where it still is,
    // unless the list changed since.
    return m_entries ? m_entries->IndexOf(node.data.Serial, node.data.Index - 1) : -1;
}

TRecord *TResultTreeModel::entryOf(const Node &node) const
{
    const int at = entryIndex(node);
    // Objects is reached only when at is 0 or more, which entryIndex gives only when m_entries is
    // set.
    return at < 0 ? nullptr : m_entries->Objects(at);
}

void TResultTreeModel::NodeChanged(const QModelIndex &node)
{
    // During an update no signal is sent: the reset at EndUpdate repaints every node.
    if (node.isValid() && !m_updating)
        Q_EMIT dataChanged(node, node);
}

// ---------------------------------------------------------------------------
// Tree order

QModelIndex TResultTreeModel::FirstNode() const
{
    return m_top.empty() ? QModelIndex() : createIndex(0, 0, m_top.front());
}

QModelIndex TResultTreeModel::NextNode(const QModelIndex &node) const
{
    const Node *n = nodeOf(node);
    if (!n)
        return {};
    // Pre-order: a node's first child comes next; without children, its next sibling; at the last
    // sibling, the walk climbs to the nearest ancestor that has a next sibling. The last child of
    // the last group climbs past the top and gives an invalid index.
    if (!n->children.empty())
        return indexOf(n->children.front());
    while (n) {
        const auto &siblings = n->parent ? n->parent->children : m_top;
        if (size_t(n->row) + 1 < siblings.size())
            return indexOf(siblings[size_t(n->row) + 1]);
        n = n->parent;
    }
    return {};
}

QModelIndex TResultTreeModel::PreviousNode(const QModelIndex &node) const
{
    const Node *n = nodeOf(node);
    if (!n)
        return {};
    // A first child is preceded by its parent; the first top-level node has a null parent, so it
    // gives an invalid index.
    if (n->row == 0)
        return indexOf(n->parent);
    const auto &siblings = n->parent ? n->parent->children : m_top;
    const Node *before = siblings[size_t(n->row) - 1];
    // Otherwise the previous sibling's deepest last descendant comes before it, the mirror of
    // NextNode.
    while (!before->children.empty())
        before = before->children.back();
    return indexOf(before);
}

// ---------------------------------------------------------------------------
// Pictures

void TResultTreeModel::SetFocusedNode(const QModelIndex &node)
{
    Node *n = nodeOf(node);
    // The picture depends on the focus, so both the node losing it and the node gaining it are
    // repainted.
    if (n == m_focused)
        return;
    const QModelIndex before = indexOf(m_focused);
    m_focused = n;
    NodeChanged(before);
    NodeChanged(node);
}

void TResultTreeModel::SetSortResult(TSortType sort)
{
    // This setter and SetIndexList emit nothing; ShowGrid calls them inside an update, so
    // EndUpdate's reset shows them.
    m_sort = sort;
}

void TResultTreeModel::SetIndexList(bool on)
{
    m_indexList = on;
}

QString TResultTreeModel::NodeText(const TRecord &entry, int childCount)
{
    if (childCount > 0) {
        const QString author = entry.Author();
        // The punctuation that ended the heading inside its field ("Corvaz,
        // Maëlle," before the dates) does not belong before the count; a
        // full stop may end an initial and stays.
        QStringView heading(author);
        // The trailing separators are stripped: "Corvaz, Maëlle," with 3 children gives "Corvaz,
        // Maëlle (3)".
        while (!heading.isEmpty() && QStringView(u" ,;:/").contains(heading.back()))
            heading.chop(1);
        // A heading made only of separators is shown unstripped; an empty author falls through to
        // the entry's short display.
        if (heading.isEmpty())
            heading = QStringView(author);
        if (!heading.isEmpty())
            return heading.toString() + u" ("_s + QString::number(childCount) + u')';
    }
    // The view asks at every paint: a short display of megabytes is not
    // decoded for it.
    const QString head = entry.stored(TRecord::Text::ISBD).left(121);
    if (head.size() <= 120)
        return head;
    return head.left(100) + u"..."_s;
}

int TResultTreeModel::StateImage(const TRecord &entry, int childCount, TSortType sort,
                                 bool indexList, bool visited)
{
    // A group returns at once, so its picture never gets the visited raise.
    if (childCount > 0) {
        if (sort == TSortType::BySite)
            return 31;
        if (sort == TSortType::ByYear)
            return 32;
        return 0;
    }
    // 7 is the default kind; with the index list on, every entry gets 7, visited or not.
    int image = 7;
    if (indexList)
        return image;
    if (!entry.Leader().isEmpty()) {
        const QChar type = rtl::CharAt(entry.Leader(), 7);
        switch (type.unicode()) {
        case u'a':
            image = 7;
            break;
        case u'c':
        case u'd':
            image = 9;
            break;
        case u'e':
        case u'f':
            image = 12;
            break;
        case u'g':
            image = 11;
            break;
        case u'i':
        case u'j':
            image = 10;
            break;
        case u'k':
            image = 13;
            break;
        case u'm':
            image = 8;
            break;
        case u'o':
        case u'p':
            image = 15;
            break;
        case u't':
            image = 14;
            break;
        default:
            break;
        }
        // These checks run after the switch and override it; the 773 check runs last, so it wins
        // over 16 except when the type is 'c'.
        if (rtl::CharAt(entry.Leader(), 8) == u's')
            image = 16;
        if (type != u'c' && entry.stored(TRecord::Text::MARC).contains("773 1  $t"_L1))
            image = 14;
    }
    if (visited) {
        if (image == 0)
            image = 7;
        // Kinds 7 to 16 become 17 to 26, which Image draws lighter and with a tick.
        if (image <= 16)
            image += 10;
    }
    return image;
}

namespace {

struct Kind
{
    QColor colour;
    QChar letter;
};

// Entries by kind of document: book, electronic, music, sound, projected,
// cartographic, picture, article or manuscript, kit, serial.
Kind kindOf(int index)
{
    // 7 and any number not listed give the blue 'B'.
    switch (index) {
    case 8:
        return {QColor(0, 128, 128), u'E'};
    case 9:
        return {QColor(128, 0, 128), u'M'};
    case 10:
        return {QColor(200, 100, 0), u'S'};
    case 11:
        return {QColor(176, 32, 32), u'V'};
    case 12:
        return {QColor(32, 128, 32), u'C'};
    case 13:
        return {QColor(140, 90, 40), u'I'};
    case 14:
        return {QColor(100, 100, 100), u'A'};
    case 15:
        return {QColor(120, 120, 0), u'K'};
    case 16:
        return {QColor(20, 40, 120), u'P'};
    default:
        return {QColor(60, 100, 170), u'B'};
    }
}

QPixmap letterPicture(const QColor &colour, QChar letter, bool visited)
{
    // A 16-pixel transparent square holds a rounded tile with the letter centred; the visited form
    // has a lighter tile, a darker letter and a green tick.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(visited ? colour.lighter(170) : colour);
    p.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    QFont font = QApplication::font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(visited ? colour.darker(130) : QColor(Qt::white));
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(letter));
    if (visited) {
        // A tick in the corner: seen already.
        p.setPen(QPen(QColor(0, 140, 0), 2));
        p.drawLine(QPointF(9, 13), QPointF(11, 15));
        p.drawLine(QPointF(11, 15), QPointF(15, 9));
    }
    return pixmap;
}

} // namespace

QIcon TResultTreeModel::Image(int index)
{
    // data() asks for a picture at every paint, so each number is drawn only once and then served
    // from this cache.
    static QHash<int, QIcon> cache;
    const auto found = cache.constFind(index);
    if (found != cache.cend())
        return *found;
    QIcon icon;
    QStyle *style = QApplication::style();
    // 31 is the standard network-drive icon and 32 a grey 'Y'; 7 to 16 are plain letters, 17 to 26
    // the visited form of index minus 10, and any other number, 0 included, the folder icon.
    if (index == 31) {
        icon = style->standardIcon(QStyle::SP_DriveNetIcon);
    } else if (index == 32) {
        icon = QIcon(letterPicture(QColor(90, 90, 90), u'Y', false));
    } else if (index >= 7 && index <= 16) {
        const Kind k = kindOf(index);
        icon = QIcon(letterPicture(k.colour, k.letter, false));
    } else if (index >= 17 && index <= 26) {
        const Kind k = kindOf(index - 10);
        icon = QIcon(letterPicture(k.colour, k.letter, true));
    } else {
        icon = style->standardIcon(QStyle::SP_DirIcon);
    }
    cache.insert(index, icon);
    return icon;
}

// ---------------------------------------------------------------------------
// QAbstractItemModel

TResultTreeModel::Node *TResultTreeModel::nodeOf(const QModelIndex &index) const
{
    // An invalid index or one from another model gives null, which every public method taking an
    // index turns into its empty answer.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Node *>(index.internalPointer());
}

QModelIndex TResultTreeModel::indexOf(const Node *node) const
{
    return node ? createIndex(node->row, 0, const_cast<Node *>(node)) : QModelIndex();
}

QModelIndex TResultTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const Node *owner = nodeOf(parent);
    // An invalid parent stands for the top level, while a valid parent that belongs to another
    // model gives no child.
    if (parent.isValid() && !owner)
        return {};
    const auto &siblings = owner ? owner->children : m_top;
    if (size_t(row) >= siblings.size())
        return {};
    return createIndex(row, 0, siblings[size_t(row)]);
}

QModelIndex TResultTreeModel::parent(const QModelIndex &child) const
{
    const Node *n = nodeOf(child);
    return n ? indexOf(n->parent) : QModelIndex();
}

int TResultTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_top.size());
    const Node *n = nodeOf(parent);
    return n ? int(n->children.size()) : 0;
}

int TResultTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool TResultTreeModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant TResultTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *n = nodeOf(index);
    if (!n)
        return {};
    // A node whose entry left the list shows nothing.
    const TRecord *entry = entryOf(*n);
    if (!entry)
        return {};
    const int children = int(n->children.size());
    // The picture is worked out only for the two roles that need it; a node counts as visited when
    // it is focused or has been clicked.
    const auto image = [&] {
        return StateImage(*entry, children, m_sort, m_indexList,
                          n == m_focused || n->data.selected);
    };
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The tooltip repeats the display text, which shows the whole heading or short display
        // when the column is too narrow.
        return NodeText(*entry, children);
    case Qt::FontRole:
        if (children > 0) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::DecorationRole:
        return Image(image());
    case StateImageRole:
        return image();
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------
// The view

TResultTreeView::TResultTreeView(QWidget *parent)
    : QTreeView(parent)
    , m_model(new TResultTreeModel(this))
{
    setModel(m_model);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(true);
    // Rows of one height let the view lay out a hundred thousand nodes
    // without measuring each.
    setUniformRowHeights(true);
    header()->setStretchLastSection(true);
}

void TResultTreeView::clear()
{
    // Only the nodes go; the model, its entry list and its sort and index-list settings stay.
    m_model->Clear();
}

void TResultTreeView::keyPressEvent(QKeyEvent *event)
{
    // keyPressed comes before the base handler moves the current node, and keyHandled after it, so
    // a listener can compare the node before and after the key.
    Q_EMIT keyPressed(event->key());
    QTreeView::keyPressEvent(event);
    Q_EMIT keyHandled();
}
