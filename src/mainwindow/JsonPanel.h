#pragma once

// The JSON page of the record panel: a JSON file or record shown as text and
// as a tree of its members, its paths listed, and its conversions to XML and
// to MARC.

#include "mainwindow/WindowHooks.h"

#include <QObject>

#include <memory>

class JsonIndex;
class JsonPathReader;
class QAction;
class QModelIndex;
class QPlainTextEdit;
class TfFindDLG;
class TJsonTreeModel;
class TRecordPage;
class TSRU;
class TZ3950;

class TJsonPanel : public QObject
{
public:
    // The panel lives on the record page; dialogParent parents its dialogs
    // and takes the find action (find, "Chercher", Ctrl+F7); zonesIndex is
    // "Zones index OVRA". The results go into z3950 through sru.
    TJsonPanel(TRecordPage &record, TZ3950 &z3950, TSRU &sru, QWidget &dialogParent, QAction &find,
               QAction &zonesIndex, TWindowHooks window);
    // The tree's model lets go of the document before the document goes.
    ~TJsonPanel() override;

    // A JSON file into the JSON page and into the results; without a name,
    // one asked for. False when nothing was read (the reason was shown).
    bool LoadJsonFromFile(const QString &FName = QString());
    // The JSON page's text: the memo's, or the whole text when the memo
    // shows the first part of a long text (a file, a delivery answer).
    QString JsonText() const;
    // A delivery answer that is not JSON in the memo (its first part when it
    // is long), and no tree: none of an earlier answer stays beside it.
    void ShowText(const QString &text);
    // A delivery answer in the memo, indented, and its parsed document as
    // the tree.
    void ShowDocument(const QString &text, const JsonPathReader &json);
    // The memo shows a record's JSON (or none): no answer's whole text is
    // kept for it.
    void ForgetWholeText() { fJsonWholeText.clear(); }
    // The JSON page's text parsed and shown as the tree; a text that is
    // not JSON leaves the tree and says why in the path label.
    void MemoJSONExit();
    // No tree: an answer that is not JSON leaves none of an earlier one.
    void ClearJsonTree();
    void LoadJSON();
    // The node list: every node's path, with its value when it is one.
    void ListJSONNodes();
    void TabJSONShow();
    void BSaveJSONClick();
    void BExpandClick();
    // "JSON->XML": the page's text becomes the tree as XML.
    void BXMLClick();
    // The node list to the clipboard; the page keeps its JSON.
    void BJsonCopyClick();
    // The page's JSON converted into result entries, the tree rebuilt.
    void BJsonToMarcClick();
    // "Zones index OVRA": the program's JSON schema file on the JSON page.
    void Zonesindex1Click();
    // "Chercher" (Ctrl+F7): the find window of the JSON page's text.
    void aFindExecute();
    // The JSON tree is expanded whole.
    bool Expanded = false;
    // The find window of the JSON page's text; a selected node's value is
    // its text to find.
    TfFindDLG *FindDLG = nullptr;

private:
    void EnableJsonButtons(bool on);
    void ShowJsonTree(const JsonPathReader &json);
    // The tree's index of a value of the document (its number in fJson), its
    // parents' rows made on the way.
    QModelIndex JsonNodeIndex(int node) const;
    // Expands the tree from its root, level by level, as far as the rows
    // made stay within a number a tree view lays out at once.
    void ExpandJsonTree();
    void TTWJSONChange(const QModelIndex &index);
    // A value's path in the path label and its text in the status bar.
    void ShowJsonNode(int node);
    // The page's JSON memo.
    QPlainTextEdit *Memo() const;

    TRecordPage &m_record;
    TZ3950 &m_z3950;
    TSRU &m_sru;
    QWidget &m_dialogParent;
    QAction &m_find;
    TWindowHooks m_window;
    // The tree, its rows made as it is expanded, over the parsed document
    // (null when there is none).
    TJsonTreeModel *fJsonModel = nullptr;
    std::shared_ptr<const JsonIndex> fJson;
    // The whole text of a delivery answer whose first part the memo shows
    // (empty otherwise): what the page saves and converts.
    QString fJsonWholeText;
};
