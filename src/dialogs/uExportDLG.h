#pragma once

// The export dialog: the entries of the main search's result list (or only
// the current one) written to files: ISO 2709 in UTF-8 or ANSI, also split
// into numbered files; MARCXML; HTML or text made from the MARCXML by an XSLT
// style sheet; PDF or RTF made by Apache FOP from the MARCXML and an XSL-FO
// style sheet, optionally grouped under the levels of a table of contents.
// Shown modally by the main window's "Exporter..."; in an unattended run it
// exports at once, shows nothing and waits on nothing.

#include <QDialog>

#include <functional>

#include "gui/TestAccess.h"
#include "ui_uExportDLG.h"

class IMainWindow;
class IXMLCursor;
class QFile;
class QIODevice;
class QDir;
class TRecord;
class TMarcToXml;

// The export switches of an unattended command line.
struct TAutoExport
{
    QString styleSheet;
    QString tocFile;
    QString customNodesFile;
    QString indexDefinitionFile;
    // "XML", "PDF" or "RTF", as typed.
    QString format;
};

class TfExportDLG : public QDialog
{
    Q_OBJECT

public:
    // The families of RFormat and the outputs of rSaveFormat, by index.
    enum Format { HtmlXml = 0, Iso2709Utf8 = 1, Iso2709Ansi = 2 };
    enum SaveFormat { Xml = 0, SourceHtml = 1, SourceTxt = 2, SourceXml = 3, Pdf = 4, Rtf = 5 };

    explicit TfExportDLG(IMainWindow &mainWindow, QWidget *parent = nullptr);
    ~TfExportDLG() override;

    // The last FOP command, shell-quoted; the PDF or RTF file it makes; the
    // FOP program; its arguments, shell-quoted.
    QString cmdLine;
    // The save format (Pdf or Rtf) cmdLine was built for.
    int m_cmdFormat = -1;
    QString fName;
    QString fFileName;
    QString fParams;
    bool MarcHeader = false;

    int FormatIndex() const;
    void SetFormatIndex(int index);
    int SaveFormatIndex() const;
    void SetSaveFormatIndex(int index);

    // The export; true when every record was written where it was asked to
    // go (for PDF and RTF: FOP made its file).
    bool bExportClick();
    // The unattended run: the command line's files fill the dialog, the
    // export runs at once with nothing shown; its result.
    bool RunUnattended(const TAutoExport &autoExport);

    // The file of the last export (the XML, HTML, text, PDF or RTF file, or
    // the ISO 2709 file); the split files of the last split export.
    QString OutputFile() const { return m_outputFile; }
    QStringList SplitFiles() const { return m_splitFiles; }

    // The shipped style sheet of a save format (HTML list, XSL-FO
    // bibliography), empty for the formats that need none or when it is
    // missing.
    QString ShippedStyleSheet(int saveFormat) const;
    // The name the save dialog proposes: in the user's documents folder,
    // with the extension of the file the export makes.
    QString ProposedFileName(int format, int saveFormat) const;

    // File dialogs, replaceable by tests: a name, or empty when cancelled.
    std::function<QString(const QString &folder, const QString &filter)> AskSaveFileName;
    std::function<QString(const QString &folder, const QString &filter)> AskOpenFileName;
    // "Source (XML)": the document shown in the MARC display window, modally.
    std::function<void(const QString &xml)> ShowXmlSource;

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend struct TestAccess;
    Ui::TfExportDLG ui;
    struct TocRow;
    struct ExportRun;

    void FormShow();
    void TntButton1Click();
    void eStyleSheetChange();
    void bTockClick();
    void loadLines(QPlainTextEdit *memo, const QString &filter);
    void saveLines(QPlainTextEdit *memo, const QString &filter);
    void cUSEFOPClick();
    void rSaveFormatClick();
    void W7ToolButton1Click();

    // Split ISO 2709 files of eNbRec records each.
    bool WriteIsoSplitFiles();
    bool NewSplitFile(QFile &file, int number);
    // One entry's MARC text as an ISO 2709 record, as the chosen family
    // writes it; false, with the reason shown, when the writer refuses it.
    bool isoRecord(const TRecord &entry, const QString &marc, QByteArray &bytes);
    // One entry's MARC text prepared for the export (conversions, location
    // names).
    // Records as MARCXML, as the main search writes them.
    TMarcToXml marcToXml();
    QString exportText(const TRecord &entry, int saveFormat);

    QList<TRecord *> entriesToExport() const;
    bool ownRecordFile(const QString &fileName) const;
    // The unattended run's output in folder: base + ".xml", or with "_2",
    // "_3"... when an earlier run's output of that name is there (said).
    static QString freeListName(const QDir &folder, const QString &base);
    // marcXml: the document is MARCXML itself, not the input of a style
    // sheet.
    QString documentHeader(const QString &sheet, bool forStyleSheet, bool marcXml) const;
    void writeCustomNodes(IXMLCursor &root);
    QByteArray customNodesText() const;
    void writeRecords(QIODevice &device, const QList<TRecord *> &entries, int saveFormat,
                      bool &stopped);
    bool CreateXMLFromToc(IXMLCursor &document);
    void AddRecords(IXMLCursor &level, const TocRow &row, int &RecN);

    bool exportIso(const QString &fileName, const QList<TRecord *> &entries);
    bool exportXml(const QString &fileName, const QList<TRecord *> &entries, int saveFormat);
    bool transform(const QString &xmlPath, const QString &chosen, int saveFormat);
    bool exportWithFop(const QString &xmlPath, int saveFormat);

    // The FOP command for the XML file; empty (with the reason shown) when
    // FOP is missing.
    QString BuildFopCommand(const QString &xmlPath, int saveFormat);
    // Runs the last command: with the message window when asked, else
    // hidden. The earlier output is deleted first; true only when FOP ended
    // with status 0 and made the file.
    bool RunFopCommand(bool withMessages);
    // The command in the XML pane and on the clipboard, and the message
    // that says so.
    void reportFopFailure();
    void openResult(const QString &fileName);
    void progress(int value);

    IMainWindow &fMainWindow;
    bool m_unattended = false;
    QString m_autoStyleSheet;
    QStringList m_fopArguments;
    QString m_outputFile;
    QStringList m_splitFiles;
    int m_lost = 0;
    // Records written as ANSI that held characters Windows-1252 lacks.
    int m_notInAnsi = 0;
};
