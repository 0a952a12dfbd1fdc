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

#include "gui/TestAccess.h"
#include "ui_uImportDlg.h"

class IMainWindow;
class QFile;
class TZ3950;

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
    void bImportClick(QObject *Sender);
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
    static QString EditorText(TZ3950 &Z, const QByteArray &bytes, Format format, bool iso5426,
                              int limit, int &count);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend struct TestAccess;
    Ui::TfImportDLG ui;
    // What one file's reading gave.
    enum class Outcome { Nothing, Read, Failed };
    Outcome importFile(QObject *Sender, const QString &fileName, int limit);
    Outcome importIso2709(QFile &file, int limit);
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
