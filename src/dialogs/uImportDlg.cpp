/*
 * Reads records into the main window's import results, from files or from the main window's XSL
 * output, as ISO 2709 (UTF-8, MARC-8 or Latin-1), JSON or XML, and then hands them over to the
 * main window. bImportClick builds a TRun and importNext takes its files in turn through
 * importFile. An ISO 2709 file read with progress is indexed first, and a timer polls its
 * percentage in lookAtIndexing, which then picks the loop up again. fileDone records each file's
 * outcome and decides whether to go on. finishImport ends the run, hands the records over unless
 * nothing was read, and then runs the actions queued by AfterImport while m_running was set.
 */
#include "dialogs/uImportDlg.h"

#include "dialogs/IMainWindow.h"
#include "dialogs/uMarcDisplay.h"
#include "gui/LanguageDispatcher.h"
#include "iso2709/MarcUnit.h"
#include "platform/ClientDataSet.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "record/uVikNotice.h"
#include "search/ResultImport.h"
#include "search/SearchSettings.h"
#include "search/uZ3950compo_recordlist.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kWindow = u"TfImportDLG"_s;

// Looks the id up in this window's language texts and uses the fallback only when that text is
// empty.
QString text(const QString &id, const QString &fallback)
{
    const QString t = TLanguageDispatcher::Instance().Text(kWindow, id);
    return t.isEmpty() ? fallback : t;
}

// Whether the file starts as XML does: "<" after a byte-order mark and
// blanks. An ISO 2709 file chosen as XML starts with its record length.
bool looksLikeXml(QFile &file)
{
    // peek leaves the read position alone, so the parser still reads from the first byte. Example:
    // "\xEF\xBB\xBF  <collection>" skips the 3 BOM bytes and 2 blanks, finds '<' and gives true; a
    // head made only of blanks gives false.
    const QByteArray head = file.peek(4096);
    if (head.startsWith("\xFE\xFF") || head.startsWith("\xFF\xFE"))
        return true; // UTF-16: the parser reads it
    qsizetype i = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < head.size() && QChar::isSpace(uchar(head.at(i))))
        ++i;
    return i < head.size() && head.at(i) == '<';
}

// How often the indexing of an ISO 2709 file is looked at.
constexpr int kIndexPollMs = 20;

bool isIso(TfImportDLG::Format format)
{
    return format == TfImportDLG::IsoUtf8 || format == TfImportDLG::IsoMarc8 ||
           format == TfImportDLG::IsoAnsi;
}

// Both XmlUtf8 and IsoUtf8 fall to the default case and give UTF-8.
TCharset charsetOf(TfImportDLG::Format format)
{
    switch (format) {
    case TfImportDLG::IsoMarc8:
        return TCharset::MARC8;
    case TfImportDLG::IsoAnsi:
        return TCharset::ISO88591;
    case TfImportDLG::Json:
        return TCharset::JSON;
    default:
        return TCharset::UTF8;
    }
}

// Keeps only non-blank lines, trimmed, so a memo holding only blanks gives an empty list, which
// means a single-file import.
QStringList fileLines(const QString &text)
{
    QStringList names;
    for (const QString &line : rtl::SplitListText(rtl::Trim(text)))
        if (!rtl::Trim(line).isEmpty())
            names.append(rtl::Trim(line));
    return names;
}

// A record text of a memo: its line breaks and backspaces are no part of
// ISO 2709 records.
QByteArray withoutLineBreaks(QByteArray bytes)
{
    // Only text that holds a CRLF pair is changed; after that, every CR, LF and backspace is
    // removed, lone ones too.
    if (!bytes.contains("\r\n"))
        return bytes;
    bytes.replace("\r\n", "");
    bytes.replace('\r', "");
    bytes.replace('\n', "");
    bytes.replace('\b', "");
    return bytes;
}

} // namespace

TfImportDLG::TfImportDLG(IMainWindow &main, QWidget *parent)
    : QDialog(parent)
    , m_main(main)
{
    ui.setupUi(this);
    // The button passes itself as Sender. A non-null Sender makes importFile read the named file;
    // a null one makes it use the main window's XSL output.
    connect(ui.bImport, &QPushButton::clicked, this, [this] { bImportClick(ui.bImport); });
    connect(ui.BCancel, &QPushButton::clicked, this, &TfImportDLG::BCancelClick);
    connect(ui.BOk, &QPushButton::clicked, this, &QDialog::close);
    connect(ui.Button1, &QToolButton::clicked, this, &TfImportDLG::Button1Click);
    connect(ui.Button2, &QToolButton::clicked, this, &TfImportDLG::Button2Click);
    // toggled fires for the button turned off as well as the one turned on; acting only on the one
    // turned on handles each change once.
    for (QRadioButton *r :
         {ui.rCharset_0, ui.rCharset_1, ui.rCharset_2, ui.rCharset_3, ui.rCharset_4})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                rCharsetClick();
        });
    // Polls the indexing of an ISO 2709 file; it is started in importIso2709 and stopped in
    // lookAtIndexing.
    m_indexPoll = new QTimer(this);
    connect(m_indexPoll, &QTimer::timeout, this, &TfImportDLG::lookAtIndexing);
    TLanguageDispatcher::Instance().Register(this, kWindow);
    m_main.SetFromOAI(false);
}

// One import under way.
struct TfImportDLG::TRun
{
    // Non-null for a file import and null for an XSL output import; the pointer is only compared
    // with null.
    QObject *sender = nullptr; // told apart from none only
    QStringList files;
    bool many = false;
    int limit = 0;
    // Index of the next file to take; importNext advances it before importing, so a resumed run
    // moves on to the following file.
    qsizetype next = 0;
    // read and failed stay true once any file set them (see fileDone); finishImport uses them to
    // decide whether to hand over.
    bool read = false;
    bool failed = false;
    // The results the file being read set aside, and its start.
    bool merge = false;
    TRecordList kept;
    quint32 keptCount = 0;
    quint32 keptSetCount = 0;
    TSortType keptOrder = TSortType::byAuthor;
    // Size of the import list before the current file was read; keptBack compares the size after
    // reading with it.
    int before = 0;
    // The ISO 2709 file being indexed.
    std::unique_ptr<TMarc_List> list;
};

TfImportDLG::~TfImportDLG() = default;

TfImportDLG::Format TfImportDLG::CurrentFormat() const
{
    const QRadioButton *buttons[] = {ui.rCharset_0, ui.rCharset_1, ui.rCharset_2, ui.rCharset_3,
                                     ui.rCharset_4};
    // The button index is the Format value, so the enum order has to follow rCharset_0 to
    // rCharset_4. SetFormat indexes the same array, so it needs a format from 0 to 4.
    for (int i = 0; i < 5; ++i)
        if (buttons[i]->isChecked())
            return Format(i);
    // No format chosen reads ISO 2709 in UTF-8.
    return IsoUtf8;
}

void TfImportDLG::SetFormat(Format format)
{
    QRadioButton *buttons[] = {ui.rCharset_0, ui.rCharset_1, ui.rCharset_2, ui.rCharset_3,
                               ui.rCharset_4};
    buttons[format]->setChecked(true);
}

QString TfImportDLG::FileFilter(Format format)
{
    if (format == Json)
        return u"File JSON (*.json);;All file (*)"_s;
    if (format == XmlUtf8)
        return u"File XML (*.xml);;All file (*)"_s;
    // All three ISO 2709 formats share this wide filter.
    return u"File REC (*.rec *.REC);;File Marc (*.mrc *.MRC);;File Dat (*.dat *.DAT);;"
           "File iso (*.iso *.ISO);;File JSON (*.json);;File text (*.txt *.TXT);;All file (*)"_s;
}

void TfImportDLG::rCharsetClick()
{
    // XML cannot be shown in the editor, so the option is greyed out while XML is chosen.
    ui.cEditor->setEnabled(CurrentFormat() != XmlUtf8);
}

void TfImportDLG::fillSites()
{
    // The main search's profile table, read without moving its row. Each
    // showing starts from the local profile, whatever was chosen last.
    TClientDataSet *table = m_main.RecordObject().CfgTable();
    ui.DBGSite->clear();
    // Lists hosts only when the table is open and has a HOSTNAME column. The row is put back only
    // when RecNo was positive.
    if (table && table->Active() && table->FindField(u"HOSTNAME"_s)) {
        const int row = table->RecNo();
        for (table->First(); !table->Eof(); table->Next())
            ui.DBGSite->addItem(table->FieldByName(u"HOSTNAME"_s).AsString());
        if (row > 0)
            table->SetRecNo(row);
    }
    // A negative index, when the local site is not found, leaves the combo box's own current item
    // in place.
    const int at = StartSiteIndex(*ui.DBGSite, m_main.Settings().LocalSite);
    if (at >= 0)
        ui.DBGSite->setCurrentIndex(at);
}

void TfImportDLG::SetFileName(const QString &fileName)
{
    ui.eFileName->setText(fileName);
    ui.MManyFiles->clear();
}

void TfImportDLG::SetMerge(bool merge)
{
    ui.cFusion->setChecked(merge);
}

void TfImportDLG::ShowStatus(const QString &text)
{
    ui.sBar->setText(text);
    // Painted now: the step that follows holds the thread.
    ui.sBar->repaint();
}

void TfImportDLG::ChooseSite(const QString &site)
{
    fillSites();
    // MatchFixedString matches the whole name without regard to case; when there is no match, the
    // local site chosen by fillSites stays.
    const int at = ui.DBGSite->findText(site, Qt::MatchFixedString);
    if (at >= 0)
        ui.DBGSite->setCurrentIndex(at);
}

QString TfImportDLG::chosenSite() const
{
    const QString site = rtl::Trim(ui.DBGSite->currentText());
    // A blank site name falls back to "OVRA".
    return site.isEmpty() ? u"OVRA"_s : site;
}

void TfImportDLG::showEvent(QShowEvent *event)
{
    // Merging is offered only while results are shown. Each showing also sets the format back to
    // XML.
    ui.cFusion->setEnabled(m_main.ResultsShown());
    SetFormat(XmlUtf8);
    ui.PBar->setValue(0);
    ui.sBar->clear();
    fillSites();
    ui.bImport->setEnabled(true);
    QDialog::showEvent(event);
}

void TfImportDLG::closeEvent(QCloseEvent *event)
{
    ui.PBar->setValue(0);
    QDialog::closeEvent(event);
}

void TfImportDLG::Button1Click()
{
    ui.MManyFiles->clear();
    const QString name = QFileDialog::getOpenFileName(this, QString(), m_main.ConfigFolder(),
                                                      FileFilter(CurrentFormat()));
    if (!name.isEmpty())
        ui.eFileName->setText(name);
}

void TfImportDLG::Button2Click()
{
    ui.eFileName->clear();
    ShowMessage(u"Select 2 files or more"_s);
    const QStringList names =
        QFileDialog::getOpenFileNames(this, QString(), m_main.ConfigFolder(), u"XML (*.xml)"_s);
    if (!names.isEmpty())
        ui.MManyFiles->setPlainText(names.join(u'\n'));
}

void TfImportDLG::BCancelClick()
{
    QApplication::processEvents();
    m_cancelled = true;
    // The main window's stop flag is shared with the import: fileDone, showIndexing and
    // loadIndexed all check it to end the run.
    m_main.StopImport() = true;
    close();
}

void TfImportDLG::MyOnDisplay()
{
    // Progress handler installed by bImportClick. The bar's maximum is the limit when one is set;
    // otherwise it only grows with the entry count. lCount is set once for non-XML formats, while
    // it still shows "0".
    TResultImport z = m_main.ResultImport();
    const int entries = z.RecordList().Count();
    if (entries == 0)
        return;
    z.RecordCount() = quint32(entries);
    const int limit = ui.eLimit->value();
    if (CurrentFormat() != XmlUtf8 && ui.lCount->text() == u"0"_s)
        ui.lCount->setText(QString::number(entries));
    const int maximum = limit > 0 ? limit : std::max(ui.PBar->maximum(), entries);
    if (ui.PBar->maximum() != maximum)
        ui.PBar->setMaximum(maximum);
    // The bar moves by hundredths: set for every record, it measured its
    // text each time, a sixth of the import's time.
    const int value = std::min(entries, maximum);
    const int shown = ui.PBar->value();
    // Example: with a maximum of 5000 the step is 50, so the bar moves at 50, 100 and so on, at
    // the maximum, or when the count falls below what is shown, as when another file starts.
    if (value < shown || value == maximum || value - shown >= std::max(maximum / 100, 1))
        ui.PBar->setValue(value);
}

void TfImportDLG::setBusy(bool busy)
{
    ui.bImport->setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TfImportDLG::loadProfile(const QString &host)
{
    TSiteConnection &site = m_main.ResultImport().Site();
    const Format format = CurrentFormat();
    // A missing profile is reported, but the import goes on with the site as it stands.
    if (!m_main.LoadSearchProfile(host))
        m_main.ShowMyMessage(
            (text(u"IDS_1"_s, u"Profil introuvable"_s) + u" : "_s + host).toHtmlEscaped());
    // The format chosen here says how the file is written, whatever the
    // profile says; XML reads its own encoding.
    if (format != XmlUtf8)
        site.Charset = charsetOf(format);
    if (ui.cISO5426->isChecked())
        site.Charset = TCharset::ISO5426;
    // XML files ask for the XML syntax and every other format for USmarc; Json also gets USmarc
    // here.
    site.PreferredSyntax = format == XmlUtf8 ? u"XML"_s : u"USmarc"_s;
}

// Converts ISO 2709 bytes to editor text under the format's charset, put on the site only for the
// conversion and restored afterwards, also when the conversion throws. A negative limit is passed
// as 0. count receives the value the conversion reports. With iso5426 set, the text is recoded
// from ISO 5426 to UTF-8 after conversion.
QString TfImportDLG::EditorText(TResultImport Z, const QByteArray &bytes, Format format,
                                bool iso5426, int limit, int &count)
{
    TCharset &charset = Z.Site().Charset;
    const TCharset kept = charset;
    charset = charsetOf(format);
    QString result;
    count = 0;
    try {
        result = Z.ISO2709ToText(withoutLineBreaks(bytes), quint32(std::max(limit, 0)), count);
    } catch (...) {
        charset = kept;
        throw;
    }
    charset = kept;
    if (iso5426)
        result = QString::fromUtf8(ISO5426ToUTF8(result.toUtf8()));
    return result;
}

void TfImportDLG::showEditor(QObject *Sender, const QString &fileName, int limit)
{
    QByteArray bytes;
    // Without a Sender the XSL output is shown when it is not empty; otherwise, and for every file
    // import, the file is read.
    const QString output = Sender ? QString() : m_main.XslOutput();
    if (!output.isEmpty()) {
        bytes = output.toUtf8();
    } else {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            ShowMessage(u"%1: %2"_s.arg(fileName, file.errorString()));
            return;
        }
        bytes = file.readAll();
    }
    int count = 0;
    const QString marc = EditorText(m_main.ResultImport(), bytes, CurrentFormat(),
                                    ui.cISO5426->isChecked(), limit, count);
    ui.lCount->setText(QString::number(count));
    // Shown modally; the import ends here without reading any record (importFile returns Nothing).
    TFMarcDisplay display(this);
    display.SetText(marc);
    display.exec();
}

TfImportDLG::Outcome TfImportDLG::importIso2709(QFile &file, int limit)
{
    TResultImport z = m_main.ResultImport();
    // Without progress, the whole file is read into memory and loaded without counting or
    // indexing.
    if (ui.cNoProgress->isChecked()) {
        z.LoadFromISO2709WithNoCount(withoutLineBreaks(file.readAll()), quint32(limit));
        return Outcome::Read;
    }
    auto list = std::make_unique<TMarc_List>();
    try {
        list->LoadFromFile(file.fileName());
    } catch (const std::exception &e) {
        ShowMessage(u"%1: %2"_s.arg(file.fileName(), QString::fromUtf8(e.what())));
        return Outcome::Failed;
    }
    m_run->list = std::move(list);
    // When indexing is already complete or a stop was asked, the records are loaded at once,
    // without starting the timer.
    if (showIndexing())
        return loadIndexed();
    // The indexing thread counts the records; the window stays usable (and
    // "Annuler" with it) while the dialog looks at its percentage. The
    // reading goes on once the indexing has ended.
    m_indexPoll->start(kIndexPollMs);
    return Outcome::Indexing;
}

bool TfImportDLG::showIndexing()
{
    // The percentage is shown capped at 100, since the value read may be larger.
    const int percent = m_run->list->percent.load(std::memory_order_relaxed);
    ui.sBar->setText(QString::asprintf("%.0f%%", double(std::min(percent, 100))));
    return percent >= 100 || m_main.StopImport();
}

void TfImportDLG::lookAtIndexing()
{
    // A tick can arrive after the run has ended or its list has been taken; the timer then just
    // stops.
    if (!m_run || !m_run->list) {
        m_indexPoll->stop();
        return;
    }
    if (!showIndexing())
        return;
    m_indexPoll->stop();
    // keptBack runs here, and not in importFile, because the file's reading ended only now;
    // fileDone then decides whether importNext goes on.
    if (fileDone(keptBack(loadIndexed())))
        importNext();
    else
        finishImport();
}

TfImportDLG::Outcome TfImportDLG::loadIndexed()
{
    TResultImport z = m_main.ResultImport();
    // Moved out of the run so that the list is freed when this returns, on either path.
    const std::unique_ptr<TMarc_List> list = std::move(m_run->list);
    if (m_main.StopImport()) {
        list->LoadFromFileStop();
        return Outcome::Nothing;
    }
    const int limit = m_run->limit;
    ShowStatus(u"Count records..."_s);
    const int count = list->GetCount();
    z.RecordCount() = quint32(count);
    // Example: a limit of 100 with 40 records gives a maximum of 40; no limit with 0 records gives
    // 1, so the maximum is never zero.
    ui.PBar->setMaximum(std::max(limit > 0 ? std::min(limit, count) : count, 1));
    ui.lCount->setText(QString::number(count));
    ui.sBar->setText(u"Import records..."_s);
    z.LoadFromISO2709(QString(), limit > 0 ? limit + 1 : 0, *list, ui.cApplyFilter->isChecked());
    return Outcome::Read;
}

TfImportDLG::Outcome TfImportDLG::importFile(QObject *Sender, const QString &fileName, int limit)
{
    TResultImport z = m_main.ResultImport();
    TListSettings &order = m_main.ListSettings();
    const Format format = CurrentFormat();
    const bool fromOai = m_main.FromOAI();
    QFile file(fileName);
    // Only file imports open the file: an empty name gives Nothing and a failed open gives Failed.
    // The file stays open for the readers below.
    if (Sender) {
        if (fileName.isEmpty())
            return Outcome::Nothing;
        if (!file.open(QIODevice::ReadOnly)) {
            ShowMessage(u"%1: %2"_s.arg(fileName, file.errorString()));
            return Outcome::Failed;
        }
        m_main.SetStatusPanel(3, fileName);
        ShowStatus(u"Open and read file..."_s);
    }
    ui.lCount->setText(u"0"_s);
    // The editor applies only when it is checked, enabled (that is, not XML) and the format is not
    // JSON. It only displays, so nothing is imported.
    if (ui.cEditor->isChecked() && ui.cEditor->isEnabled() && format != Json) {
        showEditor(Sender, fileName, limit);
        return Outcome::Nothing;
    }
    // Any name containing ".xml", in any case, is refused for the ISO 2709 formats.
    if (Sender && isIso(format) && fileName.contains(u".xml"_s, Qt::CaseInsensitive)) {
        ShowMessage(u"Le format n'est pas le bon pour ce genre de fichier"_s);
        return Outcome::Failed;
    }
    if (Sender && format == XmlUtf8 && !looksLikeXml(file)) {
        // The parser's own words would quote the file's binary bytes.
        ShowMessage(text(u"IDS_5801"_s, u"%1 n'est pas un fichier XML. S'il contient des notices "
                                        "ISO 2709, choisissez un format ISO 2709."_s)
                        .arg(QDir::toNativeSeparators(fileName)));
        return Outcome::Failed;
    }
    QString output;
    if (!Sender) {
        output = m_main.XslOutput();
        if (output.isEmpty())
            return Outcome::Nothing; // the records are in the list already
        // Output for MARC-8 or UTF-8 ISO 2709 must contain at least one U+001D character; Latin-1
        // output is not checked.
        if (isIso(format) && format != IsoAnsi && !output.contains(QChar(0x1D))) {
            m_main.ShowMyMessage(text(u"IDS_0"_s, u"Le format de ce fichier n'est pas correct"_s));
            return Outcome::Failed;
        }
    }

    // Without merging, the results are set aside: they come back when this
    // file gives no record, with their counts and order, so that the record
    // number and the records themselves show again.
    TRun &run = *m_run;
    // The counts and sort order are saved in every case, but the records are moved out and the
    // list cleared only when not merging.
    run.merge = ui.cFusion->isChecked();
    run.kept = TRecordList();
    run.keptCount = z.RecordCount();
    run.keptSetCount = z.SetRecordCount();
    run.keptOrder = order.SortResult;
    if (!run.merge) {
        run.kept = std::move(z.RecordList());
        z.Clear();
        order.SortResult = TSortType::byAuthor;
    }
    m_main.ApplyFilter();
    // A harvest reads under the OAI site; otherwise it reads under the chosen site, which is
    // "OVRA" when none is chosen.
    const QString host = fromOai ? m_main.OaiSite() : chosenSite();
    z.Site().HostName = host;
    m_main.SetSiteBox(host);
    loadProfile(host);

    ui.sBar->setText(u"Import records..."_s);
    // Counted after the clear above, so without merging this is 0.
    run.before = z.RecordList().Count();
    Outcome outcome = Outcome::Read;
    if (format == Json) {
        outcome = m_main.LoadJsonFromFile(fileName) ? Outcome::Read : Outcome::Failed;
    } else if (format == XmlUtf8) {
        if (!Sender) {
            if (fromOai) {
                // Harvested output loses its "marc:" prefix so that the XML reader finds
                // unprefixed elements.
                output.replace(u"<marc:"_s, u"<"_s);
                output.replace(u"</marc:"_s, u"</"_s);
            }
            z.LoadFromXMLFile(output, limit, false);
        } else {
            z.LoadFromXMLFile(file, limit, false);
        }
    } else if (!Sender) {
        z.LoadFromISO2709WithNoCount(withoutLineBreaks(output.toUtf8()), quint32(limit));
    } else {
        outcome = importIso2709(file, limit);
    }
    // An Indexing outcome returns untouched; keptBack runs later, in lookAtIndexing.
    return outcome == Outcome::Indexing ? outcome : keptBack(outcome);
}

TfImportDLG::Outcome TfImportDLG::keptBack(Outcome outcome)
{
    TResultImport z = m_main.ResultImport();
    TRun &run = *m_run;
    // Example: 12 results set aside and a file giving no record brings the 12 back with their
    // counts and sort order. Failed is returned so that the run stops there.
    if (!run.merge && z.RecordList().Count() == run.before && !run.kept.IsEmpty()) {
        z.RecordList() = std::move(run.kept);
        z.RecordCount() = run.keptCount;
        z.SetRecordCount() = run.keptSetCount;
        m_main.ListSettings().SortResult = run.keptOrder;
        return Outcome::Failed;
    }
    return outcome;
}

void TfImportDLG::handOver(int limit)
{
    TRecordList &results = m_main.Results();
    const bool fromOai = m_main.FromOAI();
    if (!results.IsEmpty()) {
        ui.sBar->setText(u"Indexation..."_s);
        if (limit > 0)
            ui.PBar->setMaximum(limit);
        const bool iso5426 = ui.cISO5426->isChecked();
        // Walks backwards because Delete(i) shifts the entries after i; going down keeps the
        // unvisited indexes valid.
        for (int i = results.Count() - 1; i >= 0; --i) {
            TRecord *entry = results.Objects(i);
            if (iso5426) {
                // Composed to NFC and stripped of U+034F before the record is handed over.
                QString marc = entry->MARC().normalized(QString::NormalizationForm_C);
                marc.remove(QChar(0x034F));
                entry->setMARC(marc);
            }
            // A harvested record goes through the site's conversion; one
            // that a script refuses is not handed over.
            if (fromOai) {
                const QString converted = m_main.ConvertHarvested(*entry);
                if (converted.isEmpty())
                    results.Delete(i);
                else
                    entry->setMARC(converted);
            }
        }
        ui.PBar->setValue(ui.PBar->maximum());
    }
    // The panel shows the count from lCount, then "/", then the number of records that remain
    // after the conversion.
    m_main.SetStatusPanel(1, ui.lCount->text() + u"/"_s + QString::number(results.Count()));
    ui.sBar->setText(u"Tree build..."_s);
    if (ui.cNoDisplay->isChecked())
        m_main.SetNoDisplay(true);
    m_main.HandOverImport();
}

void TfImportDLG::endImport()
{
    // Removes the handlers installed by bImportClick, so later imports from other commands do not
    // update this window.
    m_main.ResultImport().SetImportEvents(nullptr, nullptr);
    m_running = false;
    setBusy(false);
}

void TfImportDLG::bImportClick(QObject *Sender)
{
    if (m_running)
        return;
    TResultImport z = m_main.ResultImport();
    // A multi-file list forces XML; with more than one file, merging is forced so that the files
    // add up in one result list.
    const QStringList many = fileLines(ui.MManyFiles->toPlainText());
    if (!many.isEmpty())
        SetFormat(XmlUtf8);
    QStringList files = many.isEmpty() ? QStringList{rtl::Trim(ui.eFileName->text())} : many;
    // A button click with an empty name does nothing; a null Sender goes on, and importFile then
    // reads the XSL output.
    if (Sender && files.first().isEmpty())
        return;
    if (many.size() > 1)
        ui.cFusion->setChecked(true);

    m_running = true;
    m_cancelled = false;
    m_started.start();
    m_main.StopImport() = false;
    setBusy(true);
    // Each import installs its handlers: another command may have put its
    // own in their place.
    z.SetImportEvents([this] { MyOnDisplay(); },
                      [this, z]() mutable {
                          // Only for XML is the bar's maximum and count taken from the record
                          // count when this handler is called; at least 1 keeps the maximum above
                          // zero.
                          if (CurrentFormat() == XmlUtf8) {
                              ui.PBar->setMaximum(std::max<int>(int(z.RecordCount()), 1));
                              ui.lCount->setText(QString::number(z.RecordCount()));
                          }
                      });
    ui.PBar->setValue(0);
    // A fresh run each time, so flags and records set aside by an earlier run cannot leak into
    // this one.
    m_run = std::make_unique<TRun>();
    m_run->sender = Sender;
    m_run->files = files;
    m_run->many = many.size() > 1;
    m_run->limit = ui.eLimit->value();
    importNext();
}

void TfImportDLG::importNext()
{
    TRun &run = *m_run;
    while (run.next < run.files.size()) {
        const QString name = run.files.at(run.next++);
        if (run.many)
            ui.eFileName->setText(name);
        const Outcome outcome = importFile(run.sender, name, run.limit);
        // The reading goes on once the file is indexed (lookAtIndexing).
        if (outcome == Outcome::Indexing)
            return;
        if (!fileDone(outcome))
            break;
    }
    finishImport();
}

bool TfImportDLG::fileDone(Outcome outcome)
{
    TRun &run = *m_run;
    // Both flags only ever turn on; a Nothing outcome changes neither.
    run.read = run.read || outcome == Outcome::Read;
    run.failed = run.failed || outcome == Outcome::Failed;
    // Goes on after Read or Nothing, and stops after Failed or when a stop was asked.
    return !m_main.StopImport() && outcome != Outcome::Failed;
}

void TfImportDLG::finishImport()
{
    // Taking m_run ends the run here. The guard runs the queued actions after everything below,
    // also after the early return. exchange empties the queue first, so an action queued while
    // they run, when m_running is false, runs at once.
    const std::unique_ptr<TRun> run = std::move(m_run);
    // What waited for the import's end comes last, as after a call that
    // returned with the import done.
    const auto after = qScopeGuard([this] {
        for (const std::function<void()> &then : std::exchange(m_afterImport, {}))
            then();
    });
    // Example: a file import that read nothing, or any import that failed, keeps the window open
    // with the old results. An XSL import giving Nothing and no failure still hands over the
    // records already in the list.
    if (!run->read && (run->failed || run->sender)) {
        // Nothing was read: the results stay as they were, the window open.
        endImport();
        return;
    }
    handOver(run->limit);
    if (run->many)
        m_main.RemoveDuplicates();
    endImport();
    // Example: 125 seconds shows "Done in 2 mm 5 ss".
    const qint64 seconds = m_started.elapsed() / 1000;
    ui.sBar->setText(
        QString::asprintf("Done in %d mm %d ss", int(seconds / 60), int(seconds % 60)));
    // A harvest keeps the window open and shows no first result. A cancelled import does not close
    // it here, since BCancelClick has already closed it.
    if (!m_main.FromOAI()) {
        m_main.ShowFirstResult();
        if (!m_cancelled)
            close();
    }
}

void TfImportDLG::AfterImport(std::function<void()> then)
{
    // Queued while an import runs and called by finishImport; otherwise called at once.
    if (m_running)
        m_afterImport.push_back(std::move(then));
    else
        then();
}
