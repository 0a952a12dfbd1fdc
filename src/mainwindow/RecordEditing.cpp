// The commands on the record of the record page: its conversion to the local
// format with the site's scripts, the paste, the macros, the XML page's tools
// and the transliteration of the field grid.

#include "mainwindow/RecordEditing.h"

#include "mainwindow/RecordDisplay.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "mainwindow/uSearchPage.h"

#include "dialogs/uISBNCheck.h"
#include "gui/LanguageDispatcher.h"
#include "platform/Ansi.h"
#include "platform/ClientDataSet.h"
#include "platform/ConvertError.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_sru.h"
#include "search/uZ3950compo_thrd.h"
#include "search/uZ3950compo_transform.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QShortcut>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The record object's leader as a labelled-text record gets it.
const QString kLabelledTextLeader = u"xxxxxnam a22yyyyy a 4500"_s;
// A record object without a leader gets this one when a combo writes to it.
const QString kDefaultLeader = u"xxxxxnam a22yyyyy a 4500"_s;

// The record's control number: the trimmed text after the tag of its first
// 001 line.
QString bibIdOf(const QStringList &lines)
{
    // The first line starting with "001" wins; a bare "001" gives an empty id.
    for (const QString &line : lines)
        if (line.startsWith(u"001"_s))
            return rtl::Trim(line.mid(3));
    return {};
}

// The words of a script's condition operator, as the refusal message says it.
QString operatorWords(const QString &op)
{
    const QString o = rtl::Trim(op);
    if (o == u"%"_s)
        return u"contains"_s;
    if (o == u"<>"_s)
        return u"contains no"_s;
    if (o == u"="_s)
        return u"equal to"_s;
    if (o == u"+"_s)
        return u"exist"_s;
    if (o == u"-"_s)
        return u"does not exist"_s;
    // An unknown operator is returned as given, untrimmed.
    return op;
}

} // namespace

TRecordEditing::TRecordEditing(TRecordPage &record, TResultPage &results, TSearchPage &search,
                               TZ3950 &z3950, TZ3950Thrd &runner, TSRU &sru,
                               TRecordCopy &recordCopy, IMainWindow &forDialogs, QWidget &window,
                               QTabWidget &pages, const TActions &actions, TWindowHooks hooks,
                               THooks editing)
    : m_record(record)
    , m_results(results)
    , m_search(search)
    , m_z3950(z3950)
    , m_runner(runner)
    , m_sru(sru)
    , m_recordCopy(recordCopy)
    , m_forDialogs(forDialogs)
    , m_parent(window)
    , m_pages(pages)
    , m_actions(actions)
    , m_window(std::move(hooks))
    , m_hooks(std::move(editing))
{
    SetUpRecordEditing();
}

void TRecordEditing::SetUpRecordEditing()
{
    QAction *transform = m_actions.aTransform;
    connect(transform, &QAction::triggered, this,
            [this, transform] { aTransformExecute(transform); });
    connect(m_actions.ISBNValidate, &QAction::triggered, this, &TRecordEditing::ISBNValidateClick);
    connect(m_actions.aPasteFromClipboard, &QAction::triggered, this,
            &TRecordEditing::aPasteFromClipboardExecute);
    connect(m_actions.aHelpMacro, &QAction::triggered, this, &TRecordEditing::aHelpMacroExecute);
    // The macro keys are the window's: they work on whichever page is shown.
    for (int key = 2; key <= 5; ++key) {
        // Key 2 maps to F2, up to key 5 mapping to F5; the shortcuts are named "F2" to "F5".
        auto *shortcut = new QShortcut(QKeySequence(Qt::Key_F1 + key - 1), &m_parent);
        shortcut->setObjectName(u"F%1"_s.arg(key));
        connect(shortcut, &QShortcut::activated, this, [this, key] { MacroKey(key); });
    }
    connect(&m_record, &TRecordPage::marcTextChanged, this, &TRecordEditing::MemoXChange);
    connect(&m_record, &TRecordPage::langChanged, this,
            [this](const QString &text) { m_z3950.Notice->Lang = text; });
    connect(&m_record, &TRecordPage::countryChanged, this,
            [this](const QString &text) { m_z3950.Notice->Country = text; });
    connect(&m_record, &TRecordPage::xmlToolClicked, this, &TRecordEditing::XmlToolClick);
    connect(m_actions.aSort, &QAction::triggered, this, &TRecordEditing::aSortExecute);
    connect(&m_record, &TRecordPage::typeOrLevelEdited, this, &TRecordEditing::CTypeChange);
    connect(&m_record, &TRecordPage::leaderEditRequested, this,
            &TRecordEditing::Modifierleleader1Click);

    // The field grid's menu offers the transliteration files of the
    // configuration folder.
    if (auto *menu = m_results.GridMenu()) {
        auto *transliterate = menu->addMenu(MainText(u"Transliterate"_s));
        transliterate->setObjectName(u"Transliterate"_s);
        // The submenu is rebuilt each time the menu opens, so it follows the current list of
        // transliteration files.
        connect(menu, &QMenu::aboutToShow, this, [this, transliterate] {
            transliterate->clear();
            for (const QString &file : std::as_const(m_z3950.TransliterationFiles)) {
                QString caption = QFileInfo(file).fileName();
                // One leading "&" is dropped and the rest are doubled so QMenu shows them as text,
                // not as shortcut marks: "a&b.txt" becomes "a&&b.txt" and shows as "a&b.txt".
                if (caption.startsWith(u'&'))
                    caption.remove(0, 1);
                transliterate->addAction(caption.replace(u'&', u"&&"_s), this,
                                         [this, file] { MyOnClick(file); });
            }
            // With no files the submenu stays visible but disabled.
            transliterate->setEnabled(!transliterate->isEmpty());
        });
    }
}

void TRecordEditing::ISBNValidateClick()
{
    // Runs modally; the dialog ends before this returns.
    TFISBN checker(m_forDialogs, &m_parent);
    checker.exec();
}

// ---------------------------------------------------------------------------
// Conversion to the local format

void TRecordEditing::aTransformExecute(QObject *Sender)
{
    // The memo's text: the cataloguer's edit of the record, if any.
    TransformLines(rtl::SplitListText(m_record.MarcText()), Sender);
}

// Returns nullopt after a refusal with a message, an empty list when a site script refuses the
// record, and otherwise the lines as the memo gives them back after they are written to it.
std::optional<QStringList> TRecordEditing::TransformLines(QStringList L, QObject *Sender)
{
    Q_UNUSED(Sender);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor is restored on every exit, including the returns inside the try.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    TRecordPage &record = m_record;
    try {
        // 1. The site: an item of the box, or a profile of the table (the
        // box lists only the sites to search).
        const auto knownSite = [&] {
            // Checked in order: the site listed in the box, then a profile already loaded, then
            // loading the profile.
            return record.SelectListedSite() || m_z3950.ProfileLoaded(record.Site()) ||
                   m_z3950.LoadFromProfile(record.Site());
        };
        // Outside the export dialog an unknown site ends the conversion; while ExportDialogOpen is
        // set, the current host name replaces it and the conversion goes on.
        if (!record.Site().isEmpty() && !knownSite()) {
            if (!ExportDialogOpen) {
                m_window.ShowMyMessage(MainText(u"IDS_15"_s));
                return std::nullopt;
            }
            record.SetSite(m_z3950.HostName);
        }
        if (record.Site().isEmpty()) {
            m_window.ShowMyMessage(MainText(u"IDS_126"_s));
            return std::nullopt;
        }
        // Checked again after the site may have been replaced: this time it only warns and goes
        // on.
        if (!knownSite())
            m_window.ShowMyMessage(MainText(u"IDS_15"_s));

        // 2. A run of entries of one site reads its profile once.
        const QString siteName = record.Site();
        if (!m_z3950.ProfileLoaded(siteName))
            m_z3950.LoadFromProfile(siteName);
        record.ShowSiteLabel(siteName);
        TVikNotice &notice = *m_z3950.Notice;

        // 3. Labelled text; an empty memo takes the clipboard's.
        if (notice.FormatMarc == 0) {
            const QString before = record.MarcText();
            // An empty work list means the memo was empty, so the clipboard's text is taken as the
            // record.
            const bool pasted = L.isEmpty();
            if (pasted) {
                const QString text = QApplication::clipboard()->text();
                m_results.SetReceivedText(text);
                record.SetMarcText(text);
                m_recordCopy.Take(rtl::SplitListText(text));
            }
            // After a paste the record copy holds the clipboard's lines, so those are what
            // LoadFromLibelle reads.
            notice.Source = m_recordCopy.Lines();
            notice.LoadFromLibelle(siteName, record.Lang(), record.Country());
            notice.SetLeader(kLabelledTextLeader);
            // When the memo holds at most one block afterwards, the text from before this step is
            // put back.
            if (record.Memo().document()->blockCount() <= 1)
                record.SetMarcText(before);
            if (pasted)
                L = rtl::SplitListText(record.MarcText());
        }

        // 4. The work list, its leader line first.
        const QString bibId = bibIdOf(L);
        QString leader;
        // A work list without an LDR first line gets the notice's leader; one with it gives its
        // leader to the notice.
        if (L.isEmpty() || !L.first().startsWith(u"LDR"_s)) {
            leader = notice.Leader();
            L.prepend(u"LDR "_s + leader);
        } else {
            leader = rtl::Trim(L.first().mid(3));
            notice.SetLeader(leader);
        }

        // 5. The conversion's reading of the record; the work list is read
        // again below only where a step changed it.
        notice.Clear();
        notice.SetLeader(leader);
        // Without scripts the copy-time changes convert it (step 8): a
        // second conversion would read MARC 21 as UNIMARC and lose fields.
        if ((notice.FormatMarc == 2 || notice.FormatMarc == 3) && m_z3950.TransformByScript)
            L = rtl::SplitListText(notice.TransformMarc21(rtl::ListText(L)));
        notice.setTextMARC(L);
        // Set to false whenever the work list changes after setTextMARC, so TransformNotice knows
        // whether the notice's own reading still matches it.
        bool parsed = true;

        // 6.
        if (rtl::SameText(m_z3950.PreferredSyntax, u"XML"_s) ||
            rtl::SameText(m_z3950.PreferredSyntax, u"OPAC"_s)) {
            try {
                QStringList fromXml;
                // Only on success does the XML's MARC replace the work list; otherwise the list
                // goes on as it was.
                if (m_z3950.xmlToMarc(rtl::ListText(L), fromXml)) {
                    L = rtl::SplitLinesAtLineEnds(std::move(fromXml));
                    parsed = false;
                }
            } catch (const std::exception &) {
                // Any exception of the XML step ends the conversion with a message.
                m_window.ShowMyMessage(MainText(u"IDS_3"_s));
                return std::nullopt;
            }
        }

        // 7. and 8.
        const bool scripts = m_z3950.TransformByScript;
        // Scripts run here, before TransformNotice, unless the profile runs them after it; a
        // refusal returns an empty list, not nullopt.
        if (scripts && !m_z3950.ApplyFilterAfter) {
            parsed = false;
            if (!RunSiteScripts(L, leader))
                return QStringList();
        }
        // When the notice read no text, the result is empty and step 9 clears the memo.
        if (!notice.TextMARC().isEmpty()) {
            L = m_z3950.TransformNotice(L, parsed);
            if (scripts && m_z3950.ApplyFilterAfter && !RunSiteScripts(L, leader))
                return QStringList();
            if (!bibId.isEmpty()) {
                bool replaced = false;
                for (QString &line : L) {
                    if (line.contains(u"@BIBID@"_s)) {
                        line = ReplaceAllChunked(line, u"@BIBID@"_s, bibId);
                        replaced = true;
                    }
                }
                if (replaced)
                    L = rtl::SplitLinesAtLineEnds(std::move(L));
            }
            // Each invalid ISBN gets its own message; the conversion goes on either way.
            if (notice.CheckISBN)
                CheckRecordISBNs(L);
        } else {
            L.clear();
        }

        // 9.
        record.SetMarcText(L.join(u'\n'));
        return recorddisplay::LinesAsShown(std::move(L));
    } catch (const EMessageError &e) {
        // ShowMyMessage takes markup elsewhere (aHelpMacroExecute passes "<br>"), so exception
        // text is escaped before it is shown.
        m_window.ShowMyMessage(TfMain::EscapeForMessage(e.message()));
    } catch (const std::exception &e) {
        m_window.ShowMyMessage(TfMain::EscapeForMessage(QString::fromUtf8(e.what())));
    }
    return std::nullopt;
}

void TRecordEditing::CheckRecordISBNs(const QStringList &lines)
{
    for (const QString &isbn : ISBNsOfRecord(lines)) {
        bool valid = false;
        try {
            // ValidateISBN can throw EConvertError, which leaves valid false.
            valid = ValidateISBN(isbn).valid;
        } catch (const EConvertError &) {
            // A letter among the digits: not an ISBN either.
        }
        if (!valid)
            m_window.ShowMyMessage(TfMain::EscapeForMessage(u"ISBN "_s + isbn + u" invalid"_s));
    }
}

// The scripts of the site's profile, in turn, on the work list. They work on
// a copy of the text being converted, never on a stored entry: the export
// converts entries that are not the current one.
bool TRecordEditing::RunSiteScripts(QStringList &L, QString &leader)
{
    // Scripts see only the fields: the leader travels separately through R, and the LDR line is
    // taken out even when no script runs.
    if (!L.isEmpty() && L.first().startsWith(u"LDR"_s)) {
        leader = rtl::Trim(L.first().mid(3));
        L.removeFirst();
    }
    const QStringList files = m_z3950.ProfileScriptFiles();
    if (files.isEmpty())
        return true;

    TRecord R;
    R.setLeader(leader);
    TTransform engine;
    engine.Leader = R.Leader();
    for (const QString &path : files) {
        // A missing script file stops the later scripts but still returns true, so changes made by
        // earlier scripts are kept.
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            const QString name = path.isEmpty() ? u"#SCRIPTFILE"_s : path;
            m_window.ShowMyMessage(
                TfMain::EscapeForMessage(name + u" missing\r\nNo transformation"_s));
            break;
        }
        TClientDataSet script;
        try {
            script.LoadFromFile(path);
        } catch (const EDatabaseError &e) {
            m_window.ShowMyMessage(
                TfMain::EscapeForMessage(MainText(u"IDS_125"_s) + path + u'\r' + e.message()));
            break;
        }
        try {
            // A false result means a script condition refused the record.
            if (!m_z3950.RunScriptRows(engine, script, L, &R)) {
                // A record refused while harvesting from OAI is cleared without a message.
                if (m_hooks.FromOAI()) {
                    m_z3950.Notice->TextMARC().clear();
                    m_record.ClearMarcText();
                    leader = R.Leader();
                    return false;
                }
                m_hooks.Refused();
                // The refusal message shows the condition of the zone line that refused the
                // record, its operator in words.
                const TCustomZone &c = engine.ZoneLine.Condition;
                ShowMessage(u"Cette notice ne peut être importée:\r\nZone: "_s + c.Zone +
                            u"\r\nCondition: "_s + operatorWords(c.op) + u"\r\nValue: "_s +
                            c.Value);
                m_record.ClearMarcText();
                m_hooks.EmptyBrowser();
                m_record.ClearAuthorities();
                leader = R.Leader();
                return false;
            }
        } catch (const std::exception &e) {
            const auto *message = dynamic_cast<const EMessageError *>(&e);
            ShowMessage(u"Script error : "_s +
                        (message ? message->message() : QString::fromUtf8(e.what())));
        }
        // Shown after each script, since any script may change R's leader.
        m_record.ShowLeader(R.Leader());
    }
    leader = R.Leader();
    return true;
}

// ---------------------------------------------------------------------------
// Pasting a record

namespace {

// HTML character references of a web display made characters; an unknown
// one stays as it is.
QString decodeCharacterReferences(const QString &text)
{
    // Decimal references take up to 7 digits, hex ones up to 6, named ones 2 to 8 letters; only
    // the named ones listed below are known.
    static const QRegularExpression reference(
        u"&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"_s);
    static const QHash<QString, QString> named{{u"amp"_s, u"&"_s},  {u"lt"_s, u"<"_s},
                                               {u"gt"_s, u">"_s},   {u"quot"_s, u"\""_s},
                                               {u"apos"_s, u"'"_s}, {u"nbsp"_s, u" "_s}};
    QString out;
    qsizetype from = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        QString replacement;
        if (name.startsWith(u'#')) {
            bool ok = false;
            const uint code = name.at(1).toLower() == u'x' ? name.mid(2).toUInt(&ok, 16)
                                                           : name.mid(1).toUInt(&ok, 10);
            // Zero, surrogate code points and values past U+10FFFF give no replacement, so the
            // reference stays as it is.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
                replacement = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        } else {
            replacement = named.value(name);
        }
        // A skipped reference leaves from where it was, so it is copied with the next piece of
        // text.
        if (replacement.isEmpty())
            continue;
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += replacement;
        from = m.capturedEnd();
    }
    // With no replacement made, the text is returned unchanged. Example: "a &amp; b" becomes "a &
    // b", while "&foo;" stays.
    if (from == 0)
        return text;
    out += QStringView(text).mid(from);
    return out;
}

// Marks of web displays: the double dagger for "$", direction marks, TABs.
QString withoutDisplayMarks(QString text)
{
    // U+2021, the double dagger, becomes "$"; U+200E and U+200F, the direction marks, are removed.
    text.replace(u'\u2021', u'$');
    text.remove(u'\u200E');
    text.remove(u'\u200F');
    text.replace(u'\t', u' ');
    return text;
}

// A tag line of a vertical layout: a tag alone on its line.
bool isTagLine(const QString &line)
{
    const QString tag = rtl::Trim(line);
    // Compared by character code: "245" passes, while "000" and "LDR" do not.
    return tag.size() == 3 && tag > u"000"_s && tag <= u"999"_s && !tag.contains(u' ');
}

// A leader as catalogues show it: 24 characters, the record length, the
// indicator and subfield-code counts and the base address in digits, and
// the entry map "4500" at its end.
bool isLeaderText(const QString &line)
{
    // Positions 0 to 4 are the record length, 10 and 11 the two counts, and 12 to 16 the base
    // address. "01234nam a2200289 a 4500" passes: 01234, 22 and 00289 are digits.
    if (line.size() != 24 || !line.endsWith(u"4500"_s))
        return false;
    const auto digits = [&line](int from, int count) {
        for (int i = from; i < from + count; ++i)
            if (!line.at(i).isDigit())
                return false;
        return true;
    };
    return digits(0, 5) && digits(10, 2) && digits(12, 5);
}

} // namespace

QString TRecordEditing::NormalizePastedMarc(const QString &text)
{
    // Marks are removed before references are decoded; then a blank line between two lines is
    // folded away, and each line is trimmed.
    QString t = withoutDisplayMarks(rtl::Trim(text));
    t = decodeCharacterReferences(t);
    t.replace(u"\r\n\r\n"_s, u"\r\n"_s);
    QStringList lines = rtl::SplitListText(t);
    for (QString &line : lines)
        line = rtl::Trim(line);

    // Vertical when the first 001 line is the bare tag, its data on the lines after it.
    bool vertical = false;
    for (const QString &line : std::as_const(lines)) {
        if (line.startsWith(u"001"_s)) {
            vertical = line == u"001"_s;
            break;
        }
    }

    // Header lines of the display before the record: the leader may be
    // among them.
    QString leader;
    // Only when the first line does not start with a digit are the lines before 001 dropped. Each
    // dropped line with a blank sets the leader to what follows its first blank, and a dropped
    // line of exactly 22 characters becomes the leader whole; a later dropped line overrides an
    // earlier one.
    if (!lines.isEmpty() && !(lines.first().size() > 0 && lines.first().at(0).isDigit())) {
        while (!lines.isEmpty() && !lines.first().startsWith(u"001"_s)) {
            const QString dropped = lines.takeFirst();
            const qsizetype blank = dropped.indexOf(u' ');
            if (blank >= 0)
                leader = rtl::Trim(dropped.mid(blank + 1));
            if (dropped.size() == 22)
                leader = dropped;
        }
    }

    // A leader copied as the record's first line, bare: it is the leader,
    // not a field of tag "000".
    if (leader.isEmpty() && !lines.isEmpty() && isLeaderText(lines.first()))
        leader = lines.takeFirst();

    QStringList fields;
    if (vertical) {
        // In a vertical layout each tag line starts a field and each following line is added to it
        // after a blank; the first line always starts a field.
        for (const QString &line : std::as_const(lines)) {
            if (isTagLine(line) || fields.isEmpty())
                fields.append(line);
            else
                fields.last() += u' ' + line;
        }
    } else {
        fields = lines;
    }
    for (QString &field : fields)
        field = rtl::Trim(field);
    if (!leader.isEmpty())
        fields.prepend(u"LDR "_s + leader);

    for (QString &field : fields) {
        const QString tag = field.left(3);
        if (field.startsWith(u"LDR"_s))
            continue;
        // Fields below "010" are control fields: tag, blank, trimmed data, no indicators.
        if (tag < u"010"_s) {
            field = tag + u' ' + rtl::Trim(field.mid(3));
            continue;
        }
        // A field with no "$" is kept as written.
        const qsizetype dollar = field.indexOf(u'$');
        if (dollar < 0)
            continue;
        QString subfields = field.mid(dollar);
        while (subfields.contains(u"  "_s))
            subfields.replace(u"  "_s, u" "_s);
        // Non-blank characters in the first half of the text between tag and "$" become the first
        // indicator, those in the second half the second. "245 10 $a Title" has " 10 ": "1" at 1
        // goes first and "0" at 2 goes second; "24510$a" has "10", giving the same.
        const QString indicators = field.mid(3, dollar - 3);
        QChar i1 = u' ';
        QChar i2 = u' ';
        for (qsizetype i = 0; i < indicators.size(); ++i) {
            if (indicators.at(i) == u' ')
                continue;
            if (2 * i < indicators.size())
                i1 = indicators.at(i);
            else
                i2 = indicators.at(i);
        }
        // A missing indicator stays a blank, so "24510 $a" and "245 10 $a" both become "245 10
        // $a".
        field = tag + u' ' + i1 + i2 + u' ' + subfields;
    }
    return fields.join(u"\r\n"_s);
}

QString TRecordEditing::RepairUtf8ShownAsAnsi(const QString &text)
{
    // Only text that the ANSI code page can encode is turned back into bytes and decoded again by
    // ansi::decodeUtf8OrAnsi; other text is returned unchanged.
    if (!ansi::canEncode(text))
        return text;
    return ansi::decodeUtf8OrAnsi(ansi::encode(text));
}

bool TRecordEditing::PasteSiteChosen()
{
    // Without a site the paste stops: the user is sent to the record page to choose one and must
    // paste again.
    if (!m_record.Site().isEmpty())
        return true;
    ShowMessage(u"Source?"_s);
    m_window.ShowPage(&m_record);
    m_record.ChooseSite();
    return false;
}

void TRecordEditing::aPasteFromClipboardExecute()
{
    if (!PasteSiteChosen())
        return;
    // The clipboard is read and judged before anything is emptied: a paste
    // of something else leaves the record and the list as they were.
    QString t = rtl::Trim(QApplication::clipboard()->text());
    if (t.isEmpty()) {
        m_window.ShowMyMessage(u"Nothing in clipboard"_s);
        return;
    }
    // Accepted starts are an XML declaration, "00" and "LDR"; anything else leaves the record and
    // list untouched.
    if (!t.startsWith(u"<?xml"_s) && !t.startsWith(u"00"_s) && !t.startsWith(u"LDR"_s)) {
        ShowMessage(u"Not a MARC or MarcXML record"_s);
        return;
    }

    // With merge checked, the earlier results and the search state are kept and the pasted record
    // is added to them.
    const bool merge = m_search.MergeChecked();
    m_hooks.BeginPaste();
    m_z3950.OnDisplayRecord = nullptr;
    m_z3950.StopImport = false;
    if (!merge) {
        m_results.ClearTree();
        if (m_runner.RecordList.Count() > 0)
            m_runner.Clear();
        m_z3950.Clear();
        m_sru.Clear();
    }
    m_window.ShowPage(&m_record);
    m_record.ShowAuthorities(false);
    m_results.HideCover();
    m_recordCopy.Clear();
    m_window.LoadGrid({});
    m_record.ClearMarcText();
    m_results.ClearReceivedText();

    t = withoutDisplayMarks(t);
    // U+034F, the combining grapheme joiner, is removed everywhere.
    t.remove(u'\u034F');
    QString marc;
    if (t.startsWith(u"<?xml "_s) || t.contains(u"<collection "_s)) {
        // The "marc:" prefix is stripped so that prefixed elements read like unprefixed ones.
        t.replace(u"<marc:"_s, u"<"_s);
        t.replace(u"</marc:"_s, u"</"_s);
        try {
            marc = m_z3950.XMLToMarc(t);
        } catch (const EMessageError &e) {
            m_window.ShowMyMessage(TfMain::EscapeForMessage(e.message()));
            return;
        }
    } else {
        marc = NormalizePastedMarc(t);
    }
    // Reached by an XML conversion that gives nothing, or by plain text that normalizes to
    // nothing.
    if (marc.isEmpty()) {
        m_results.SetISBD(u"Unsupported XML datas"_s);
        return;
    }

    QStringList lines = rtl::SplitListText(marc);
    for (QString &line : lines)
        line = rtl::Trim(line);
    QString leader;
    if (!lines.isEmpty() && lines.first().startsWith(u"LDR"_s)) {
        leader = rtl::Trim(lines.takeFirst().mid(3));
        // A leader of another length is rebuilt from the labelled-text leader with only positions
        // 5, 6 and 7 copied from it: "00000cam" gives "xxxxxcam a22yyyyy a 4500".
        if (leader.size() != kLabelledTextLeader.size()) {
            QString complete = kLabelledTextLeader;
            for (const int p : {5, 6, 7})
                if (p < leader.size())
                    complete[p] = leader.at(p);
            leader = complete;
        }
    }
    // The pasted record's lines, split once: the record object, the memo and
    // the entry read them.
    const QStringList pasted = rtl::SplitListText(RepairUtf8ShownAsAnsi(lines.join(u"\r\n"_s)));
    TVikNotice &notice = *m_z3950.Notice;
    // The notice keeps its earlier text when the paste gives no lines.
    if (!pasted.isEmpty())
        notice.setTextMARC(pasted);
    m_record.SetMarcText(pasted.join(u'\n'));
    m_z3950.LoadFromProfile(m_record.Site());
    m_z3950.AddRecordToDisplayList(pasted, leader, 0, true);
    // ActiveRecord counts from 1, as GetRecord(ActiveRecord - 1) elsewhere shows.
    m_z3950.ActiveRecord = 1;
    m_window.ShowGrid();
}

// ---------------------------------------------------------------------------
// Macros

void TRecordEditing::MacroKey(int number)
{
    const TVikNotice &notice = *m_z3950.Notice;
    const QString macros[] = {notice.F2, notice.F3, notice.F4, notice.F5};
    if (number < 2 || number > 5)
        return;
    QPlainTextEdit *memo = &m_record.Memo();
    // Key 2 reads F2 at index 0, and so on to key 5.
    const QString macro = macros[number - 2];
    if (!macro.isEmpty()) {
        // One macro may add several fields, "#" between them; a "#" of the
        // record itself is data.
        QString inserted = macro;
        // Every "#" in the macro becomes a line break; the macro is inserted at the memo's cursor.
        inserted.replace(u'#', u'\n');
        memo->textCursor().insertText(inserted);
    }
    QStringList lines = memo->toPlainText().split(u'\n');
    // The leader line stays first.
    std::stable_sort(lines.begin(), lines.end(), [](const QString &a, const QString &b) {
        const bool la = a.startsWith(u"LDR"_s);
        const bool lb = b.startsWith(u"LDR"_s);
        if (la != lb)
            return la;
        return a < b;
    });
    memo->setPlainText(rtl::Trim(lines.join(u'\n')));
    m_hooks.LoadBrowser();
}

void TRecordEditing::aHelpMacroExecute()
{
    const TVikNotice &n = *m_z3950.Notice;
    const auto line = [](const QString &key, const QString &value) {
        // Values are escaped because the message is markup; the keys are fixed text.
        return key + u": "_s + TfMain::EscapeForMessage(value) + u"<br>"_s;
    };
    m_window.ShowMyMessage(MainText(u"IDS_87"_s) + u"<br><br>"_s + line(u"F2"_s, n.F2) +
                           line(u"F3"_s, n.F3) + line(u"F4"_s, n.F4) + line(u"F5"_s, n.F5) +
                           u"<br>"_s + MainText(u"IDS_92"_s) + u"<br><br>"_s + line(u"F6"_s, n.F6) +
                           line(u"F7"_s, n.F7) + line(u"F8"_s, n.F8) + line(u"F9"_s, n.F9) +
                           line(u"F10"_s, n.F10));
}

// ---------------------------------------------------------------------------
// The record text's state, language and country

void TRecordEditing::MemoXChange()
{
    const bool empty = rtl::Trim(m_record.MarcText()).isEmpty();
    // An empty record disables sort, doubling and fusion and clears status panel 0.
    if (empty) {
        for (QAction *action : {m_actions.aSort, m_actions.aDoubling, m_actions.aFusion})
            action->setEnabled(false);
        m_window.SetStatusPanel(0, QString());
        return;
    }
    // This branch only enables actions, and only on the record page with received text; otherwise
    // they keep their state.
    if (m_pages.currentWidget() == &m_record && !rtl::Trim(m_results.ReceivedText()).isEmpty())
        for (QAction *action :
             {m_actions.aTransform, m_actions.aSort, m_actions.aDoubling, m_actions.aFusion})
            action->setEnabled(true);
}

void TRecordEditing::aSortExecute()
{
    // The browser is reloaded on leaving, even if the sort throws.
    const auto show = qScopeGuard([this] { m_hooks.LoadBrowser(); });
    m_record.SetMarcText(TfMain::SortedRecordLines(m_record.MarcText().split(u'\n')).join(u'\n'));
}

// ---------------------------------------------------------------------------
// The leader

void TRecordEditing::CTypeChange()
{
    TVikNotice &notice = *m_z3950.Notice;
    // A notice without a leader gets the default one before the type and level are written into
    // it.
    if (notice.Leader().isEmpty())
        notice.SetLeader(kDefaultLeader);
    QString leader = notice.Leader();
    // Shorter leaders are padded with blanks to 8 characters before WithTypeAndLevel.
    if (leader.size() < 8)
        leader = leader.leftJustified(8, u' ');
    leader = m_record.WithTypeAndLevel(leader);
    notice.SetLeader(leader);
    m_record.ShowLeader(leader);
    m_results.EnableGridMenu(true);
    m_actions.aTranslitterate->setEnabled(true);
    m_actions.aCopyRecord->setEnabled(true);
    m_hooks.LoadBrowser();
}

void TRecordEditing::Modifierleleader1Click()
{
    bool ok = false;
    const QString leader = QInputDialog::getText(&m_parent, u"New leader"_s, u"Leader: \n\n"_s,
                                                 QLineEdit::Normal, m_record.Leader(), &ok);
    // Cancelling the dialog changes nothing.
    if (!ok)
        return;
    m_record.ShowLeader(leader);
    // The active entry may not exist; then only the page shows the new leader.
    if (TRecord *entry = m_z3950.GetRecord(m_z3950.ActiveRecord - 1))
        entry->setLeader(leader);
}

// ---------------------------------------------------------------------------
// The character-set tools of the XML page

void TRecordEditing::XmlToolClick(const QString &tool)
{
    TRecordPage &record = m_record;
    QPlainTextEdit *mxml = &record.XmlPane();
    const QString text = mxml->toPlainText();
    // The two ISO 2709 tools read the record memo, so they run even with an empty pane.
    if (text.isEmpty() && tool != u"BISO2709Decode"_s && tool != u"bIso"_s)
        return;
    TVikNotice &notice = *m_z3950.Notice;
    // Byte texts (ANSEL, ISO 2709) are shown one character per byte.
    if (tool == u"bUTF8"_s) {
        QStringList lines = RepairUtf8ShownAsAnsi(text).split(u'\n');
        // A first line holding an XML declaration is replaced whole by a bare version-1.0
        // declaration.
        if (!lines.isEmpty() && lines.first().contains(u"<?xml"_s))
            lines.first() = u"<?xml version=\"1.0\"?>"_s;
        mxml->setPlainText(lines.join(u'\n'));
    } else if (tool == u"bAnsi"_s) {
        // The text's UTF-8 bytes are read as ANSI, one character per byte.
        mxml->setPlainText(ansi::decode(text.toUtf8()));
    } else if (tool == u"BAnsiToAnsel"_s) {
        mxml->setPlainText(ansi::decode(AnsiToAnsel(ansi::encode(text))));
    } else if (tool == u"BAnselToAnsi"_s) {
        mxml->setPlainText(AnselToAnsi(ansi::encode(text)));
    } else if (tool == u"bIso5426_utf8"_s) {
        const QString utf8 = QString::fromUtf8(ISO5426ToUTF8(ansi::encode(text)));
        mxml->setPlainText(utf8);
        // The converted text goes to the record memo too, not just the XML pane.
        record.SetMarcText(utf8);
    } else if (tool == u"bNFC"_s) {
        mxml->setPlainText(RemoveGraphemeJoiners(text.normalized(QString::NormalizationForm_C)));
    } else if (tool == u"bIso"_s) {
        QStringList lines = rtl::SplitListText(record.MarcText());
        if (lines.isEmpty())
            return;
        // The leader comes from the record page, not from the memo's LDR line.
        if (lines.first().startsWith(u"LDR"_s))
            lines.removeFirst();
        notice.SetLeader(record.Leader());
        try {
            mxml->setPlainText(ansi::decode(notice.ISO2709(this, lines, false)));
        } catch (const EMessageError &e) {
            m_window.ShowMyMessage(TfMain::EscapeForMessage(u"Conversion error: "_s + e.message()));
        }
    } else if (tool == u"BISO2709Decode"_s) {
        // With an empty memo the pane's text is put into it; if both are empty nothing is done.
        if (record.MarcText().isEmpty())
            record.SetMarcText(text);
        if (record.MarcText().isEmpty())
            return;
        notice.SetLeader(record.Leader());
        try {
            QString leader = record.Leader();
            // The field data as the record's bytes: UTF-8 when they are.
            const QStringList lines = m_z3950.ISO2709RecordLines(ansi::encode(text), leader);
            mxml->setPlainText(u"LDR "_s + leader + u'\n' + lines.join(u'\n'));
        } catch (const std::exception &e) {
            const auto *message = dynamic_cast<const EMessageError *>(&e);
            m_window.ShowMyMessage(TfMain::EscapeForMessage(
                u"Conversion error: "_s +
                (message ? message->message() : QString::fromUtf8(e.what()))));
        }
    }
}

// ---------------------------------------------------------------------------
// Transliteration of the field grid

QString TRecordEditing::TransliterateLine(const QString &line, const QString &left,
                                          const QString &right)
{
    if (left.isEmpty())
        return line;
    QString out = line;
    // A subfield code such as " $a " is swapped for " $@ " while left is replaced, then restored,
    // so the code letter is never transliterated. With left "a" and right "α", "245 10 $a abc"
    // becomes "245 10 $@ abc", then "245 10 $@ αbc", then "245 10 $a αbc".
    const QString code = u" $"_s + left + u' ';
    const bool hasCode = out.contains(u'$' + left);
    if (hasCode)
        out.replace(code, u" $@ "_s);
    out.replace(left, right);
    if (hasCode && out.contains(u"$@"_s))
        out.replace(u" $@ "_s, code);
    return out;
}

void TRecordEditing::MyOnClick(const QString &fileName)
{
    // Relative names are read from the configuration folder.
    QFile file(QFileInfo(fileName).isAbsolute() ? fileName : m_z3950.ConfigFolder() + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_window.ShowMyMessage(TfMain::EscapeForMessage(MainText(u"IDS_125"_s) + file.fileName()));
        return;
    }
    // Each line is one "left=right" pair, applied in file order, so later pairs see the results of
    // earlier ones.
    const QStringList pairs = rtl::SplitListText(ansi::decodeUtf8OrAnsi(file.readAll()));
    QTableWidget *grid = &m_results.Grid();
    auto *editor = qobject_cast<QLineEdit *>(grid->focusWidget());
    // Editing applies only to a line edit inside the grid that has focus and selected text;
    // otherwise selected rows are changed.
    const bool inEditor = editor && editor->hasSelectedText() && grid->isAncestorOf(editor);
    QList<int> rows;
    for (const QTableWidgetSelectionRange &range : grid->selectedRanges())
        for (int r = range.topRow(); r <= range.bottomRow(); ++r)
            if (r > 0 && !rows.contains(r))
                rows << r;
    for (const QString &pair : pairs) {
        const qsizetype equals = pair.indexOf(u'=');
        // Lines without "=", or with "=" first, are skipped.
        if (equals <= 0)
            continue;
        const QString left = pair.left(equals);
        const QString right = pair.mid(equals + 1);
        if (!inEditor) {
            // Whole cells or rows: their field lines.
            for (const int r : std::as_const(rows))
                if (r - 1 < m_recordCopy.Lines().size())
                    m_recordCopy.ChangeLine(
                        r - 1, TransliterateLine(m_recordCopy.Lines().at(r - 1), left, right));
            continue;
        }
        const QString selected = editor->selectedText();
        // A selection holding "$" followed by left is skipped, so a subfield code is never
        // changed.
        if (!selected.contains(left) || selected.contains(u'$' + left))
            continue;
        QString changed = selected;
        changed.replace(left, right);
        editor->insert(changed);
        // The inserted text is selected again so the next pair works on it.
        editor->setSelection(editor->cursorPosition() - int(changed.size()), int(changed.size()));
    }
    if (inEditor) {
        // The edit goes back into the grid as the cataloguer would end it.
        grid->setFocus();
        m_hooks.LoadMemoResult();
    }
    // On both paths the copy is shown, the grid is reloaded from the copy's lines and the record
    // is saved.
    m_hooks.ShowCopy();
    m_results.LoadTextGrid(m_recordCopy.Lines());
    m_hooks.SaveRecord();
}
