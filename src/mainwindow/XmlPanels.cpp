// The XML page of the record panel (the current record as MARCXML and the
// tools on that text), the XML source pane of the OAI page with its style
// sheet, and "Surf", which fetches an address into the record views.

#include "mainwindow/XmlPanels.h"

#include "dialogs/uBrowse.h"
#include "dialogs/uImportDlg.h"
#include "gui/ShellOpen.h"
#include "mainwindow/RecordDisplay.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uSearchPage.h"
#include "platform/HttpClient.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/RtlText.h"
#include "record/MarcXmlWriter.h"
#include "record/XmlFormat.h"
#include "record/mirtXMLCursor.h"
#include "record/nubUtils.h"
#include "record/uVikNotice.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_sru.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// The empty MARCXML collection each conversion starts from: ConvertMarcToXML loads it into a
// cursor and the notice's MarcToXML writes the record inside it, so the result carries the "marc:"
// prefix and this prefixed namespace declaration.
const QString kCollection = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                            "<marc:collection xmlns:marc=\"http://www.loc.gov/MARC21/slim\" "
                            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                            "xsi:schemaLocation=\"http://www.loc.gov/MARC21/slim "
                            "http://www.loc.gov/standards/marcxml/schema/MARC21slim.xsd\"/>"_s;

// The two forms of the MARC namespace declaration that withoutMarcPrefix and the "Marc" tool swap
// for each other; a text holding neither is left as it is by that step.
const QString kPrefixDeclaration = u"xmlns:marc=\""_s + QString::fromUtf16(MarcXmlNamespace) + u'"';
const QString kDefaultDeclaration = u"xmlns=\""_s + QString::fromUtf16(MarcXmlNamespace) + u'"';

// Names without the prefix stay in the MARC namespace: its declaration
// becomes the default one.
QString withoutMarcPrefix(QString text)
{
    // Plain text replacement, not XML parsing: start and end tags both lose the prefix wherever
    // the characters occur.
    text.replace(u"<marc:"_s, u"<"_s);
    text.replace(u"</marc:"_s, u"</"_s);
    text.replace(kPrefixDeclaration, kDefaultDeclaration);
    return text;
}

QString readText(const QString &name)
{
    // When the file cannot be opened, the name and reason are shown and an empty string returned,
    // which BXMLOpenClick treats like an empty file and stops; the bytes are read as UTF-8
    // whatever the file declares.
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessage(u"%1: %2"_s.arg(name, file.errorString()));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

void saveText(QWidget *parent, const QString &text)
{
    // An empty pane is not saved, and no dialog is shown for it.
    if (text.isEmpty())
        return;
    const QString name = QFileDialog::getSaveFileName(
        parent, QString(), QString(), u"File XML (*.xml *.XML);;File REC (*.rec);;All Files (*)"_s);
    if (name.isEmpty())
        return;
    // Opening, writing every byte of the UTF-8 text and committing must all succeed; a short write
    // counts as a failure and shows the file's error.
    plainfile::SaveFile file(name);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        ShowMessage(u"%1: %2"_s.arg(name, file.errorString()));
}

} // namespace

TXmlPanels::TXmlPanels(TRecordPage &record, TSearchPage &page, TZ3950 &z3950, TSRU &sru,
                       QWidget &dialogParent, QAction &surf, TWindowHooks window, THooks hooks)
    : m_record(record)
    , m_page(page)
    , m_z3950(z3950)
    , m_sru(sru)
    , m_dialogParent(dialogParent)
    , m_window(std::move(window))
    , m_hooks(std::move(hooks))
    , m_ui(page.XmlWidgets())
{
    using enum TRecordPage::TXmlButton;
    // Each of the five text tools reaches XmlTextTool under the name it compares against.
    connect(&record.XmlButton(Format), &QToolButton::clicked, this,
            [this] { XmlTextTool(u"Format"_s); });
    connect(&record.XmlButton(Copy), &QToolButton::clicked, this,
            [this] { XmlTextTool(u"Copy"_s); });
    connect(&record.XmlButton(NoMarc), &QToolButton::clicked, this,
            [this] { XmlTextTool(u"NoMarc"_s); });
    connect(&record.XmlButton(Marc), &QToolButton::clicked, this,
            [this] { XmlTextTool(u"Marc"_s); });
    connect(&record.XmlButton(ToMarc), &QToolButton::clicked, this,
            [this] { XmlTextTool(u"ToMarc"_s); });
    connect(&record.XmlButton(ApplyXsl), &QToolButton::clicked, this, &TXmlPanels::bXSLOpenClick);
    // Each tab change that leaves the XML tab shown rebuilds the pane from the memo without the
    // prefix, so edits made there with the tools are replaced.
    connect(&record, &TRecordPage::tabChanged, this, [this] {
        if (m_record.IsTabShown(TRecordPage::TTab::Xml))
            ConvertMarcToXML(false);
    });
    connect(m_ui.BXMLOpen, &QToolButton::clicked, this, &TXmlPanels::BXMLOpenClick);
    connect(m_ui.BCopyToGrid, &QToolButton::clicked, this, &TXmlPanels::BCopyToGridClick);
    connect(m_ui.bXSLOpen, &QToolButton::clicked, this, &TXmlPanels::bXSLOpenClick);
    // One save button writes the source pane's text, the other the output pane's text.
    connect(m_ui.BXMLSave, &QToolButton::clicked, this,
            [this] { saveText(&m_dialogParent, m_page.XmlSource()); });
    connect(m_ui.BXSLSave, &QToolButton::clicked, this,
            [this] { saveText(&m_dialogParent, m_page.XmlOutput()); });
    connect(&surf, &QAction::triggered, this, &TXmlPanels::BSurfClick);
}

TXmlPanels::~TXmlPanels()
{
    // The fetch is cancelled and waited for before the members go, and the wait cursor that
    // BSurfClick pushed is popped if its answer never came, keeping the override cursor stack
    // balanced.
    fSurfFetch.Cancel();
    fSurfFetch.Wait();
    if (fSurfing)
        QApplication::restoreOverrideCursor();
}

void TXmlPanels::ConvertMarcToXML(bool MarcHeader)
{
    QPlainTextEdit *mxml = &m_record.XmlPane();
    // Cleared first, so an empty record or a failed conversion leaves the pane empty.
    mxml->clear();
    // A memo that shows a cut record: the XML is made of the whole record,
    // and shown cut in its turn.
    QPlainTextEdit *memo = &m_record.Memo();
    const QString source = recorddisplay::IsCut(memo) ? m_hooks.RecordText() : memo->toPlainText();
    const QString marc = rtl::Trim(source);
    if (marc.isEmpty())
        return;
    // A leader text holding the word "Leader" is cleared and, like an empty one, refilled from the
    // notice's own leader before the conversion uses it.
    if (m_record.Leader().contains(u"Leader"_s))
        m_record.ClearLeader();
    if (m_record.Leader().isEmpty())
        m_record.ShowLeader(m_z3950.Notice->Leader());
    try {
        TXMLCursor cursor;
        cursor.LoadXML(kCollection);
        m_z3950.Notice->MarcToXML(source, m_record.Leader(), cursor, true);
        const QString xml = xmlformat::Indented(cursor.XML());
        // MarcHeader true keeps the prefixed form the cursor wrote; false gives the
        // default-namespace form.
        recorddisplay::Show(mxml, MarcHeader ? xml : withoutMarcPrefix(xml));
    } catch (const std::exception &e) {
        ShowMessage(QString::fromUtf8(e.what()));
    }
}

void TXmlPanels::XmlTextTool(const QString &tool)
{
    QPlainTextEdit *mxml = &m_record.XmlPane();
    QString text = mxml->toPlainText();
    // Tools are picked by name; a name matching none of the five does nothing.
    if (tool == u"Format"_s) {
        QString why;
        const QString formatted = xmlformat::Indented(text, &why);
        // An empty result means the text could not be indented; why holds the reason and the pane
        // keeps its text.
        if (formatted.isEmpty())
            ShowMessage(why);
        else
            mxml->setPlainText(formatted);
    } else if (tool == u"Copy"_s) {
        QApplication::clipboard()->setText(text);
        m_window.ShowMyMessage(u"ok"_s);
    } else if (tool == u"NoMarc"_s) {
        mxml->setPlainText(withoutMarcPrefix(text));
    } else if (tool == u"Marc"_s) {
        // Names that carry the prefix already are left as they are.
        for (const QString &name : {u"leader"_s, u"controlfield"_s, u"datafield"_s, u"subfield"_s,
                                    u"record"_s, u"collection"_s})
            text.replace(u"</"_s + name + u'>', u"</marc:"_s + name + u'>');
        for (const QString &name : {u"collection"_s, u"record"_s, u"leader"_s, u"controlfield"_s,
                                    u"datafield"_s, u"subfield"_s}) {
            // Only whole names: "<record" is not "<recordX".
            static const QString ends = u" >/\t\r\n"_s;
            // Inserting "marc:" after the "<" moves this name past the next search start, so each
            // tag is prefixed once; a tag already written "<marc:name" never matches "<name".
            // Example: "<record>" has ">" after the name and becomes "<marc:record>"; "<recordX"
            // is left as it is.
            for (qsizetype at = text.indexOf(u'<' + name); at >= 0;
                 at = text.indexOf(u'<' + name, at + 1)) {
                const qsizetype after = at + 1 + name.size();
                // A name that ends the text counts as whole too.
                if (after == text.size() || ends.contains(text.at(after)))
                    text.insert(at + 1, u"marc:"_s);
            }
        }
        text.replace(kDefaultDeclaration, kPrefixDeclaration);
        mxml->setPlainText(text);
    } else if (tool == u"ToMarc"_s) {
        // The text must begin with "<" once trimmed; otherwise "No XML" is shown and the pane is
        // kept.
        if (!rtl::Trim(text).startsWith(u'<')) {
            ShowMessage(u"No XML"_s);
            return;
        }
        // The reader takes the document as it is: declaration, collection
        // and prefixes included.
        const QString marc = m_z3950.XMLToMarc(text);
        // An empty conversion result leaves the pane as it was.
        if (!marc.isEmpty())
            mxml->setPlainText(rtl::Trim(marc));
    }
}

QString TXmlPanels::XslOutput() const
{
    // With a style sheet, its output is what the pane gives to import;
    // without one, the pane's records were read into the list already.
    const QString sheet = rtl::Trim(m_page.StyleSheet());
    // The sheet must name an existing file: a path that is set but missing gives nothing, as no
    // sheet does.
    return !sheet.isEmpty() && QFileInfo(sheet).isFile() ? m_page.XmlOutput() : QString();
}

bool TXmlPanels::ProcessXmlSource(const QString &text)
{
    TXMLCursor cursor;
    try {
        // A text that does not parse shows the reason and returns false with both panes untouched.
        cursor.LoadXML(text);
    } catch (const std::exception &e) {
        ShowMessage(QString::fromUtf8(e.what()));
        return false;
    }
    const QString xml = cursor.XML();
    // The source pane is rewritten as the cursor writes the document, and XmlSource is read from
    // it below.
    m_ui.MSource->setPlainText(xml);
    const QString sheet = rtl::Trim(m_page.StyleSheet());
    if (!sheet.isEmpty() && QFileInfo(sheet).isFile()) {
        try {
            TXSLProc processor;
            processor.Load(sheet);
            const QString output = processor.Process(cursor);
            const QString indented = xmlformat::Indented(output);
            // An empty indented result means the sheet's output could not be indented; the raw
            // output is shown instead.
            m_ui.MOutPut->setPlainText(indented.isEmpty() ? output : indented);
        } catch (const std::exception &e) {
            ShowMessage(QString::fromUtf8(e.what()));
            return false;
        }
        return true;
    }
    // Without a usable sheet the output pane mirrors the source and the list is loaded from the
    // source pane; with one the list is not loaded here.
    m_ui.MOutPut->setPlainText(xml);
    m_z3950.LoadFromXMLFile(m_page.XmlSource(), 0, false);
    return true;
}

void TXmlPanels::BXMLOpenClick()
{
    const QString name = QFileDialog::getOpenFileName(&m_dialogParent, QString(), QString(),
                                                      u"File XML (*.xml *.XML);;All files (*)"_s);
    if (name.isEmpty())
        return;
    const QString text = readText(name);
    if (text.isEmpty())
        return;
    if (!ProcessXmlSource(text))
        return;
    // Lets the panes show their new text before the import runs.
    QApplication::processEvents();
    BCopyToGridClick();
}

void TXmlPanels::BCopyToGridClick()
{
    // An empty source pane gives the import nothing to read, so no import is started.
    if (m_page.XmlSource().isEmpty())
        return;
    TfImportDLG *dialog = m_hooks.ImportDialog();
    // The dialog takes no input while bImportClick runs and is enabled again once it returns; it
    // merges into the list and reads UTF-8 XML.
    dialog->setEnabled(false);
    dialog->SetMerge(true);
    dialog->SetFormat(TfImportDLG::XmlUtf8);
    // The OAI page's site, when set, goes to the record page and marks the import as coming from
    // OAI.
    if (!m_page.OaiSite().isEmpty()) {
        m_record.SetSite(m_page.OaiSite());
        m_hooks.SetFromOAI();
    }
    dialog->ShowStatus(u"Import. Please wait...."_s);
    dialog->bImportClick(nullptr);
    dialog->setEnabled(true);
}

void TXmlPanels::bXSLOpenClick()
{
    const QString name = QFileDialog::getOpenFileName(&m_dialogParent, QString(), QString(),
                                                      u"File XSL (*.xsl *.XSL);;All files (*)"_s);
    // A cancelled choice keeps the current sheet and panes.
    if (name.isEmpty())
        return;
    m_page.SetStyleSheet(name);
    // With an empty source pane the current record's XML is taken, so the sheet applies to that
    // record.
    if (m_page.XmlSource().isEmpty())
        m_ui.MSource->setPlainText(m_record.XmlText());
    ProcessXmlSource(m_page.XmlSource());
    // The output tab is brought forward even when processing failed.
    m_ui.PXML->setCurrentWidget(m_ui.TOutput);
}

QString TXmlPanels::SurfAddress(const QString &text, QString *why)
{
    const QUrl url = QUrl::fromUserInput(rtl::Trim(text));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty()) {
        if (why)
            *why = u"Only http and https addresses can be fetched: "_s + rtl::Trim(text);
        return {};
    }
    return url.toString(QUrl::FullyEncoded);
}

void TXmlPanels::BSurfClick()
{
    // The record page comes forward before the address prompt opens.
    m_window.ShowPage(&m_record);
    TfBrowse *browser = m_hooks.Browser();
    browser->exec();
    QString why;
    const QString address = SurfAddress(browser->Address(), &why);
    if (address.isEmpty()) {
        ShowMessage(why);
        return;
    }
    // An address that is not to be fetched into the record opens in the desktop's browser instead.
    if (!browser->FetchIntoRecord()) {
        // The record page's viewer shows no web page: the desktop's browser
        // does.
        ShellOpen(QUrl(address));
        return;
    }
    // Fetched off the window's thread: the window stays usable meanwhile, and
    // the answer continues the work here. A newer address replaces one still
    // being fetched.
    if (!fSurfing)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    // fSurfing keeps exactly one wait cursor pushed however many fetches replace each other;
    // SurfFetched pops it.
    fSurfing = true;
    fSurfFetch.Cancel();
    fSurfFetch = StartJob<http::Response>(
        this,
        [address, options = m_sru.Http](const TJobReport<http::Response> &report) mutable {
            // The options are copied into the job and take the job's cancel flag, so Cancel can
            // stop http::Get under way.
            options.cancel = report.CancelFlag();
            report(http::Get(address, options));
        },
        [this, address](const http::Response &response) { SurfFetched(address, response); });
}

void TXmlPanels::SurfFetched(const QString &address, const http::Response &response)
{
    fSurfing = false;
    // The cursor is restored before any check, so every return below leaves it off.
    QApplication::restoreOverrideCursor();
    if (!response.ok) {
        ShowMessage(address + u": "_s + response.error);
        return;
    }
    QString text = http::DecodeBody(response.body, response.contentType);
    text.remove(QChar(0x034F));
    text = rtl::Trim(text);
    // The record's XML page gets the answer even when it is refused below.
    m_record.SetXmlText(text);
    // Compared in upper case, so the declaration matches in any case; an answer that begins with
    // an element and no declaration is refused.
    if (!text.toUpper().startsWith(u"<?XML "_s)) {
        ShowMessage(u"Le format doit être du XML exclusivement"_s);
        return;
    }
    // The answer is the XML itself: its "&amp;" stay as they are.
    QApplication::clipboard()->setText(ReplaceBreaks(text));
    // The paste imports the clipboard's text as XML, taking it into the record views.
    m_hooks.PasteFromClipboard();
}
