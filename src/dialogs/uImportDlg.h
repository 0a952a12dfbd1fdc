#pragma once

// The import dialog: a record file (ISO 2709 in UTF-8, MARC-8 or ANSI,
// MARCXML or an OAI-PMH or SRU answer, JSON) or several XML files read into
// the main search's result list, which is then handed over as at the end of
// a search; or a file's records shown as MARC text in the editor view.
// Created at start and reused: it keeps its choices between imports. The
// main window also drives it (the command line's file, the clipboard paste,
// the XML source pane's "List") by presetting its controls.

#include <QDialog>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <vector>

#include "gui/TestAccess.h"
#include "ui_uImportDlg.h"

class IMainWindow;
class QFile;
class QTimer;
class TResultImport;

class TfImportDLG : public QDialog
{
    Q_OBJECT

public:
    // The formats of rCharset, in its order.
    enum Format { IsoUtf8, IsoMarc8, IsoAnsi, XmlUtf8, Json };

    explicit TfImportDLG(IMainWindow &main, QWidget *parent = nullptr);
    ~TfImportDLG() override;

    // The one file the next import reads (no list of several files).
    void SetFileName(const QString &fileName);
    // "Fusionner": the records read join those of the result list.
    void SetMerge(bool merge);
    // Shows a step in the status line at once.
    void ShowStatus(const QString &text);

    Format CurrentFormat() const;
    void SetFormat(Format format);
    // The site whose profile the next import reads, as when chosen in the
    // window's list (which is filled first).
    void ChooseSite(const QString &site);

    // The import command. With a sender (the button, or the main window with
    // a file name in eFileName) the file named there, or each XML file of
    // MManyFiles, is read. Without one (the XML source pane's "List") the
    // main window's XSL output is read in the XML format; when it is empty,
    // the records already in the result list are handed over. Without
    // "Fusionner", a file that gives no record leaves the results as they
    // were.
    // The import of an ISO 2709 file with progress goes on after it returns,
    // once the file is indexed (the window running meanwhile): Running and
    // AfterImport tell its end.
    void bImportClick(QObject *Sender);
    // An import is under way.
    bool Running() const { return m_running; }
    // Runs then once no import is under way: at once, or at the end of the
    // one under way, after all else it does.
    void AfterImport(std::function<void()> then);
    // Fired for each imported record: the bar follows the entries.
    void MyOnDisplay();
    // "Annuler": the running import stops after its current record.
    void BCancelClick();
    // "...": one file; "+": several XML files.
    void Button1Click();
    void Button2Click();
    void rCharsetClick();
    // The file-dialog filter for a format: one label and one pattern each.
    static QString FileFilter(Format format);

    // The file's records as MARC text, each "LDR " + leader, then its
    // lines: decoded as the import decodes them, up to limit (0: all).
    // count receives the number of records.
    static QString EditorText(TResultImport Z, const QByteArray &bytes, Format format, bool iso5426,
                              int limit, int &count);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend struct TestAccess;
    Ui::TfImportDLG ui;
    // What one file's reading gave; Indexing: it goes on once the file is
    // indexed.
    enum class Outcome { Nothing, Read, Failed, Indexing };
    // One import under way: its files, what they gave, and what the file
    // being read set aside.
    struct TRun;
    std::unique_ptr<TRun> m_run;
    std::vector<std::function<void()>> m_afterImport;
    QTimer *m_indexPoll = nullptr;
    // The files from the next one on, until one is being indexed.
    void importNext();
    // Counts a file's outcome; whether the next file is read.
    bool fileDone(Outcome outcome);
    // The end of the import: the hand-over, then what waited for it.
    void finishImport();
    Outcome importFile(QObject *Sender, const QString &fileName, int limit);
    // Without "Fusionner", the results set aside come back when the file
    // gave no record (Failed).
    Outcome keptBack(Outcome outcome);
    Outcome importIso2709(QFile &file, int limit);
    // The indexing's percentage shown; whether it has ended (or was stopped).
    bool showIndexing();
    // At each look at the indexing: once it has ended, the file is read and
    // the import goes on.
    void lookAtIndexing();
    // The indexed file's records read into the results.
    Outcome loadIndexed();
    void showEditor(QObject *Sender, const QString &fileName, int limit);
    // The profile of the chosen site loaded and the character set set.
    void loadProfile(const QString &host);
    void handOver(int limit);
    void endImport();
    void setBusy(bool busy);
    QString chosenSite() const;
    void fillSites();

    IMainWindow &m_main;
    QElapsedTimer m_started;
    bool m_running = false;
    bool m_cancelled = false;
};
