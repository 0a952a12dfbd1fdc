/*
 * Exports the main window's results as ISO 2709 or as a MARCXML document. ISO output is UTF-8 or
 * Windows-1252, in one file or split into files of a set size. The MARCXML document can be shown,
 * turned into HTML or text by an XSL sheet, or handed to FOP for PDF or RTF. bExportClick is the
 * single entry point: it checks the options, asks for a file name and routes to
 * WriteIsoSplitFiles, exportIso or exportXml, the last of which calls transform or exportWithFop.
 * Records pass through exportText for MARC 21 conversion, harvest transformations and location
 * mapping. The FOP command of a run (cmdLine, m_fopArguments, fName, m_cmdFormat) is kept, so that
 * a later run of the same format can repeat it without writing the XML again. RunUnattended drives
 * the same path without opening results or FOP's window.
 */
#include "dialogs/uExportDLG.h"

#include "dialogs/IMainWindow.h"
#include "dialogs/uFopMsg.h"
#include "dialogs/uHeadings.h"
#include "dialogs/uMarcDisplay.h"
#include "gui/LanguageDispatcher.h"
#include "gui/ShellOpen.h"
#include "handover/KeyRoutines.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "record/MarcXmlWriter.h"
#include "record/UCustomNotice_codecs.h"
#include "record/XmlFormat.h"
#include "record/mirtXMLCursor.h"
#include "record/nubUtils.h"
#include "record/uVikNotice.h"
#include "search/MarcToXml.h"
#include "search/SearchSettings.h"
#include "search/uZ3950compo_recordlist.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// The key under which the language dispatcher holds this window's texts.
const QString kWindow = u"TfExportDLG"_s;
// The table of contents has at most this many levels; deeper lines join the
// deepest.
constexpr int kMaxLevels = 20;

// Qt file-dialog filters, one entry per ";;". A dialog starts with the first entry.
const QString kIsoFilter = u"File rec (*.rec);;File mrc (*.mrc);;File mrk (*.mrk);;"
                           "File iso (*.iso);;All files (*)"_s;
const QString kXmlFilter = u"File XML (*.xml)"_s;
const QString kPdfFilter = u"File PDF (*.pdf)"_s;
const QString kRtfFilter = u"File RTF (*.rtf)"_s;
const QString kHtmlFilter = u"File HTML (*.html);;File HTM (*.htm)"_s;
const QString kTxtFilter = u"File TXT (*.txt);;File FO (*.fo);;File ALL (*)"_s;
const QString kStyleSheetFilter = u"File XSL (*.xsl);;File XSLT (*.xslt);;All files (*)"_s;
const QString kTocFilter = u"File TXT (*.txt);;All files (*)"_s;
const QString kNodesFilter = u"File txt (*.txt);;All Files (*)"_s;
const QString kDefFilter = u"File DEF (*.def);;All files (*)"_s;

// The style sheets shipped in the configuration folder's "XSL" folder: a
// list in HTML, a bibliography in XSL-FO.
const QString kShippedHtmlSheet = u"XSL/list_html.xsl"_s;
const QString kShippedFoSheet = u"XSL/bibliography_fo.xsl"_s;

// Written into xsi:schemaLocation as a namespace followed by its schema, for documentHeader's full
// header.
const QString kSchemaInstance = u"http://www.w3.org/2001/XMLSchema-instance"_s;
const QString kSchemaLocation =
    u"http://www.loc.gov/MARC21/slim http://www.loc.gov/standards/marcxml/schema/MARC21slim.xsd"_s;

// This window's text for an id, in the user's language.
QString text(const QString &id)
{
    return TLanguageDispatcher::Instance().Text(kWindow, id);
}

// Texts filed under the main window, for messages the two windows share.
QString mainText(const QString &id)
{
    return TLanguageDispatcher::Instance().Text(u"TfMain"_s, id);
}

// A name an element may have: the cataloguer types the custom nodes.
bool isElementName(const QString &name)
{
    // The name must start with a letter or underscore, followed by letters, digits, "_", "-" or
    // ".". A colon is not allowed, so prefixed names are refused. "note-1" passes; "1note" and "my
    // note" do not.
    if (name.isEmpty() || !(name.at(0).isLetter() || name.at(0) == u'_'))
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.';
    });
}

// Qt's shell-quoted form of a command, for the XML pane and the clipboard:
// pasted into a terminal it runs the same program with the same arguments.
QString shellQuoted(const QString &argument)
{
    // Arguments made only of ASCII letters, digits and these marks pass bare. Any other argument
    // gets single quotes, and each quote inside becomes '\'' so that the shell closes, escapes and
    // reopens the quoting. "it's" gives 'it'\''s', and an empty argument gives ''.
    static const QString plain = u"-_./=:,+@%"_s;
    if (!argument.isEmpty() && std::all_of(argument.cbegin(), argument.cend(), [](QChar c) {
            return (c.unicode() < 128 && c.isLetterOrNumber()) || plain.contains(c);
        }))
        return argument;
    QString quoted = argument;
    quoted.replace(u'\'', u"'\\''"_s);
    return u'\'' + quoted + u'\'';
}

QString withExtension(const QString &fileName, const QString &extension)
{
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    // Only the last dot counts, and a dot in first place is not taken as an extension.
    // "a/list.v2.xml" with ".pdf" gives "a/list.v2.pdf"; ".hidden" gives ".hidden.pdf".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    return QDir(info.path()).filePath(stem + extension);
}

bool writeWhole(const QString &fileName, const QByteArray &bytes, QString *why)
{
    plainfile::SaveFile file(fileName);
    // A short write counts as a failure, and the file is in place only after commit. why gets the
    // reason from whichever step failed.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *why = file.errorString();
    return false;
}

// The page is written in UTF-8; a page that does not say so is read by
// browsers in the locale's code page.
QString withCharsetDeclared(const QString &html)
{
    // Any meta tag that names a charset counts as a declaration, whatever charset it names.
    static const QRegularExpression declared(u"<meta[^>]*charset"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    if (html.contains(declared))
        return html;
    const QString meta = u"<meta charset=\"UTF-8\">"_s;
    // Matches "<head>" or "<head ...>" but not "<header>". The meta tag goes right after the head
    // tag, or in front of the whole page when there is no head.
    static const QRegularExpression head(u"<head(\\s[^>]*)?>"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = head.match(html);
    QString page = html;
    if (match.hasMatch())
        return page.insert(match.capturedEnd(), meta);
    return meta + page;
}

QStringList readLines(const QString &fileName)
{
    // An unreadable file gives an empty list. The text is read as UTF-8.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return rtl::SplitListText(QString::fromUtf8(file.readAll()));
}

// The event loop runs now and then during a long export, so that the window
// repaints and "Annuler" can be clicked.
class EventPump
{
public:
    EventPump() { m_clock.start(); }
    void pump()
    {
        // Events are processed at most once per 20 ms, however often pump is called, so a fast
        // loop is not slowed by them.
        if (m_clock.elapsed() < 20)
            return;
        QCoreApplication::processEvents();
        m_clock.restart();
    }

private:
    QElapsedTimer m_clock;
};

} // namespace

// A row of the table of contents.
struct TfExportDLG::TocRow
{
    // The 1-based line number in the table-of-contents file; blank lines still count.
    int id = 0;
    QString code;
    QString label;
    // From 1 to kMaxLevels. It is one more than the number of leading tabs, or, with cCdu, one
    // more than the level of the longest earlier code that prefixes this one.
    int level = 1;
    // Positions in the result list of the records filed under the row.
    QList<int> records;
};

TfExportDLG::TfExportDLG(IMainWindow &mainWindow, QWidget *parent)
    : QDialog(parent)
    , fMainWindow(mainWindow)
{
    ui.setupUi(this);
    // PowerShell does not exist here.
    ui.cPowershell->hide();
    // The bar shows only while an export runs.
    ui.PBar->hide();
    // Enabled only once a FOP command exists for the current save format.
    ui.cSameCommand->setEnabled(false);

    // File choices and the XML display go through these function members, and the rest of the
    // class calls only them. The first argument is a folder or a proposed path.
    AskSaveFileName = [this](const QString &folder, const QString &filter) {
        return QFileDialog::getSaveFileName(this, QString(), folder, filter);
    };
    AskOpenFileName = [this](const QString &folder, const QString &filter) {
        return QFileDialog::getOpenFileName(this, QString(), folder, filter);
    };
    ShowXmlSource = [this](const QString &xml) {
        TFMarcDisplay display(this);
        display.SetText(xml);
        display.exec();
    };

    connect(ui.BExport, &QPushButton::clicked, this, [this] { bExportClick(); });
    connect(ui.BLaunch, &QPushButton::clicked, this, [this] {
        TfHeadings headingsList(fMainWindow, this);
        headingsList.exec();
    });
    connect(ui.BClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ui.W7ToolButton1, &QPushButton::clicked, this, &TfExportDLG::W7ToolButton1Click);
    connect(ui.TntButton1, &QPushButton::clicked, this, &TfExportDLG::TntButton1Click);
    connect(ui.eStyleSheet, &QLineEdit::textChanged, this, &TfExportDLG::eStyleSheetChange);
    connect(ui.bTock, &QPushButton::clicked, this, &TfExportDLG::bTockClick);
    // Custom nodes and index definitions load from and save to UTF-8 files. Loaded index
    // definitions also become the program's IndexFields at once.
    connect(ui.BXMLOpen, &QPushButton::clicked, this,
            [this] { loadLines(ui.MCustomNodes, kNodesFilter); });
    connect(ui.AdvToolBarButton1, &QPushButton::clicked, this,
            [this] { saveLines(ui.MCustomNodes, kNodesFilter); });
    connect(ui.AdvToolBarButton2, &QPushButton::clicked, this, [this] {
        loadLines(ui.MIndexFields, kDefFilter);
        fMainWindow.Settings().IndexFields = rtl::SplitListText(ui.MIndexFields->toPlainText());
    });
    connect(ui.AdvToolBarButton3, &QPushButton::clicked, this,
            [this] { saveLines(ui.MIndexFields, kDefFilter); });
    connect(ui.cUSEFOP, &QCheckBox::clicked, this, &TfExportDLG::cUSEFOPClick);
    // MarcHeader follows the box. bExportClick sets it again from the box, and turns it off for
    // PDF, before each export.
    connect(ui.cMarcHeader, &QCheckBox::toggled, this, [this](bool on) { MarcHeader = on; });
    for (QRadioButton *b :
         {ui.rSaveXml, ui.rSaveHtml, ui.rSaveTxt, ui.rSaveSourceXml, ui.rSavePdf, ui.rSaveRtf})
        connect(b, &QRadioButton::clicked, this, &TfExportDLG::rSaveFormatClick);
    TLanguageDispatcher::Instance().Register(this, kWindow);
    // The initial radio buttons give the FOP boxes and the style sheet their first state.
    rSaveFormatClick();
}

TfExportDLG::~TfExportDLG() = default;

int TfExportDLG::FormatIndex() const
{
    // UTF-8 wins over Windows-1252; when neither is checked the result is HtmlXml.
    return ui.RFormatUtf8->isChecked()   ? Iso2709Utf8
           : ui.RFormatAnsi->isChecked() ? Iso2709Ansi
                                         : HtmlXml;
}

void TfExportDLG::SetFormatIndex(int index)
{
    (index == Iso2709Utf8   ? ui.RFormatUtf8
     : index == Iso2709Ansi ? ui.RFormatAnsi
                            : ui.RFormatXml)
        ->setChecked(true);
}

int TfExportDLG::SaveFormatIndex() const
{
    // The position of the checked button is the save-format value that the rest of the class
    // compares against, so this order must match those values. With no button checked the result
    // is Xml.
    const QRadioButton *buttons[] = {ui.rSaveXml,       ui.rSaveHtml, ui.rSaveTxt,
                                     ui.rSaveSourceXml, ui.rSavePdf,  ui.rSaveRtf};
    for (int i = 0; i < 6; ++i)
        if (buttons[i]->isChecked())
            return i;
    return Xml;
}

void TfExportDLG::SetSaveFormatIndex(int index)
{
    QRadioButton *buttons[] = {ui.rSaveXml,       ui.rSaveHtml, ui.rSaveTxt,
                               ui.rSaveSourceXml, ui.rSavePdf,  ui.rSaveRtf};
    // Out-of-range values are clamped: -1 checks the XML button and 9 the RTF one. setChecked does
    // not emit clicked, so the dependent boxes are updated by hand.
    buttons[qBound(0, index, 5)]->setChecked(true);
    rSaveFormatClick();
}

// ---------------------------------------------------------------------------
// The window's handlers

void TfExportDLG::showEvent(QShowEvent *event)
{
    // FormShow runs on every show, so the format choice and the open tab go back to their defaults
    // each time.
    QDialog::showEvent(event);
    FormShow();
}

void TfExportDLG::FormShow()
{
    const TProgramSettings &settings = fMainWindow.Settings();
    const QString &sortZone = fMainWindow.ListSettings().SortZone;
    SetFormatIndex(HtmlXml);
    ui.MIndexFields->setPlainText(settings.IndexFields.join(u'\n'));
    ui.cPowershell->setChecked(settings.FopThroughPowershell);
    // The sort zone is split at its first "$": "995$a" fills the zone with "995" and the subfield
    // with "a". Without "$" the whole text is the zone.
    const qsizetype dollar = sortZone.indexOf(u'$');
    ui.eMarcZone->setText(dollar >= 0 ? sortZone.left(dollar) : sortZone);
    ui.eSubfieldCode->setText(dollar >= 0 ? sortZone.mid(dollar + 1) : QString());
    // Transformations start checked when the results came from OAI.
    ui.CApplyTransformations->setChecked(fMainWindow.FromOAI());
    ui.PageControl1->setCurrentWidget(ui.TabOptions);
}

bool TfExportDLG::RunUnattended(const TAutoExport &autoExport)
{
    // m_unattended stops openResult from opening the output and keeps FOP's window hidden.
    m_unattended = true;
    FormShow();
    m_autoStyleSheet = autoExport.styleSheet;
    ui.eStyleSheet->setText(autoExport.styleSheet);
    ui.eToc->setText(autoExport.tocFile);
    if (!autoExport.customNodesFile.isEmpty())
        ui.MCustomNodes->setPlainText(readLines(autoExport.customNodesFile).join(u'\n'));
    if (!autoExport.indexDefinitionFile.isEmpty())
        ui.MIndexFields->setPlainText(readLines(autoExport.indexDefinitionFile).join(u'\n'));
    // Nothing waits on a window: FOP's messages go to the message sink.
    ui.cFopMessages->setChecked(false);
    int saveFormat = Pdf;
    // Case, accents and surrounding blanks do not matter. Any format other than XML or RTF gives
    // PDF.
    const QString format = FoldAccents(rtl::Trim(autoExport.format));
    // "XML" asks for the style sheet's output.
    if (format == u"XML"_s)
        saveFormat = SourceHtml;
    else if (format == u"RTF"_s)
        saveFormat = Rtf;
    // SetSaveFormatIndex runs rSaveFormatClick, which can put the shipped sheet into the box. The
    // sheet is therefore read back only after this call.
    SetSaveFormatIndex(saveFormat);
    // Without a sheet on the command line the shipped one of the format
    // serves, and its folder receives the output.
    if (m_autoStyleSheet.isEmpty())
        m_autoStyleSheet = rtl::Trim(ui.eStyleSheet->text());
    return bExportClick();
}

void TfExportDLG::TntButton1Click()
{
    const QString folder = fMainWindow.Settings().CfgFilePath + u"XSL"_s;
    const QString name = AskOpenFileName(folder, kStyleSheetFilter);
    if (!name.isEmpty())
        ui.eStyleSheet->setText(name);
}

void TfExportDLG::eStyleSheetChange()
{
    // Definitions are read only while the index memo is empty, so fields already typed or loaded
    // are not replaced. This runs on every change to the sheet box, including those
    // rSaveFormatClick makes.
    if (!ui.MIndexFields->toPlainText().isEmpty())
        return;
    const QString sheet = rtl::Trim(ui.eStyleSheet->text());
    if (sheet.isEmpty())
        return;
    // The definition file is looked for beside the sheet, as indexfields.def. Its lines fill both
    // the memo and the program's IndexFields.
    const QString definitions = QFileInfo(sheet).dir().filePath(u"indexfields.def"_s);
    if (!QFileInfo::exists(definitions))
        return;
    const QStringList lines = readLines(definitions);
    ui.MIndexFields->setPlainText(lines.join(u'\n'));
    fMainWindow.Settings().IndexFields = lines;
}

void TfExportDLG::bTockClick()
{
    const QString folder = fMainWindow.Settings().CfgFilePath + u"XSL"_s;
    const QString name = AskOpenFileName(folder, kTocFilter);
    if (!name.isEmpty())
        ui.eToc->setText(name);
}

void TfExportDLG::loadLines(QPlainTextEdit *memo, const QString &filter)
{
    const QString name = AskOpenFileName(QString(), filter);
    if (name.isEmpty())
        return;
    QFile file(name);
    // An unreadable file leaves the memo unchanged and reports the name and the reason.
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessage(u"%1: %2"_s.arg(name, file.errorString()));
        return;
    }
    memo->setPlainText(rtl::SplitListText(QString::fromUtf8(file.readAll())).join(u'\n'));
}

void TfExportDLG::saveLines(QPlainTextEdit *memo, const QString &filter)
{
    const QString name = AskSaveFileName(QString(), filter);
    if (name.isEmpty())
        return;
    QString why;
    // The memo's lines are written as UTF-8, either whole or not at all.
    const QStringList lines = memo->toPlainText().split(u'\n');
    if (!writeWhole(name, rtl::ListText(lines).toUtf8(), &why))
        ShowMessage(u"%1: %2"_s.arg(name, why));
}

void TfExportDLG::cUSEFOPClick()
{
    // The boxes that work only with FOP are unchecked along with it.
    if (!ui.cUSEFOP->isChecked()) {
        ui.cSameCommand->setChecked(false);
        ui.cFopMessages->setChecked(false);
    }
}

void TfExportDLG::rSaveFormatClick()
{
    const int saveFormat = SaveFormatIndex();
    // Only PDF and RTF go through FOP, so only they can show FOP's messages.
    const bool fop = saveFormat == Pdf || saveFormat == Rtf;
    ui.cFopMessages->setEnabled(fop);
    // The command built before makes the format it was built for: the box
    // is for that format only.
    const bool same = fop && !cmdLine.isEmpty() && saveFormat == m_cmdFormat;
    ui.cSameCommand->setEnabled(same);
    if (!same)
        ui.cSameCommand->setChecked(false);
    // A sheet the cataloguer chose stays; an empty box or a shipped sheet
    // follows the format, so that a first export needs no file of one's own.
    const QString sheet = rtl::Trim(ui.eStyleSheet->text());
    // Both shipped sheets are compared, so switching from HTML to PDF swaps one shipped sheet for
    // the other. For a format with no shipped sheet the box is emptied.
    const QString html = ShippedStyleSheet(SourceHtml);
    const QString fo = ShippedStyleSheet(Pdf);
    if (sheet.isEmpty() || sheet == html || sheet == fo)
        ui.eStyleSheet->setText(ShippedStyleSheet(saveFormat));
}

QString TfExportDLG::ShippedStyleSheet(int saveFormat) const
{
    const QString &folder = fMainWindow.Settings().CfgFilePath;
    // Empty when the configuration folder is unset, when the format has no shipped sheet (Xml,
    // SourceXml, SourceTxt), or when the file is missing.
    if (folder.isEmpty())
        return {};
    const QString name = saveFormat == SourceHtml                 ? kShippedHtmlSheet
                         : saveFormat == Pdf || saveFormat == Rtf ? kShippedFoSheet
                                                                  : QString();
    if (name.isEmpty())
        return {};
    const QString path = QDir(folder).filePath(name);
    return QFileInfo::exists(path) ? path : QString();
}

QString TfExportDLG::ProposedFileName(int format, int saveFormat) const
{
    // Any ISO export proposes .mrc; otherwise the save format picks the extension. PDF, for
    // example, gives "export.pdf" in the documents folder.
    const QString extension = format != HtmlXml          ? u".mrc"_s
                              : saveFormat == Pdf        ? u".pdf"_s
                              : saveFormat == Rtf        ? u".rtf"_s
                              : saveFormat == SourceHtml ? u".html"_s
                              : saveFormat == SourceTxt  ? u".txt"_s
                                                         : u".xml"_s;
    return QDir(GetMyDocumentsFolder()).filePath(u"export"_s + extension);
}

void TfExportDLG::W7ToolButton1Click()
{
    // The export loops read this stop flag after each record, so a running export ends at its next
    // record.
    fMainWindow.StopImport() = true;
    close();
}

void TfExportDLG::progress(int value)
{
    ui.PBar->setValue(value);
}

// ---------------------------------------------------------------------------
// The records

QList<TRecord *> TfExportDLG::entriesToExport() const
{
    const TRecordList &results = fMainWindow.Results();
    QList<TRecord *> entries;
    const int count = results.Count();
    if (ui.cActive->isChecked()) {
        // ActiveResult is 1-based. A value of 0, or one past the end of the list, falls back to
        // every result.
        const int active = fMainWindow.ActiveResult() - 1;
        if (TRecord *current = active >= 0 && active < count ? results.Objects(active) : nullptr)
            return {current};
    }
    entries.reserve(count);
    // Hidden entries are exported too: the filter only narrows the display.
    for (int i = 0; i < count; ++i)
        entries.append(results.Objects(i));
    return entries;
}

TMarcToXml TfExportDLG::marcToXml()
{
    // As the main search writes MARCXML: its index fields, its log.
    return TMarcToXml(fMainWindow.Settings().IndexFields,
                      [this](const QString &line) { fMainWindow.WriteLog(line); });
}

QString TfExportDLG::exportText(const TRecord &entry, int saveFormat)
{
    TVikNotice &notice = fMainWindow.RecordObject();
    QString marc = entry.MARC();
    if (saveFormat == Pdf || saveFormat == Rtf) {
        // For PDF and RTF these characters are dropped, and 0x9C goes only when 0x98 is present.
        marc.remove(QChar(0x89));
        if (marc.contains(QChar(0x98))) {
            marc.remove(QChar(0x98));
            marc.remove(QChar(0x9C));
        }
    }
    const QString host = entry.HostName();
    // The host's search profile is loaded first if it is not loaded yet. Entries whose Format is 2
    // or 3 are converted to MARC 21 when the box asks for it.
    if (ui.cFormatMarc21->isChecked() && (entry.Format == 2 || entry.Format == 3)) {
        if (!fMainWindow.SearchProfileLoaded(host))
            fMainWindow.LoadSearchProfile(host);
        notice.FormatMarc = entry.Format;
        marc = notice.TransformMarc21(marc);
    }
    if (ui.CApplyTransformations->isChecked()) {
        if (!fMainWindow.SearchProfileLoaded(host))
            fMainWindow.LoadSearchProfile(host);
        fMainWindow.SetSiteBox(host);
        notice.FormatMarc = entry.Format;
        // ConvertHarvested starts again from the entry, so its result replaces any MARC 21
        // conversion just made.
        marc = fMainWindow.ConvertHarvested(entry);
    }
    // This is a single pass: a double break becomes one, but three in a row become two, because
    // replaced text is not scanned again.
    marc.replace(u"\r\n\r\n"_s, u"\r\n"_s);
    if (ui.cChangeLocation->isChecked() && !notice.LocationMapping.isEmpty())
        marc = rtl::ListText(fMainWindow.ReplaceLocation(rtl::SplitListText(marc)));
    // A blank first line goes; the text is split into lines only by its
    // writer, once.
    qsizetype end = 0;
    // end stops at the first CR or LF. When that first line holds only blanks it is removed with
    // its break, CRLF counting as one: "  \r\n001 x" gives "001 x". A text with no break is kept
    // whole.
    while (end < marc.size() && marc.at(end) != u'\r' && marc.at(end) != u'\n')
        ++end;
    if (end < marc.size() && rtl::Trim(marc.left(end)).isEmpty()) {
        if (marc.at(end) == u'\r' && end + 1 < marc.size() && marc.at(end + 1) == u'\n')
            ++end;
        marc.remove(0, end + 1);
    }
    return marc;
}

bool TfExportDLG::isoRecord(const TRecord &entry, const QString &marc, QByteArray &bytes)
{
    TVikNotice &notice = fMainWindow.RecordObject();
    // The shared record object is cleared and given the entry's leader before encoding.
    notice.Clear();
    notice.SetLeader(entry.Leader());
    QStringList lines = rtl::SplitListText(marc);
    // Windows-1252 writes what it lacks as "?": the cataloguer is told.
    if (FormatIndex() == Iso2709Ansi && !ansi::canEncode(marc))
        ++m_notInAnsi;
    try {
        // Encoding errors come as exceptions. The record is reported here, and the caller counts
        // it as lost.
        bytes = FormatIndex() == Iso2709Ansi ? notice.ISO2709Ansi(lines)
                                             : notice.ISO2709(nullptr, lines, true);
        return true;
    } catch (const std::exception &e) {
        ShowMessage(mainText(u"IDS_68"_s) + u' ' + QString::fromUtf8(e.what()));
        return false;
    }
}

// ---------------------------------------------------------------------------
// Split ISO 2709 files

bool TfExportDLG::NewSplitFile(QFile &file, int number)
{
    file.close();
    // Files go to the program folder, named by the day and a number, so a run on the same day
    // truncates files of an earlier run that have the same numbers.
    const QString name = program::Folder() + u"/export_"_s +
                         Clock::now().toString(u"yyyy_MM_dd_"_s) + QString::number(number) +
                         u".rec"_s;
    file.setFileName(name);
    // The box shows the name of the file being written.
    ui.eManyFiles->setText(QFileInfo(name).fileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ShowMessage(text(u"IDS_43"_s) + u"\n"_s + name + u": "_s + file.errorString());
        return false;
    }
    // Only files that opened are listed; the list is used in the message about lost records.
    m_splitFiles.append(name);
    return true;
}

bool TfExportDLG::WriteIsoSplitFiles()
{
    // Every result is written from its stored MARC, whatever cActive says, and exportText's
    // conversions do not apply.
    TRecordList &results = fMainWindow.Results();
    m_splitFiles.clear();
    m_lost = 0;
    m_notInAnsi = 0;
    bool ok = false;
    const int perFile = ui.eNbRec->text().toInt(&ok);
    // A size that is not a number, or is below 1, stops the export before any file is made.
    if (!ok || perFile < 1) {
        ShowMessage(text(u"IDS_48"_s).arg(ui.eNbRec->text()));
        return false;
    }
    const int count = results.Count();
    ui.PBar->setRange(0, count);
    ui.PBar->show();
    EventPump events;
    int number = 1;
    QFile file;
    if (!NewSplitFile(file, number))
        return false;
    int inFile = 0;
    // With 25 records and 10 per file, files 1 and 2 get 10 records each and file 3 gets 5. A
    // record that fails is counted in m_lost and takes no place in the file.
    for (int r = 0; r < count; ++r) {
        progress(r);
        events.pump();
        const TRecord &entry = *results.Objects(r);
        QByteArray bytes;
        if (!isoRecord(entry, entry.MARC(), bytes)) {
            ++m_lost;
        } else if (file.write(bytes) != bytes.size()) {
            ShowMessage(mainText(u"IDS_68"_s) + u' ' + file.fileName() + u": "_s +
                        file.errorString());
            ++m_lost;
        } else {
            ++inFile;
        }
        // A full file is closed and the next one begun, also after the last
        // record: a count that is a multiple of the size leaves an empty file.
        if (inFile == perFile) {
            if (!NewSplitFile(file, ++number))
                return false;
            inFile = 0;
        }
    }
    file.close();
    ui.PBar->hide();
    if (m_notInAnsi > 0)
        ShowMessage(text(u"IDS_50"_s).arg(m_notInAnsi));
    // True only when no record was lost; the files stay either way.
    return m_lost == 0;
}

// ---------------------------------------------------------------------------
// The MARCXML document

QString TfExportDLG::documentHeader(const QString &sheet, bool forStyleSheet, bool marcXml) const
{
    // The sheet's path is escaped for the attribute: "a&b.xsl" becomes "a&amp;b.xsl".
    const QString instruction =
        sheet.isEmpty()
            ? QString()
            : u"<?xml-stylesheet  type=\"text/xsl\" href=\"%1\"?>"_s.arg(sheet.toHtmlEscaped());
    const QString marcNamespace = QString::fromUtf16(MarcXmlNamespace);
    // forStyleSheet is true for SourceXml. Only the other formats, and only with MarcHeader, get
    // the full header with the schema location.
    if (MarcHeader && !forStyleSheet)
        return u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"_s + instruction +
               u"\n<marc:collection xmlns:marc=\"%1\" xmlns:xsi=\"%2\" xsi:schemaLocation=\"%3\">"_s
                   .arg(marcNamespace, kSchemaInstance, kSchemaLocation);
    // The prefix is declared wherever it is used. Without it, MARCXML puts
    // its names in the MARC namespace by default; a document made for a
    // style sheet keeps names of no namespace, which its sheets select.
    const QString root = MarcHeader ? u"<marc:collection xmlns:marc=\"%1\">"_s.arg(marcNamespace)
                         : marcXml  ? u"<collection xmlns=\"%1\">"_s.arg(marcNamespace)
                                    : u"<collection>"_s;
    // When there is a sheet, the declaration carries no encoding attribute.
    if (!sheet.isEmpty())
        return u"<?xml version=\"1.0\"?>\n"_s + instruction + u'\n' + root;
    return u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"_s + root;
}

QByteArray TfExportDLG::customNodesText() const
{
    const QString nodes = ui.MCustomNodes->toPlainText();
    // A blank memo gives no AdditionalTag element at all.
    if (rtl::Trim(nodes).isEmpty())
        return {};
    QString xml = u"<AdditionalTag>"_s;
    for (const QString &line : nodes.split(u'\n')) {
        if (rtl::Trim(line).isEmpty())
            continue;
        // The first "=" separates the name from the value; failing that the first tab, then the
        // first space. "publisher = A & B" gives <publisher>A &amp; B</publisher>, and a name on
        // its own gives an empty element.
        qsizetype split = line.indexOf(u'=');
        if (split < 0)
            split = line.indexOf(u'\t');
        if (split < 0)
            split = line.indexOf(u' ');
        const QString name = rtl::Trim(split < 0 ? line : line.left(split));
        const QString value = split < 0 ? QString() : rtl::Trim(line.mid(split + 1));
        // A line with an invalid name is reported and left out; the other lines still go in.
        if (!isElementName(name)) {
            ShowMessage(text(u"IDS_49"_s).arg(line));
            continue;
        }
        xml += u'<' + name + u'>' + value.toHtmlEscaped() + u"</"_s + name + u'>';
    }
    xml += u"</AdditionalTag>"_s;
    return xml.toUtf8();
}

void TfExportDLG::writeRecords(QIODevice &device, const QList<TRecord *> &entries, int saveFormat,
                               bool &stopped)
{
    TMarcToXml xml = marcToXml();
    MarcXmlWriter writer({MarcHeader});
    writer.setDevice(&device);
    // Numbers start at eFrom, which is 0 when it holds no number. With 5 and three records the
    // numbers are 5, 6 and 7; with cCount off every record gets 0.
    const int from = ui.eFrom->text().toInt();
    const bool count = ui.cCount->isChecked();
    EventPump events;
    for (qsizetype r = 0; r < entries.size(); ++r) {
        const TRecord &entry = *entries.at(r);
        // An empty text is a record the site's conversion refused.
        const QString marc = exportText(entry, saveFormat);
        if (!marc.isEmpty())
            xml.MarcToXMLList(writer, marc, entry.Leader(), count ? int(r) + from : 0,
                              ui.cFormatISBN->isChecked(), saveFormat == Pdf);
        progress(int(r));
        events.pump();
        // The stop flag is read after each record. stopped tells exportXml to leave the document
        // unfinished.
        if (fMainWindow.StopImport()) {
            stopped = true;
            break;
        }
    }
    // Flushed after a stop too, so everything written reaches the device.
    writer.flush();
}

bool TfExportDLG::CreateXMLFromToc(IXMLCursor &document)
{
    TRecordList &results = fMainWindow.Results();
    // An unreadable file throws, and exportXml reports the exception with IDS_24.
    QFile tocFile(rtl::Trim(ui.eToc->text()));
    if (!tocFile.open(QIODevice::ReadOnly))
        throw EXMLCursorError(tocFile.fileName() + u": "_s + tocFile.errorString());
    const QStringList lines = rtl::SplitListText(QString::fromUtf8(tocFile.readAll()));

    std::vector<TocRow> rows;
    QHash<QString, int> rowOfCode;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString rest = lines.at(i);
        int tabs = 0;
        // Leading tabs give the level: "\t\t530\tPhysics" is level 3, code "530", label "Physics".
        // Blank lines are skipped but still count towards id.
        while (rest.startsWith(u'\t')) {
            rest.remove(0, 1);
            ++tabs;
        }
        if (rtl::Trim(rest).isEmpty())
            continue;
        TocRow row;
        row.id = int(i) + 1;
        row.level = std::min(1 + tabs, kMaxLevels);
        const qsizetype tab = rest.indexOf(u'\t');
        row.code = rtl::Trim(tab >= 0 ? rest.left(tab) : rest);
        row.label = tab >= 0 ? rtl::Trim(rest.mid(tab + 1)) : QString();
        // With cCdu the tabs are ignored. A code sits one level below the longest earlier code
        // that is a prefix of it: "531" goes under "53" if that row exists, else under "5", else
        // at level 1.
        if (ui.cCdu->isChecked()) {
            row.level = 1;
            // An empty code (a line of blanks before its TAB) has no prefix.
            for (QString prefix = row.code.left(row.code.size() - 1); !prefix.isEmpty();
                 prefix.chop(1)) {
                const auto found = rowOfCode.constFind(prefix);
                if (found != rowOfCode.cend()) {
                    row.level = std::min(rows.at(*found).level + 1, kMaxLevels);
                    break;
                }
            }
        }
        // When a code appears twice, the row of its first line keeps the records and serves as the
        // prefix.
        if (!rowOfCode.contains(row.code))
            rowOfCode.insert(row.code, int(rows.size()));
        rows.push_back(row);
    }

    // Each record goes to the row of its sort key (up to its first "$").
    QStringList errors;
    const int count = results.Count();
    for (int r = 0; r < count; ++r) {
        const TRecord &entry = *results.Objects(r);
        const qsizetype dollar = entry.Sort().indexOf(u'$');
        // A sort key with no "$", or one that starts with it, gives the empty key, which matches
        // only a row with an empty code. Records that match no row are listed with their result
        // position and BibID.
        const QString key = dollar > 0 ? entry.Sort().left(dollar) : QString();
        const auto found = rowOfCode.constFind(key);
        if (found != rowOfCode.cend())
            rows[*found].records.append(r);
        else
            errors.append(key + u" manque : "_s + QString::number(r) + u'\t' + entry.BibID());
    }

    // Records are assigned before sorting because rowOfCode holds the unsorted positions; the
    // records then move with their rows. Codes compare as text, so "10" comes before "9", and the
    // stable sort keeps file order for equal codes.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TocRow &a, const TocRow &b) { return a.code < b.code; });
    int RecN = ui.eFrom->text().toInt();
    // The range starts from eFrom's value, since progress is given RecN.
    ui.PBar->setRange(0, RecN + count);
    // Level[l] holds the last element made at level l; slot 0 is never used.
    std::array<XMLCursorPtr, kMaxLevels + 1> Level;
    EventPump events;
    for (const TocRow &row : rows) {
        // A row whose parent level has no element yet (a first row at level
        // 2, a jump from 1 to 3) goes below the nearest level that has one.
        IXMLCursor *parent = &document;
        for (int l = row.level - 1; l >= 1; --l)
            if (Level[l]) {
                parent = Level[l].get();
                break;
            }
        XMLCursorPtr element =
            parent->AppendChild(u"level_"_s + QString::number(row.level), QString());
        element->SetAttribute(u"CallNumber"_s, row.code);
        element->SetAttribute(u"Value"_s, row.label);
        // A label holding "/" is also given in parts, after its first "@" is dropped: "Art@ /
        // Music" gives Value1 "Art" and Value2 "Music".
        if (row.label.contains(u'/')) {
            QString label = row.label;
            const qsizetype at = label.indexOf(u'@');
            if (at >= 0)
                label.remove(at, 1);
            const QStringList parts = label.split(u" / "_s);
            for (qsizetype p = 0; p < parts.size(); ++p)
                element->SetAttribute(u"Value"_s + QString::number(p + 1), rtl::Trim(parts.at(p)));
        }
        // Records are added before the element is stored, and RecN numbering continues from row to
        // row.
        AddRecords(*element, row, RecN);
        // Deeper levels of an earlier branch are no parents of later rows.
        for (int l = row.level + 1; l <= kMaxLevels; ++l)
            Level[l].reset();
        Level[row.level] = std::move(element);
        ui.LCounter->setText(text(u"IDS_46"_s) + row.code + u' ' + row.label);
        progress(RecN);
        events.pump();
    }

    if (!errors.isEmpty()) {
        const QString errorFile = program::Folder() + u"/errors_index.txt"_s;
        QString why;
        if (!writeWhole(errorFile, rtl::ListText(errors).toUtf8(), &why))
            ShowMessage(u"%1: %2"_s.arg(errorFile, why));
        // The message lists the missing keys even when the error file could not be written.
        ShowMessage(text(u"IDS_45"_s) + errorFile + u'\n' + errors.join(u'\n'));
    }
    // Failures come as exceptions; false is never returned.
    return true;
}

void TfExportDLG::AddRecords(IXMLCursor &level, const TocRow &row, int &RecN)
{
    const TRecordList &results = fMainWindow.Results();
    TMarcToXml xml = marcToXml();
    for (const int r : row.records) {
        const TRecord &entry = *results.Objects(r);
        // Location names go into the export only, never into the entry.
        const QString marc = rtl::ListText(fMainWindow.ReplaceLocation(entry.Lines()));
        // Every entry here gets location mapping of its stored lines, whether cChangeLocation is
        // checked or not, and none of exportText's conversions.
        xml.MarcToXMLList(level, marc, entry.Leader(), ui.cCount->isChecked() ? RecN : 0, false,
                          ui.cFormatISBN->isChecked(), true);
        ++RecN;
    }
}

// ---------------------------------------------------------------------------
// The export

QString TfExportDLG::freeListName(const QDir &folder, const QString &base)
{
    // Every file an export makes from the name: the XML and what is made of
    // it. A run within the same minute as an earlier one takes the next
    // number, and says so.
    const auto taken = [&folder](const QString &stem) {
        // A stem counts as taken when a file of that stem exists with any extension an export
        // makes. With "List_x.pdf" present, the export goes to "List_x_2.xml".
        for (const QString &extension : {u".xml"_s, u".html"_s, u".txt"_s, u".pdf"_s, u".rtf"_s})
            if (QFileInfo::exists(folder.filePath(stem + extension)))
                return true;
        return false;
    };
    QString stem = base;
    for (int n = 2; taken(stem); ++n)
        stem = base + u'_' + QString::number(n);
    const QString fileName = folder.filePath(stem + u".xml"_s);
    if (stem != base)
        ShowMessage(u"%1 exists already: the export goes to %2"_s.arg(
            folder.filePath(base + u".xml"_s), fileName));
    return fileName;
}

bool TfExportDLG::ownRecordFile(const QString &fileName) const
{
    const TProgramSettings &settings = fMainWindow.Settings();
    // Paths are compared in absolute form with the record object's file in the configuration
    // folder and with hlv.rec in the program folder. An export over either file is refused.
    const QString chosen = QFileInfo(fileName).absoluteFilePath();
    for (const QString &own : {settings.CfgFilePath + fMainWindow.RecordObject().FileName,
                               QDir(program::Folder()).filePath(u"hlv.rec"_s)})
        if (QFileInfo(own).absoluteFilePath() == chosen)
            return true;
    return false;
}

bool TfExportDLG::exportIso(const QString &fileName, const QList<TRecord *> &entries)
{
    // An earlier file of that name stays until this one is written whole.
    plainfile::SaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        ShowMessage(text(u"IDS_43"_s) + u"\n"_s + fileName + u": "_s + file.errorString());
        return false;
    }
    EventPump events;
    for (qsizetype r = 0; r < entries.size(); ++r) {
        const QString marc = exportText(*entries.at(r), Xml);
        QByteArray bytes;
        // A refused record is skipped without counting as lost.
        if (marc.isEmpty()) {
            // The site's conversion refused the record.
        } else if (!isoRecord(*entries.at(r), marc, bytes)) {
            ++m_lost;
        } else if (file.write(bytes) != bytes.size()) {
            // A full disk fails every record after: one message is enough.
            ShowMessage(mainText(u"IDS_68"_s) + u' ' + fileName + u": "_s + file.errorString());
            return false;
        }
        progress(int(r));
        events.pump();
        // A stop ends the loop without commit, so this run leaves no file.
        if (fMainWindow.StopImport())
            return false;
    }
    if (!file.commit()) {
        ShowMessage(mainText(u"IDS_68"_s) + u' ' + fileName + u": "_s + file.errorString());
        return false;
    }
    // m_outputFile is set only once the file is in place.
    m_outputFile = fileName;
    ui.PBar->hide();
    if (m_notInAnsi > 0)
        ShowMessage(text(u"IDS_50"_s).arg(m_notInAnsi));
    if (m_lost > 0) {
        // Lost records make the result false even though the file was written.
        ShowMessage(text(u"IDS_42"_s).arg(m_lost).arg(fileName));
        return false;
    }
    ShowMessage(text(u"IDS_41"_s));
    return true;
}

bool TfExportDLG::exportXml(const QString &fileName, const QList<TRecord *> &entries,
                            int saveFormat)
{
    TProgramSettings &settings = fMainWindow.Settings();
    const QString sheet = rtl::Trim(ui.eStyleSheet->text());
    const bool toc = !rtl::Trim(ui.eToc->text()).isEmpty();
    // SourceXml is built in memory and has no file. Every other format writes the XML beside the
    // chosen name: "list.pdf" gives "list.xml".
    const QString xmlPath =
        saveFormat == SourceXml ? QString() : withExtension(fileName, u".xml"_s);
    // IndexFields is taken from the memo when a sheet is set, except when the full MARC header
    // goes into a file.
    if (!sheet.isEmpty() && !(MarcHeader && saveFormat != SourceXml))
        settings.IndexFields = rtl::SplitListText(ui.MIndexFields->toPlainText());
    // With a table of contents the records stand in its levels: a
    // catalogue's document, not MARCXML.
    const QString header = documentHeader(sheet, saveFormat == SourceXml,
                                          (saveFormat == Xml || saveFormat == SourceXml) && !toc);
    // Custom nodes go only into documents made for PDF, right after the root's opening tag.
    const QByteArray nodes = saveFormat == Pdf ? customNodesText() : QByteArray();
    // The closing tag matches the root element that documentHeader opened.
    const QByteArray rootEnd = MarcHeader ? "</marc:collection>\n" : "</collection>\n";

    QString xml;
    try {
        if (toc) {
            // The levels of the table of contents need a document to grow in.
            TXMLCursor document;
            // A skeleton of header, nodes and closing tag is parsed first, and the levels are
            // added into it.
            document.LoadXML(header + QString::fromUtf8(nodes) + QString::fromUtf8(rootEnd));
            try {
                CreateXMLFromToc(document);
            } catch (const std::exception &e) {
                ShowMessage(QString::fromUtf8(e.what()) + u'\r' + text(u"IDS_24"_s));
                return false;
            }
            // The pane takes the document from memory; every other format saves it to xmlPath.
            if (saveFormat == SourceXml)
                xml = document.XML();
            else
                document.Save(xmlPath);
        } else {
            // The records are written as text, as they come: one parse at
            // most, by whoever reads the file.
            plainfile::SaveFile file;
            QBuffer buffer;
            QIODevice *device = &buffer;
            if (saveFormat == SourceXml) {
                buffer.open(QIODevice::WriteOnly);
            } else {
                file.setFileName(xmlPath);
                if (!file.open(QIODevice::WriteOnly)) {
                    ShowMessage(text(u"IDS_47"_s).arg(xmlPath, file.errorString()));
                    return false;
                }
                device = &file;
            }
            const QByteArray head = header.toUtf8() + nodes;
            bool stopped = false;
            // Write failures throw, so the outer handler reports them along with the path.
            if (device->write(head) != head.size())
                throw ERecordCodecError(device->errorString());
            writeRecords(*device, entries, saveFormat, stopped);
            // A stopped export leaves the file uncommitted and returns false.
            if (stopped)
                return false;
            if (device->write(rootEnd) != rootEnd.size())
                throw ERecordCodecError(device->errorString());
            if (saveFormat == SourceXml) {
                xml = QString::fromUtf8(buffer.data());
            } else if (!file.commit()) {
                ShowMessage(text(u"IDS_47"_s).arg(xmlPath, file.errorString()));
                return false;
            }
        }
    } catch (const std::exception &e) {
        ShowMessage(text(u"IDS_47"_s).arg(xmlPath, QString::fromUtf8(e.what())));
        return false;
    }
    ui.PBar->hide();

    switch (saveFormat) {
    case SourceXml: {
        QString error;
        // When indenting fails the result is empty, and the raw XML is shown instead.
        const QString indented = xmlformat::Indented(xml, &error);
        ShowXmlSource(indented.isEmpty() ? xml : indented);
        return true;
    }
    case SourceHtml:
    case SourceTxt:
        return transform(xmlPath, fileName, saveFormat);
    case Pdf:
    case Rtf:
        return exportWithFop(xmlPath, saveFormat);
    default:
        // For Xml the XML itself is the result, even when the chosen name has another extension:
        // "list.txt" gives "list.xml".
        m_outputFile = xmlPath;
        openResult(xmlPath);
        return true;
    }
}

// For HTML or text the chosen name is kept, with "list.xml" written beside "list.html". Choosing
// "list.xml" itself gives "list.html" (or ".txt") as the output.
bool TfExportDLG::transform(const QString &xmlPath, const QString &chosen, int saveFormat)
{
    // The file the cataloguer named, unless that is the XML itself.
    const QString outPath =
        chosen != xmlPath
            ? chosen
            : withExtension(xmlPath, saveFormat == SourceHtml ? u".html"_s : u".txt"_s);
    QString result;
    try {
        TXSLProc processor;
        processor.Load(rtl::Trim(ui.eStyleSheet->text()));
        TXMLCursor document;
        document.Load(xmlPath);
        result = processor.Process(document);
    } catch (const std::exception &e) {
        ShowMessage(QString::fromUtf8(e.what()));
        return false;
    }
    // Each replacement is a single pass: doubled breaks shrink, and a break right before a cell
    // end is removed.
    result.replace(u"<br><br>"_s, u"<br>"_s);
    result.replace(u"<br></td>"_s, u"</td>"_s);
    // The output is written as UTF-8, so its first UTF-16 declaration is changed to match.
    if (saveFormat == SourceTxt)
        result = rtl::StringReplace(result, u"encoding=\"UTF-16\""_s, u"encoding=\"UTF-8\""_s,
                                    rtl::ReplaceFirst);
    if (saveFormat == SourceHtml)
        result = withCharsetDeclared(result);
    QString why;
    if (!writeWhole(outPath, result.toUtf8(), &why)) {
        ShowMessage(text(u"IDS_47"_s).arg(outPath, why));
        return false;
    }
    m_outputFile = outPath;
    openResult(outPath);
    return true;
}

void TfExportDLG::openResult(const QString &fileName)
{
    // Unattended runs open nothing.
    if (!m_unattended)
        ShellOpen(QUrl::fromLocalFile(fileName));
}

QString TfExportDLG::BuildFopCommand(const QString &xmlPath, int saveFormat)
{
    const TProgramSettings &settings = fMainWindow.Settings();
    const bool rtf = saveFormat == Rtf;
    // The output sits beside the XML: "a/list.xml" gives "a/list.pdf" or "a/list.rtf".
    fName = withExtension(xmlPath, rtf ? u".rtf"_s : u".pdf"_s);
    fFileName = settings.FopProgram;
    const QFileInfo program(fFileName);
    // A missing or non-executable program gives an empty command, which stops exportWithFop.
    if (!program.isFile() || !program.isExecutable()) {
        ShowMessage(text(u"IDS_5"_s) + u"\n"_s + fFileName);
        return {};
    }
    m_fopArguments.clear();
    const QString config = QDir(settings.FopDirectory).filePath(u"fop.xconf"_s);
    // fop.xconf is passed with -c only when it exists in FopDirectory.
    if (!settings.FopDirectory.isEmpty() && QFileInfo::exists(config))
        m_fopArguments << u"-c"_s << config;
    m_fopArguments << u"-xml"_s << xmlPath << u"-xsl"_s << rtl::Trim(ui.eStyleSheet->text())
                   << (rtf ? u"-rtf"_s : u"-pdf"_s) << fName;
    QStringList quoted;
    for (const QString &argument : std::as_const(m_fopArguments))
        quoted << shellQuoted(argument);
    // The arguments go to the process as a list; the quoted string is only for the XML pane and
    // the clipboard.
    fParams = quoted.join(u' ');
    return shellQuoted(fFileName) + u' ' + fParams;
}

bool TfExportDLG::RunFopCommand(bool withMessages)
{
    const TProgramSettings &settings = fMainWindow.Settings();
    // An older file of that name must not pass for this run's.
    if (QFileInfo::exists(fName) && !QFile::remove(fName)) {
        ShowMessage(text(u"IDS_43"_s) + u"\n"_s + fName);
        return false;
    }
    TFFopMsg fop(this);
    fop.Program = fFileName;
    fop.Arguments = m_fopArguments;
    fop.CmdL = cmdLine;
    // FOP runs in FopDirectory when that folder exists, else in the program folder.
    fop.WorkingFolder =
        QFileInfo::exists(settings.FopDirectory) ? settings.FopDirectory : program::Folder();
    fop.Unattended = m_unattended || !withMessages;
    // Only an attended run with messages shows FOP's window and waits on it. Otherwise FOP runs
    // hidden under a wait cursor.
    if (withMessages && !m_unattended) {
        fop.exec();
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        fop.RunHidden();
        QApplication::restoreOverrideCursor();
    }
    // Success needs both a clean exit and the output file, which was removed before the run.
    return fop.ExitedCleanly() && QFileInfo::exists(fName);
}

void TfExportDLG::reportFopFailure()
{
    // The failed command goes to the XML pane and the clipboard, so it can be run by hand.
    fMainWindow.ShowInXmlPane(cmdLine);
    QApplication::clipboard()->setText(cmdLine);
    ShowMessage(text(u"IDS_44"_s));
}

bool TfExportDLG::exportWithFop(const QString &xmlPath, int saveFormat)
{
    if (!ui.cUSEFOP->isChecked()) {
        // Without FOP the XML is the result, and the pane shows the command of an earlier run, if
        // there was one.
        fMainWindow.ShowInXmlPane(cmdLine);
        m_outputFile = xmlPath;
        return true;
    }
    cmdLine = BuildFopCommand(xmlPath, saveFormat);
    // m_cmdFormat is kept even when no command could be built; rSaveFormatClick reads it together
    // with cmdLine.
    m_cmdFormat = saveFormat;
    if (cmdLine.isEmpty())
        return false;
    const bool withMessages = ui.cFopMessages->isChecked();
    const bool made = RunFopCommand(withMessages);
    // After any run the same command can be repeated. When messages were shown, the box is also
    // checked for the next run.
    ui.cSameCommand->setEnabled(true);
    if (withMessages)
        ui.cSameCommand->setChecked(true);
    fMainWindow.ShowInXmlPane(cmdLine);
    if (!made) {
        reportFopFailure();
        return false;
    }
    m_outputFile = fName;
    openResult(fName);
    return true;
}

bool TfExportDLG::bExportClick()
{
    TProgramSettings &settings = fMainWindow.Settings();
    const int format = FormatIndex();
    const int saveFormat = SaveFormatIndex();
    m_lost = 0;
    m_notInAnsi = 0;
    m_outputFile.clear();

    // Split ISO files take their own path: no file dialog, no Restore, and the window closes
    // whatever the result.
    if (format != HtmlXml && ui.cManyFiles->isChecked()) {
        const bool written = WriteIsoSplitFiles();
        if (written)
            ShowMessage(text(u"IDS_40"_s));
        else if (m_lost > 0)
            ShowMessage(text(u"IDS_42"_s).arg(m_lost).arg(m_splitFiles.join(u", "_s)));
        close();
        return written;
    }

    // Every way out gives the buttons back and restores CheckGoogle.
    const bool checkGoogle = settings.CheckGoogle;
    // CheckGoogle stays off while the export runs.
    settings.CheckGoogle = false;
    struct Restore
    {
        TfExportDLG &dialog;
        TProgramSettings &settings;
        bool checkGoogle;
        ~Restore()
        {
            dialog.ui.BExport->setEnabled(true);
            dialog.ui.BClose->setEnabled(true);
            dialog.ui.PBar->hide();
            settings.CheckGoogle = checkGoogle;
        }
    } restore{*this, settings, checkGoogle};

    // Repeats the kept FOP command on the XML the earlier run wrote, without writing it again.
    // This applies only to the format the command was built for.
    if (ui.cUSEFOP->isChecked() && ui.cSameCommand->isChecked() && !cmdLine.isEmpty() &&
        saveFormat == m_cmdFormat) {
        if (!RunFopCommand(ui.cFopMessages->isChecked())) {
            reportFopFailure();
            return false;
        }
        m_outputFile = fName;
        openResult(fName);
        return true;
    }

    // The marc prefix is never used for PDF.
    MarcHeader = ui.cMarcHeader->isChecked() && saveFormat != Pdf;
    const QString sheet = rtl::Trim(ui.eStyleSheet->text());
    // HTML, text, PDF and RTF need a style sheet; XML and the source shown in the pane do not.
    if (format == HtmlXml && saveFormat != Xml && saveFormat != SourceXml && sheet.isEmpty()) {
        ShowMessage(text(u"IDS_12"_s));
        return false;
    }
    // Text output is refused while FopDirectory is unset.
    if (format == HtmlXml && saveFormat == SourceTxt && settings.FopDirectory.isEmpty()) {
        ShowMessage(text(u"IDS_13"_s));
        return false;
    }
    // A style sheet that cannot be used stops the export before anything
    // is written.
    if (format == HtmlXml && (saveFormat == SourceHtml || saveFormat == SourceTxt)) {
        try {
            TXSLProc().Load(sheet);
        } catch (const std::exception &e) {
            ShowMessage(QString::fromUtf8(e.what()));
            return false;
        }
    }

    // The stop flag is reset before any loop reads it. The buttons stay disabled until Restore
    // runs.
    fMainWindow.StopImport() = false;
    ui.BExport->setEnabled(false);
    ui.BClose->setEnabled(false);

    QString fileName;
    // Only the XML shown in the pane needs no file name.
    if (format != HtmlXml || saveFormat != SourceXml) {
        if (m_unattended) {
            // Unattended runs name the file from the style sheet's folder and the time to the
            // minute, and freeListName steps past files of earlier runs.
            fileName = freeListName(QFileInfo(m_autoStyleSheet).dir(),
                                    u"List_"_s + Clock::now().toString(u"yyyy_MM_dd_hh_mm"_s));
        } else {
            // The user's documents folder, and a name of the kind of file
            // the export makes (the XML beside a PDF or RTF takes its stem).
            const QString filter = format != HtmlXml          ? kIsoFilter
                                   : saveFormat == SourceHtml ? kHtmlFilter
                                   : saveFormat == SourceTxt  ? kTxtFilter
                                   : saveFormat == Pdf        ? kPdfFilter
                                   : saveFormat == Rtf        ? kRtfFilter
                                                              : kXmlFilter;
            fileName = AskSaveFileName(ProposedFileName(format, saveFormat), filter);
            if (fileName.isEmpty())
                return false;
        }
        if (ownRecordFile(fileName)) {
            ShowMessage(mainText(u"IDS_70"_s) + u'\n' + mainText(u"IDS_71"_s));
            return false;
        }
    }

    // The shared record object is cleared before the export uses it.
    fMainWindow.RecordObject().Clear();
    const QList<TRecord *> entries = entriesToExport();
    ui.PBar->setRange(0, int(entries.size()));
    ui.PBar->setValue(0);
    ui.PBar->show();
    if (format != HtmlXml)
        return exportIso(fileName, entries);
    return exportXml(fileName, entries, saveFormat);
}
