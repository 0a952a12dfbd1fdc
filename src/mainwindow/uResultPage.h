#pragma once

// The page "Liste" of the main window: the result tree and, beside it, the
// current entry as a field grid, its ISBD text and its cover.
// The main window asks the page for what it shows through the operations
// below, and hears of the cataloguer's clicks through its signals.

#include <QColor>
#include <QWidget>

#include "ui_uResultPage.h"

#include <optional>

class QAction;
class QFont;
class QImage;
class QMenu;
class TResultTreeModel;

class TResultPage : public QWidget
{
    Q_OBJECT

public:
    explicit TResultPage(QWidget *parent = nullptr);

    // The buttons that run the main window's commands.
    struct TActions
    {
        QAction *selectNotice = nullptr;
        QAction *goTo = nullptr;
        QAction *copyRecord = nullptr;
        QAction *createIndex = nullptr;
        QAction *print = nullptr;
        QAction *exportResults = nullptr;
        QAction *googleDatas = nullptr;
    };
    void SetActions(const TActions &actions);
    // The menus of the tree, of the field grid's button and of the book-data
    // button.
    void SetTreeMenu(QMenu *menu);
    void SetGridMenu(QMenu *menu);
    void SetGoogleMenu(QMenu *menu);
    QMenu *GridMenu() const;

    // --- the result tree ---
    TResultTreeView &Tree() const;
    TResultTreeModel *Model() const;
    QModelIndex CurrentNode() const;
    void SetCurrentNode(const QModelIndex &node);
    void ClearTree();
    void FocusTree();
    // Every group open, or every group closed.
    void ExpandTree(bool expand);

    // --- the current entry ---
    // The field grid.
    QTableWidget &Grid() const;
    // The grid filled from MARC text lines, with rowsAtLeast rows for
    // fields at least; a line that does not begin with a digit continues
    // the field above.
    void LoadGrid(const QStringList &S, qsizetype rowsAtLeast);
    // The same, every line making a row.
    void LoadTextGrid(const QStringList &S);
    // The grid's header row in the user's language.
    void ShowGridCaptions();
    // The grid's rows as field lines; none while it shows a cut record,
    // which it holds only the first part of.
    std::optional<QStringList> GridLines() const;
    // The lines that LoadGrid and then GridLines make of MARC text lines,
    // without a grid: continuation lines joined to their field, blank
    // indicators kept, a short 008 completed.
    static QStringList GridFieldLines(const QStringList &lines);
    // The colour of a grid row by its tag (and, for 880, the linked tag at
    // the 4th character of its data), drawn bold; none for the other rows.
    static std::optional<QColor> SGGetCellColor(const QString &tag, const QString &data);
    // The grid emptied, its header row left.
    void ClearGrid();
    // The received record's text.
    QString ReceivedText() const;
    void SetReceivedText(const QString &text);
    // The lines shown as ShowLines shows them, without the change signal.
    void ShowReceivedLines(const QStringList &lines);
    void AppendReceivedText(const QString &text);
    void ClearReceivedText();
    // The ISBD text: shown (length of the whole text, -1 when it is whole),
    // added to, or emptied.
    void ShowISBD(const QString &text, qsizetype wholeLength);
    void SetISBD(const QString &text);
    void AppendISBD(const QString &text);
    void ClearISBD();
    // The cover: its address (kept as its tooltip), its picture, hidden.
    QString CoverAddress() const;
    void SetCoverAddress(const QString &address);
    void ShowCover(const QImage &image);
    void HideCover();
    // "n/m", the site of the entry.
    void ShowCount(const QString &count);
    QString SiteShown() const;
    void ShowSite(const QString &site);
    // The font of the record's texts on the received text and the ISBD
    // text, or on the received text and the grid.
    void SetTextsFont(const QFont &font);
    void SetRecordFont(const QFont &font);

    // --- the page's switches and buttons ---
    bool FacetsChecked() const;
    // Without the toggled signal.
    void SetFacetsChecked(bool on);
    bool WordAsMarcTable() const;
    // The book-data switch, without its clicked signal.
    void SetGoogleChecked(bool on);
    void EnablePrior(bool on);
    void EnableNext(bool on);
    void EnableFacetsButton(bool on);
    void EnableGridMenu(bool on);
    // "Déployer" and "Doubles".
    void EnableResultButtons(bool on);

Q_SIGNALS:
    void navigateRequested(bool forward);
    void deployRequested();
    void facetsRequested();
    void facetsToggled(bool on);
    void wordRequested();
    void doublesRequested();
    void coverDoubleClicked();
    void googleCheckClicked(bool on);
    void receivedTextChanged();

private:
    Ui::TResultPage ui;
};
