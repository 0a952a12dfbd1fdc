// The JSON page of the record panel: a JSON file or record shown as text and
// as a tree of its members, its paths listed, and its conversions to XML and
// to MARC.

#include "dialogs/uFindDLG.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "platform/JsonToXml.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_sru.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardItemModel>

using namespace Qt::StringLiterals;

namespace {

// Used by both the open and the save dialog of this page.
const QString kJsonFilter = u"File JSON (*.json *.JSON);;All files (*)"_s;
// The node's place in the walk, kept on its name's cell.
constexpr int kNodeRole = Qt::UserRole + 1;

} // namespace

// Creates the tree model, owned by the window, and shows it in TTWJSON. It wires the page's
// buttons, list and tab change to their handlers. The find dialog is made over MemoJSON, so
// searches run in the JSON text.
void TfMain::SetUpJsonPage()
{
    Ui::TRecordPage &record = RecordPage->ui;
    fJsonModel = new QStandardItemModel(this);
    record.TTWJSON->setModel(fJsonModel);
    connect(record.BLoadJsonFromFile, &QToolButton::clicked, this, [this] {
        if (LoadJsonFromFile())
            ShowGrid();
    });
    connect(record.BSaveJSON, &QToolButton::clicked, this, &TfMain::BSaveJSONClick);
    connect(record.BExpand, &QToolButton::clicked, this, &TfMain::BExpandClick);
    connect(record.BXML, &QToolButton::clicked, this, &TfMain::BXMLClick);
    connect(record.BJsonToMarc, &QToolButton::clicked, this, &TfMain::BJsonToMarcClick);
    connect(record.BJsonCopy, &QToolButton::clicked, this, &TfMain::BJsonCopyClick);
    connect(record.TTWJSON->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &index) { TTWJSONChange(index); });
    connect(record.cbJsonNodes, &QComboBox::activated, this, [this](int row) {
        // The list's entries follow the nodes after the root.
        const QModelIndex node = JsonNodeIndex(row + 1);
        // A row past the known nodes gives an invalid index: the selection stays as it was, but
        // focus still moves to the tree.
        if (node.isValid())
            RecordPage->ui.TTWJSON->setCurrentIndex(node);
        RecordPage->ui.TTWJSON->setFocus();
    });
    // A context-menu request on the path label copies the path to the clipboard. When status panel
    // 3 holds a leaf value, set by TTWJSONChange, " : value" is appended.
    connect(record.NodeLabel, &QLabel::customContextMenuRequested, this, [this] {
        const QString path = RecordPage->ui.NodeLabel->text();
        const QString value = StatusPanel(3);
        QApplication::clipboard()->setText(value.isEmpty() ? path : path + u" : "_s + value);
    });
    // The tree is rebuilt from the memo each time the JSON tab is shown, so text edited there
    // appears in it.
    connect(record.PRecord, &QTabWidget::currentChanged, this, [this](int) {
        if (RecordPage->ui.PRecord->currentWidget() == RecordPage->ui.TabJSON)
            TabJSONShow();
    });
    connect(ui.Zonesindex1, &QAction::triggered, this, &TfMain::Zonesindex1Click);
    FindDLG = new TfFindDLG(record.MemoJSON, this);
    addAction(ui.aFind);
    record.BFind->setDefaultAction(ui.aFind);
    connect(ui.aFind, &QAction::triggered, this, &TfMain::aFindExecute);
}

// The five buttons and the find action are always switched together.
void TfMain::EnableJsonButtons(bool on)
{
    Ui::TRecordPage &record = RecordPage->ui;
    for (QToolButton *button :
         {record.BSaveJSON, record.BExpand, record.BXML, record.BJsonToMarc, record.BJsonCopy})
        button->setEnabled(on);
    ui.aFind->setEnabled(on);
}

// With an empty FName the user picks a file; a cancel returns false with nothing changed. The
// function returns true once the file is read and parsed, even if the SRU step fails afterwards.
bool TfMain::LoadJsonFromFile(const QString &FName)
{
    Ui::TRecordPage &record = RecordPage->ui;
    QString name = FName;
    if (name.isEmpty()) {
        name = QFileDialog::getOpenFileName(this, QString(), QString(), kJsonFilter);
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
    // The site and the profile are switched to OVRA before SearchJSON, which reads Z3950->SRUURL
    // from that profile.
    record.cSite->setCurrentText(u"OVRA"_s);
    Z3950->LoadFromProfile(u"OVRA"_s);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The cursor is restored on every exit from here on, the thrown and caught path included.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    record.MemoJSON->setPlainText(QString::fromUtf8(bytes));
    ShowJsonTree(json);
    EnableJsonButtons(true);
    record.NodeLabel->clear();
    // A failed conversion is only reported; the text and tree just loaded stay on the page.
    try {
        SRU->SearchJSON(Z3950->SRUURL, true, nullptr, name);
    } catch (const std::exception &e) {
        ShowMessage(QString::fromUtf8(e.what()));
    }
    return true;
}

// Reparses the memo's trimmed text. A parse error is written to NodeLabel and leaves the tree and
// node lists as they were; blank text changes nothing.
void TfMain::LoadJSON()
{
    Ui::TRecordPage &record = RecordPage->ui;
    const QString text = rtl::Trim(record.MemoJSON->toPlainText());
    if (text.isEmpty())
        return;
    JsonPathReader json;
    if (!json.parse(text)) {
        record.NodeLabel->setText(json.parseError());
        return;
    }
    ShowJsonTree(json);
}

// Rebuilds the model from the parser's flat node list, where each node holds its parent's index,
// or a negative one at the top. Each name cell stores its node index under kNodeRole. For example,
// nodes root(-1), a(0), b(0), c(2) give c appended under b's item.
void TfMain::ShowJsonTree(const JsonPathReader &json)
{
    fJsonNodes = json.nodes();
    fJsonModel->clear();
    fJsonModel->setHorizontalHeaderLabels({u"Name"_s, u"Value"_s});
    // Parents come before their children: each row finds its parent made.
    std::vector<QStandardItem *> items;
    items.reserve(size_t(fJsonNodes.size()));
    for (qsizetype i = 0; i < fJsonNodes.size(); ++i) {
        const JsonPathReader::Node &node = fJsonNodes.at(i);
        auto *name = new QStandardItem(node.name);
        name->setData(int(i), kNodeRole);
        name->setEditable(false);
        // Objects and arrays show no value; leaves show their JSON text.
        auto *value = new QStandardItem(node.children > 0 ? QString() : node.json);
        value->setEditable(false);
        QStandardItem *parent =
            node.parent < 0 ? fJsonModel->invisibleRootItem() : items[size_t(node.parent)];
        parent->appendRow({name, value});
        items.push_back(name);
    }
    // fJsonPaths is indexed like fJsonNodes; TTWJSONChange relies on that.
    fJsonPaths = json2xml::NodePaths(fJsonNodes);
    RecordPage->ui.TTWJSON->expandAll();
    Expanded = true;
    ListJSONNodes();
}

// Finds a node's model index by walking up to the root and counting, at each level, the earlier
// siblings. The count relies on children following their parent in the list. For example, with
// root 0, a 1 (parent 0), a.x 2 (parent 1) and b 3 (parent 0), node 3 counts node 1 and gets row
// 1. The root gets row 0, so the index is row 1 under row 0.
QModelIndex TfMain::JsonNodeIndex(int node) const
{
    if (node < 0 || node >= fJsonNodes.size())
        return {};
    // The way down from the root: each node's row among its parent's.
    std::vector<int> rows;
    for (int at = node; at >= 0; at = fJsonNodes.at(at).parent) {
        const int parent = fJsonNodes.at(at).parent;
        int row = 0;
        // A top-level node always gets row 0, so only the first top-level node is reached.
        if (parent >= 0)
            for (int sibling = parent + 1; sibling < at; ++sibling)
                row += fJsonNodes.at(sibling).parent == parent ? 1 : 0;
        rows.push_back(row);
    }
    QModelIndex index;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        index = fJsonModel->index(*it, 0, index);
    return index;
}

void TfMain::TTWJSONChange(const QModelIndex &index)
{
    // The node index is read from column 0, since the current index may be in the value column. An
    // invalid index yields 0 here and is then rejected by the validity test.
    const int node = index.siblingAtColumn(0).data(kNodeRole).toInt();
    if (!index.isValid() || node < 0 || node >= fJsonPaths.size())
        return;
    RecordPage->ui.NodeLabel->setText(fJsonPaths.at(node));
    const JsonPathReader::Node &selected = fJsonNodes.at(node);
    // An object or an array has no one-line value to show or to find.
    SetStatusPanel(3, selected.children > 0 ? QString() : selected.json);
    if (selected.children == 0)
        FindDLG->SetFindText(selected.json);
}

// Selecting the text lets a new search term simply replace the last one.
void TfMain::aFindExecute()
{
    FindDLG->show();
    FindDLG->raise();
    FindDLG->activateWindow();
    FindDLG->ui.eFind->setFocus();
    FindDLG->ui.eFind->selectAll();
}

// The entries come in the order NodeList gives them, which the cbJsonNodes handler maps to node
// indexes by adding one.
void TfMain::ListJSONNodes()
{
    QComboBox *box = RecordPage->ui.cbJsonNodes;
    box->clear();
    box->addItems(json2xml::NodeList(fJsonNodes));
}

// Blank text is cleared from the memo. Otherwise the memo is reparsed and the buttons are enabled,
// even when the parse failed.
void TfMain::TabJSONShow()
{
    Ui::TRecordPage &record = RecordPage->ui;
    const QString text = rtl::Trim(record.MemoJSON->toPlainText());
    if (text.isEmpty()) {
        record.MemoJSON->clear();
        return;
    }
    LoadJSON();
    EnableJsonButtons(true);
}

// QSaveFile writes to a temporary file that replaces the target only on commit. A failed open,
// short write or commit reports errorString and leaves any existing file as it was.
void TfMain::BSaveJSONClick()
{
    const QString name = QFileDialog::getSaveFileName(this, QString(), QString(), kJsonFilter);
    if (name.isEmpty())
        return;
    QSaveFile file(name);
    const QByteArray bytes = RecordPage->ui.MemoJSON->toPlainText().toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        ShowMessage(u"%1: %2"_s.arg(name, file.errorString()));
}

// Collapsing keeps the top item open, so its direct children stay visible.
void TfMain::BExpandClick()
{
    QTreeView *tree = RecordPage->ui.TTWJSON;
    if (Expanded) {
        tree->collapseAll();
        tree->expand(fJsonModel->index(0, 0));
        Expanded = false;
    } else {
        tree->expandAll();
        Expanded = true;
    }
}

// Converts the nodes of the last successful parse, not the memo's current text, and replaces the
// memo with the XML lines.
void TfMain::BXMLClick()
{
    RecordPage->ui.MemoJSON->setPlainText(json2xml::JsonTreeToXml(fJsonNodes).join(u'\n'));
}

// Reparses the memo and copies the node list to the clipboard with CRLF line ends. The list is
// shown in the memo only until the guard puts the original JSON back on return.
void TfMain::BJsonCopyClick()
{
    QPlainTextEdit *memo = RecordPage->ui.MemoJSON;
    const QString json = memo->toPlainText();
    if (rtl::Trim(json).isEmpty())
        return;
    // The memo gets its JSON back whatever happens on the way.
    const auto restore = qScopeGuard([memo, json] { memo->setPlainText(json); });
    LoadJSON();
    const QStringList list = json2xml::NodeList(fJsonNodes);
    memo->setPlainText(list.join(u'\n'));
    QApplication::clipboard()->setText(list.join(u"\r\n"_s));
    ShowMessage(u"ok : CTRL-V to paste"_s);
}

// Z3950 is cleared and switched to the OVRA profile before the blank check. Blank text therefore
// still leaves the results emptied, but returns without ShowGrid.
void TfMain::BJsonToMarcClick()
{
    Z3950->Clear();
    RecordPage->ui.cSite->setCurrentText(u"OVRA"_s);
    Z3950->LoadFromProfile(u"OVRA"_s);
    const QString text = rtl::Trim(RecordPage->ui.MemoJSON->toPlainText());
    if (text.isEmpty())
        return;
    // The JSON is passed through SRU->JSON rather than a file name, unlike LoadJsonFromFile.
    SRU->JSON = text;
    try {
        SRU->SearchJSON(Z3950->SRUURL, true, nullptr);
    } catch (const std::exception &e) {
        ShowMessage(QString::fromUtf8(e.what()));
    }
    // The grid is refreshed even when SearchJSON threw.
    ShowGrid();
}

// Opens JSON_ILS_schemas.json from the program folder on the JSON tab. When the file is missing,
// only a message is shown. When the file exists, the tab is shown even if parsing it failed.
void TfMain::Zonesindex1Click()
{
    const QString name = QDir(program::Folder()).filePath(u"JSON_ILS_schemas.json"_s);
    if (!QFile::exists(name)) {
        ShowMessage(u"Missing "_s + name);
        return;
    }
    if (LoadJsonFromFile(name))
        ShowGrid();
    ui.PControl->setCurrentWidget(RecordPage);
    RecordPage->ui.PRecord->setCurrentWidget(RecordPage->ui.TabJSON);
}
