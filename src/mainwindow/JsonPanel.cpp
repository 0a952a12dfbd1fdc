// The JSON page of the record panel: a JSON file or record shown as text and
// as a tree of its members, its paths listed, and its conversions to XML and
// to MARC.

#include "mainwindow/JsonPanel.h"

#include "dialogs/uFindDLG.h"
#include "gui/EventAction.h"
#include "mainwindow/RecordDisplay.h"
#include "mainwindow/uRecordPage.h"
#include "platform/JsonPathReader.h"
#include "platform/JsonToXml.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_sru.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTreeView>

#include <deque>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kJsonFilter = u"File JSON (*.json *.JSON);;All files (*)"_s;
// The node's place in the walk, kept on its name's cell.
constexpr int kNodeRole = Qt::UserRole + 1;
// An array element's place in its array, kept on its name's cell.
constexpr int kPositionRole = Qt::UserRole + 2;

// A name cell, which the tree's sort orders: the elements of an array by
// their place, the members of an object by name whatever the case; the row
// that says what is not shown stays after the others.
class TJsonNameItem : public QStandardItem
{
public:
    using QStandardItem::QStandardItem;
    bool operator<(const QStandardItem &other) const override
    {
        const QVariant mine = data(kNodeRole);
        const QVariant theirs = other.data(kNodeRole);
        if (!mine.isValid() || !theirs.isValid())
            return mine.isValid();
        const QVariant place = data(kPositionRole);
        const QVariant otherPlace = other.data(kPositionRole);
        if (place.isValid() && otherPlace.isValid())
            return place.toInt() < otherPlace.toInt();
        return text().compare(other.text(), Qt::CaseInsensitive) < 0;
    }
};
// Rows the tree expands to at once, and rows made for one node's members or
// elements: a document of millions of values is shown as far as it is
// opened, never laid out whole.
constexpr int kExpandedRows = 5000;
constexpr int kRowsPerNode = 10000;
// Entries of the node list.
constexpr qsizetype kListedNodes = 20000;

} // namespace

// The JSON page's tree over a parsed document: a value's rows are made when
// it is first expanded (a tree view asks through fetchMore), at most
// kRowsPerNode of them, and a last row says how many more there are.
class TJsonTreeModel : public QStandardItemModel
{
public:
    using QStandardItemModel::QStandardItemModel;

    // Shows the document (the panel's, which outlives what is shown) from
    // its root, whose own rows are made.
    void SetDocument(const JsonIndex *document)
    {
        clear();
        setHorizontalHeaderLabels({u"Name"_s, u"Value"_s});
        m_sorted = false;
        m_document = document;
        if (document && document->isParsed()) {
            appendNode(invisibleRootItem(), JsonIndex::root());
            fetchMore(index(0, 0));
        }
    }

    // The value of a row; -1 for the row that says what is not shown.
    static int NodeOf(const QModelIndex &index)
    {
        const QVariant node = index.siblingAtColumn(0).data(kNodeRole);
        return node.isValid() ? node.toInt() : -1;
    }

    // The row of child among the rows of parent (made already), -1 when it
    // is not shown. The rows may be sorted: they are looked at.
    int RowOf(const QModelIndex &parent, int child) const
    {
        const int rows = rowCount(parent);
        for (int row = 0; row < rows; ++row)
            if (NodeOf(index(row, 0, parent)) == child)
                return row;
        return -1;
    }

    // Sorted by name: the rows made later are sorted as they are made.
    void sort(int column, Qt::SortOrder order) override
    {
        if (column != 0)
            return;
        m_sorted = true;
        m_order = order;
        QStandardItemModel::sort(column, order);
    }

    bool hasChildren(const QModelIndex &parent) const override
    {
        if (!parent.isValid())
            return QStandardItemModel::hasChildren(parent);
        const int node = parent.column() == 0 ? NodeOf(parent) : -1;
        return node >= 0 && containerCount(node) > 0;
    }

    bool canFetchMore(const QModelIndex &parent) const override
    {
        return hasChildren(parent) && rowCount(parent) == 0;
    }

    void fetchMore(const QModelIndex &parent) override
    {
        if (!canFetchMore(parent))
            return;
        QStandardItem *item = itemFromIndex(parent);
        const int node = NodeOf(parent);
        const int count = m_document->count(node);
        const int made = qMin(count, kRowsPerNode);
        for (int i = 0; i < made; ++i)
            appendNode(item, m_document->child(node, i));
        if (count > made) {
            auto *more = new TJsonNameItem(u"(%1 more not shown)"_s.arg(count - made));
            more->setEditable(false);
            auto *empty = new QStandardItem();
            empty->setEditable(false);
            item->appendRow({more, empty});
        }
        if (m_sorted)
            item->sortChildren(0, m_order);
    }

private:
    // The members or elements of a value; 0 for a scalar.
    int containerCount(int node) const
    {
        const JsonIndex::Kind kind = m_document->kind(node);
        return kind == JsonIndex::Kind::Array || kind == JsonIndex::Kind::Object
                   ? m_document->count(node)
                   : 0;
    }

    void appendNode(QStandardItem *parent, int node)
    {
        auto *name = new TJsonNameItem(m_document->name(node, json2xml::kRootName));
        name->setData(node, kNodeRole);
        const int place = m_document->position(node);
        if (place >= 0)
            name->setData(place, kPositionRole);
        name->setEditable(false);
        // An object or an array that holds something has no value of its own.
        auto *value = new QStandardItem(m_document->json(node));
        value->setEditable(false);
        parent->appendRow({name, value});
    }

    const JsonIndex *m_document = nullptr;
    bool m_sorted = false;
    Qt::SortOrder m_order = Qt::AscendingOrder;
};

TJsonPanel::TJsonPanel(TRecordPage &record, TZ3950 &z3950, TSRU &sru, QWidget &dialogParent,
                       QAction &find, QAction &zonesIndex, TWindowHooks window)
    : m_record(record)
    , m_z3950(z3950)
    , m_sru(sru)
    , m_dialogParent(dialogParent)
    , m_find(find)
    , m_window(std::move(window))
{
    using enum TRecordPage::TJsonButton;
    QTreeView *tree = &record.JsonTree();
    fJsonModel = new TJsonTreeModel(this);
    tree->setModel(fJsonModel);
    // A node's rows are made when it is expanded, whether or not the view
    // is laid out yet.
    connect(tree, &QTreeView::expanded, fJsonModel,
            [this](const QModelIndex &index) { fJsonModel->fetchMore(index); });
    // A click on the name column's header sorts the tree by it, the other
    // way at the next click.
    QHeaderView *header = tree->header();
    header->setSectionsClickable(true);
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
        if (section != 0)
            return;
        const Qt::SortOrder order =
            header->isSortIndicatorShown() && header->sortIndicatorOrder() == Qt::AscendingOrder
                ? Qt::DescendingOrder
                : Qt::AscendingOrder;
        header->setSortIndicatorShown(true);
        header->setSortIndicator(0, order);
        fJsonModel->sort(0, order);
    });
    // JSON typed or pasted into the memo becomes the tree when the memo is
    // left. The watcher goes with the panel, which its handler belongs to.
    (new TEventAction(Memo(), QEvent::FocusOut, [this] { MemoJSONExit(); }))->setParent(this);
    connect(&record.JsonButton(Load), &QToolButton::clicked, this, [this] {
        if (LoadJsonFromFile())
            m_window.ShowGrid();
    });
    connect(&record.JsonButton(Save), &QToolButton::clicked, this, &TJsonPanel::BSaveJSONClick);
    connect(&record.JsonButton(Expand), &QToolButton::clicked, this, &TJsonPanel::BExpandClick);
    connect(&record.JsonButton(Xml), &QToolButton::clicked, this, &TJsonPanel::BXMLClick);
    connect(&record.JsonButton(ToMarc), &QToolButton::clicked, this, &TJsonPanel::BJsonToMarcClick);
    connect(&record.JsonButton(Copy), &QToolButton::clicked, this, &TJsonPanel::BJsonCopyClick);
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &index) { TTWJSONChange(index); });
    connect(&record.JsonNodeBox(), &QComboBox::activated, this, [this](int row) {
        // Each entry keeps the value it names.
        const QVariant entry = m_record.JsonNodeBox().itemData(row);
        const QModelIndex node = entry.isValid() ? JsonNodeIndex(entry.toInt()) : QModelIndex();
        if (node.isValid())
            m_record.JsonTree().setCurrentIndex(node);
        else if (entry.isValid())
            ShowJsonNode(entry.toInt()); // past the rows a node shows
        m_record.JsonTree().setFocus();
    });
    connect(&record.JsonNodeLabel(), &QLabel::customContextMenuRequested, this, [this] {
        const QString path = m_record.JsonNodeLabel().text();
        const QString value = m_window.StatusPanel(3);
        QApplication::clipboard()->setText(value.isEmpty() ? path : path + u" : "_s + value);
    });
    connect(&record, &TRecordPage::tabChanged, this, [this] {
        if (m_record.IsTabShown(TRecordPage::TTab::Json))
            TabJSONShow();
    });
    connect(&zonesIndex, &QAction::triggered, this, &TJsonPanel::Zonesindex1Click);
    FindDLG = new TfFindDLG(Memo(), &dialogParent);
    dialogParent.addAction(&find);
    record.SetFindAction(&find);
    connect(&find, &QAction::triggered, this, &TJsonPanel::aFindExecute);
}

TJsonPanel::~TJsonPanel()
{
    ClearJsonTree();
}

QPlainTextEdit *TJsonPanel::Memo() const
{
    return &m_record.JsonPane();
}

void TJsonPanel::EnableJsonButtons(bool on)
{
    using enum TRecordPage::TJsonButton;
    for (const TRecordPage::TJsonButton button : {Save, Expand, Xml, ToMarc, Copy})
        m_record.JsonButton(button).setEnabled(on);
    m_find.setEnabled(on);
}

bool TJsonPanel::LoadJsonFromFile(const QString &FName)
{
    QString name = FName;
    if (name.isEmpty()) {
        name = QFileDialog::getOpenFileName(&m_dialogParent, QString(), QString(), kJsonFilter);
        if (name.isEmpty())
            return false;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessage(u"%1: %2"_s.arg(name, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // A file that is not JSON leaves the page and the results as they were.
    JsonPathReader json;
    if (!json.parse(bytes)) {
        ShowMessage(u"%1: %2"_s.arg(name, json.parseError()));
        return false;
    }
    m_record.SetSite(u"OVRA"_s);
    m_z3950.LoadFromProfile(u"OVRA"_s);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    const QString text = QString::fromUtf8(bytes);
    fJsonWholeText = recorddisplay::Show(Memo(), text) ? text : QString();
    ShowJsonTree(json);
    EnableJsonButtons(true);
    m_record.JsonNodeLabel().clear();
    try {
        // The results are read from the document the page shows.
        m_sru.SearchJSON(m_z3950.SRUURL, true, nullptr, name, fJson);
    } catch (const std::exception &e) {
        ShowMessage(QString::fromUtf8(e.what()));
    }
    return true;
}

void TJsonPanel::ShowText(const QString &text)
{
    fJsonWholeText = recorddisplay::Show(Memo(), text) ? text : QString();
    ClearJsonTree();
}

void TJsonPanel::ShowDocument(const QString &text, const JsonPathReader &json)
{
    fJsonWholeText = recorddisplay::ShowJson(Memo(), text) ? text : QString();
    ShowJsonTree(json);
}

void TJsonPanel::ClearJsonTree()
{
    // The model lets go of the document before it goes.
    if (fJsonModel)
        fJsonModel->SetDocument(nullptr);
    fJson.reset();
}

void TJsonPanel::MemoJSONExit()
{
    if (!rtl::Trim(Memo()->toPlainText()).startsWith(u'{'))
        return;
    m_record.JsonNodeBox().clear();
    LoadJSON();
}

void TJsonPanel::LoadJSON()
{
    // A memo that shows the first part of a long text keeps the tree made
    // from the whole text.
    if (recorddisplay::IsCut(Memo()))
        return;
    const QString text = rtl::Trim(Memo()->toPlainText());
    if (text.isEmpty())
        return;
    JsonPathReader json;
    if (!json.parse(text)) {
        m_record.JsonNodeLabel().setText(json.parseError());
        return;
    }
    ShowJsonTree(json);
}

void TJsonPanel::ShowJsonTree(const JsonPathReader &json)
{
    // The earlier document goes once the model has let go of it.
    std::shared_ptr<const JsonIndex> document = json.document();
    fJsonModel->SetDocument(document.get());
    fJson = std::move(document);
    ExpandJsonTree();
    Expanded = true;
    ListJSONNodes();
}

void TJsonPanel::ExpandJsonTree()
{
    if (!fJson)
        return;
    QTreeView *tree = &m_record.JsonTree();
    std::deque<QModelIndex> level{fJsonModel->index(0, 0)};
    qsizetype rows = 1;
    while (!level.empty()) {
        const QModelIndex at = level.front();
        level.pop_front();
        if (!fJsonModel->hasChildren(at))
            continue;
        // A value is opened only when its rows fit in what is left, so that
        // no level is opened by half.
        const int node = TJsonTreeModel::NodeOf(at);
        const int shown = qMin(fJson->count(node), kRowsPerNode);
        if (node != JsonIndex::root() && rows + shown > kExpandedRows)
            break;
        fJsonModel->fetchMore(at);
        tree->expand(at);
        const int made = fJsonModel->rowCount(at);
        rows += made;
        for (int row = 0; row < made; ++row)
            level.push_back(fJsonModel->index(row, 0, at));
    }
}

QModelIndex TJsonPanel::JsonNodeIndex(int node) const
{
    if (!fJson || node < 0)
        return {};
    std::vector<int> chain;
    for (int at = node; at >= 0; at = fJson->parent(at))
        chain.push_back(at);
    QModelIndex index;
    for (auto it = chain.crbegin(); it != chain.crend(); ++it) {
        if (index.isValid())
            fJsonModel->fetchMore(index);
        const int row = fJsonModel->RowOf(index, *it);
        if (row < 0)
            return {};
        index = fJsonModel->index(row, 0, index);
    }
    return index;
}

void TJsonPanel::TTWJSONChange(const QModelIndex &index)
{
    if (index.isValid())
        ShowJsonNode(TJsonTreeModel::NodeOf(index));
}

void TJsonPanel::ShowJsonNode(int node)
{
    if (node < 0 || !fJson)
        return;
    m_record.JsonNodeLabel().setText(json2xml::NodePath(*fJson, node));
    // An object or an array has no one-line value to show or to find.
    const QString value = fJson->json(node);
    const JsonIndex::Kind kind = fJson->kind(node);
    const bool leaf = (kind != JsonIndex::Kind::Array && kind != JsonIndex::Kind::Object) ||
                      fJson->count(node) == 0;
    m_window.SetStatusPanel(3, leaf ? value : QString());
    if (leaf)
        FindDLG->SetFindText(value);
}

void TJsonPanel::aFindExecute()
{
    FindDLG->show();
    FindDLG->raise();
    FindDLG->activateWindow();
    FindDLG->FocusFindText();
}

void TJsonPanel::ListJSONNodes()
{
    QComboBox *box = &m_record.JsonNodeBox();
    box->clear();
    if (!fJson)
        return;
    // The first values of a large document (a beginning of the walk holds
    // the parents of its values).
    QList<int> nodes;
    const QStringList entries = json2xml::NodeList(*fJson, kListedNodes, &nodes);
    // Added at once: one by one, each entry is announced to the box.
    QList<QStandardItem *> items;
    items.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        auto *item = new QStandardItem(entries.at(i));
        item->setData(nodes.at(i), Qt::UserRole);
        items.append(item);
    }
    if (auto *model = qobject_cast<QStandardItemModel *>(box->model()))
        model->invisibleRootItem()->appendRows(items);
}

void TJsonPanel::TabJSONShow()
{
    const QString text = rtl::Trim(Memo()->toPlainText());
    if (text.isEmpty()) {
        Memo()->clear();
        return;
    }
    LoadJSON();
    EnableJsonButtons(true);
}

QString TJsonPanel::JsonText() const
{
    QPlainTextEdit *memo = Memo();
    return recorddisplay::IsCut(memo) && !fJsonWholeText.isEmpty() ? fJsonWholeText
                                                                   : memo->toPlainText();
}

void TJsonPanel::BSaveJSONClick()
{
    const QString name =
        QFileDialog::getSaveFileName(&m_dialogParent, QString(), QString(), kJsonFilter);
    if (name.isEmpty())
        return;
    plainfile::SaveFile file(name);
    const QByteArray bytes = JsonText().toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        ShowMessage(u"%1: %2"_s.arg(name, file.errorString()));
}

void TJsonPanel::BExpandClick()
{
    QTreeView *tree = &m_record.JsonTree();
    if (Expanded) {
        tree->collapseAll();
        tree->expand(fJsonModel->index(0, 0));
        Expanded = false;
    } else {
        ExpandJsonTree();
        Expanded = true;
    }
}

void TJsonPanel::BXMLClick()
{
    // The XML of a large document is shown as far as a memo shows text.
    fJsonWholeText.clear();
    recorddisplay::ShowLines(Memo(), fJson ? json2xml::JsonTreeToXml(*fJson) : QStringList());
}

void TJsonPanel::BJsonCopyClick()
{
    QPlainTextEdit *memo = Memo();
    const QString json = memo->toPlainText();
    if (rtl::Trim(json).isEmpty())
        return;
    // The memo gets its JSON back whatever happens on the way.
    const auto restore = qScopeGuard([memo, json] { memo->setPlainText(json); });
    LoadJSON();
    const QStringList list = fJson ? json2xml::NodeList(*fJson) : QStringList();
    memo->setPlainText(list.join(u'\n'));
    QApplication::clipboard()->setText(list.join(u"\r\n"_s));
    ShowMessage(u"ok : CTRL-V to paste"_s);
}

void TJsonPanel::BJsonToMarcClick()
{
    m_z3950.Clear();
    m_record.SetSite(u"OVRA"_s);
    m_z3950.LoadFromProfile(u"OVRA"_s);
    const QString text = rtl::Trim(JsonText());
    if (text.isEmpty())
        return;
    m_sru.JSON = text;
    try {
        m_sru.SearchJSON(m_z3950.SRUURL, true, nullptr);
    } catch (const std::exception &e) {
        ShowMessage(QString::fromUtf8(e.what()));
    }
    m_window.ShowGrid();
}

void TJsonPanel::Zonesindex1Click()
{
    const QString name = QDir(program::Folder()).filePath(u"JSON_ILS_schemas.json"_s);
    if (!QFile::exists(name)) {
        ShowMessage(u"Missing "_s + name);
        return;
    }
    if (LoadJsonFromFile(name))
        m_window.ShowGrid();
    m_window.ShowPage(&m_record);
    m_record.ShowTab(TRecordPage::TTab::Json);
}
