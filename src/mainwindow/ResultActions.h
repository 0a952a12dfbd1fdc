#pragma once

// The commands on the result list as a whole, or on its current entry as a
// file: the basket of kept records, deleting an entry, saving and printing
// the current record, copying the identifiers, the index of the group
// headings, the Word export and the export dialog.

#include "mainwindow/WindowHooks.h"

#include <QObject>

#include <functional>

class IMainWindow;
class QAction;
class QFileDialog;
class QMenu;
class QToolBar;
class QWidget;
class TfExportDLG;
class TRecordCopy;
class TRecordPage;
class TResultPage;
class TZ3950;
struct TAutoExport;

class TResultActions : public QObject
{
public:
    // The window's actions the commands run from and follow.
    struct TActions
    {
        QAction *addToCaddy = nullptr;
        QAction *displayCaddy = nullptr;
        QAction *emptyCaddy = nullptr;
        QAction *deleteRecord = nullptr;
        QAction *copyRecord = nullptr;
        QAction *copy001 = nullptr;
        QAction *createIndex = nullptr;
        QAction *printRecord = nullptr;
        QAction *print = nullptr;
        QAction *exportResults = nullptr;
    };
    // What the commands change in the window's own state.
    struct THooks
    {
        // A text of the window's in the user's language.
        std::function<QString(const QString &id)> MainText;
        // Every entry whose site and 001 an earlier entry has leaves the
        // list; the tree is built again.
        std::function<void()> DeleteDoubles;
        // The tree's "Déployer" state: every group open, or none.
        std::function<void(bool)> SetTreeExpanded;
        // Fills the settings of the command line's unattended export; false
        // when the run is not unattended.
        std::function<bool(TAutoExport &)> AutoExport;
        // The unattended export has run, written or not: the window closes.
        std::function<void(bool written)> AutoExportDone;
        // The export dialog while it is open, null once it is closed.
        std::function<void(TfExportDLG *)> ExportDialogOpen;
    };

    // Z3950 holds the results, caddy the basket; the current record is the
    // record copy under the record page's leader. The basket's button joins
    // the tool bar; dialogParent parents the dialogs, and forDialogs is the
    // window as they see it.
    TResultActions(TZ3950 &z3950, TZ3950 &caddy, TResultPage &results, TRecordPage &record,
                   const TRecordCopy &recordCopy, IMainWindow &forDialogs, QWidget &dialogParent,
                   QToolBar &toolBar, const TActions &actions, TWindowHooks window, THooks hooks);

    // The basket menu: its first item tells how many records the basket
    // holds, as status panel 3 does.
    QMenu *mBInfo = nullptr;
    // The window's shared save dialog.
    QFileDialog *SaveD = nullptr;
    // "Ajouter au panier": the focused node's entry joins the basket, which
    // is a selection of entries: it holds the entry itself, not a copy, and
    // keeps it when the results go.
    void aAddToCaddyExecute();
    // A record of these lines under this leader, made an entry, joins the
    // basket alone.
    void AddToCaddy(const QStringList &lines, const QString &leader);
    // The basket's actions and count follow its content.
    void BasketChanged();
    // "Sélectionner le panier": the results become the basket's entries,
    // keyed under the current order; the basket stays as it is.
    void aDisplayCaddyExecute();
    // "Vider le panier".
    void aEmptyCaddyExecute();
    // "Supprimer les doubles": deletedoubles; the rebuilt tree is collapsed.
    void BDoubleClick();
    // "Supprimer la notice": the focused node's entry leaves the list.
    void aDeleteRecordExecute();
    // "Exporter cette notice": the current record's lines as one ISO 2709
    // record (UTF-8) in a file chosen by the cataloguer; written whole or not
    // at all, and a failure said.
    void aCopyRecordExecute();
    // "001 BibID -> clipboard": every entry's 001, one a line, in list order.
    void a001Execute();
    // The tree's group headings, sorted, each once, into a text file chosen
    // by the cataloguer, which is then opened.
    void aCreateIndexExecute();
    // "Imprimer la notice": the field grid in a print preview, fitted to the
    // page.
    void bPrintRecordClick();
    // "Imprimer": the report of the result list in a print preview.
    void aPrintExecute();
    // The Word button: the Word export of the result list.
    void bWordClick();
    // "Exporter...": the export dialog, modal; in an unattended run it
    // exports at once and the window closes.
    void ASave2709Execute();

private:
    // The basket's count in its menu and status panel 3, and the add
    // action's picture: an empty basket or a filled one.
    void ShowCaddyCount();

    TZ3950 &m_z3950;
    TZ3950 &m_caddy;
    TResultPage &m_results;
    TRecordPage &m_record;
    const TRecordCopy &m_recordCopy;
    IMainWindow &m_forDialogs;
    QWidget &m_dialogParent;
    TActions m_actions;
    TWindowHooks m_window;
    THooks m_hooks;
    QAction *fCaddyCount = nullptr; // mBInfo's first item
};
