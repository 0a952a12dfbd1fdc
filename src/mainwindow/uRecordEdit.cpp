// The actions on the record of the record page: its conversion to the local
// format with the site's scripts.

#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"

#include "gui/LanguageDispatcher.h"
#include "platform/ClientDataSet.h"
#include "platform/ConvertError.h"
#include "platform/MessageSink.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "search/uZ3950compo.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace {

// The record object's leader as a labelled-text record gets it.
const QString kLabelledTextLeader = u"xxxxxnam a22yyyyy a 4500"_s;

// The record's control number: the trimmed text after the tag of its first
// 001 line.
QString bibIdOf(const QStringList &lines)
{
    // The first 001 line wins: "001 12345" gives "12345". No 001 line gives an empty id, which
    // turns off the @BIBID@ replacement in the conversion.
    for (const QString &line : lines)
        if (line.startsWith(u"001"_s))
            return rtl::Trim(line.mid(3));
    return {};
}

// The words of a script's condition operator, as the refusal message says it.
QString operatorWords(const QString &op)
{
    // The comparison uses the trimmed operator, but an unknown operator is returned as given,
    // untrimmed.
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
    return op;
}

} // namespace

void TfMain::SetUpRecordEditing()
{
    // The transform and single-validate commands pass their action as the sender.
    connect(ui.aTransform, &QAction::triggered, this, [this] { aTransformExecute(ui.aTransform); });
    connect(ui.aValidate, &QAction::triggered, this, [this] { aValidateExecute(ui.aValidate); });
    connect(ui.aSetValidate, &QAction::triggered, this, &TfMain::aSetValidateExecute);
}

// ---------------------------------------------------------------------------
// Conversion to the local format

void TfMain::aTransformExecute(QObject *Sender)
{
    Q_UNUSED(Sender);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard is declared before the try, so the cursor is restored on every return, including
    // after a caught exception.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    Ui::TRecordPage &record = RecordPage->ui;
    QComboBox *site = record.cSite;
    // Selects the item whose text matches the combo's current text exactly, and reports whether
    // one was found; typed text that matches no item gives false.
    const auto selectSite = [site] {
        const int at = site->findText(site->currentText(), Qt::MatchExactly);
        if (at >= 0)
            site->setCurrentIndex(at);
        return at >= 0;
    };
    try {
        // 1. The site.
        if (!site->currentText().isEmpty() && !selectSite()) {
            if (!ExportDialogOpen) {
                ShowMyMessage(MainText(u"IDS_15"_s));
                return;
            }
            site->setCurrentText(Z3950->HostName);
        }
        if (site->currentText().isEmpty()) {
            ShowMyMessage(MainText(u"IDS_126"_s));
            return;
        }
        if (!selectSite())
            ShowMyMessage(MainText(u"IDS_15"_s));

        // 2. A run of entries of one site reads its profile once.
        const QString siteName = site->currentText();
        if (!Z3950->ProfileLoaded(siteName))
            Z3950->LoadFromProfile(siteName);
        record.lSite->setText(siteName);
        TVikNotice &notice = *Z3950->Notice;

        // 3. Labelled text.
        if (notice.FormatMarc == 0) {
            const QString before = record.MemoX->toPlainText();
            if (before.isEmpty()) {
                const QString pasted = QApplication::clipboard()->text();
                ResultPage->ui.MResultRec->setPlainText(pasted);
                record.MemoX->setPlainText(pasted);
                sRecOut = rtl::SplitListText(pasted);
            }
            notice.Source = sRecOut;
            notice.LoadFromLibelle(siteName, record.cLang->currentText(),
                                   record.cCountry->currentText());
            notice.SetLeader(kLabelledTextLeader);
            if (record.MemoX->document()->blockCount() <= 1)
                record.MemoX->setPlainText(before);
        }

        // 4. The work list, its leader line first.
        QStringList L = rtl::SplitListText(record.MemoX->toPlainText());
        const QString bibId = bibIdOf(L);
        QString leader;
        // A list without a leading LDR line gets "LDR " plus the notice's leader. Otherwise the
        // leader is the trimmed text after the tag: "LDR  abc" gives "abc".
        if (L.isEmpty() || !L.first().startsWith(u"LDR"_s)) {
            leader = notice.Leader();
            L.prepend(u"LDR "_s + leader);
        } else {
            leader = rtl::Trim(L.first().mid(3));
            notice.SetLeader(leader);
        }

        // 5.
        notice.Clear();
        // Set after Clear, so that the cleared notice carries this record's leader.
        notice.SetLeader(leader);
        // Without scripts the copy-time changes convert it (step 8): a
        // second conversion would read MARC 21 as UNIMARC and lose fields.
        if ((notice.FormatMarc == 2 || notice.FormatMarc == 3) && Z3950->TransformByScript)
            L = rtl::SplitListText(notice.TransformMarc21(rtl::ListText(L)));
        notice.setTextMARC(L);

        // 6.
        if (rtl::SameText(Z3950->PreferredSyntax, u"XML"_s) ||
            rtl::SameText(Z3950->PreferredSyntax, u"OPAC"_s)) {
            try {
                L = rtl::SplitListText(Z3950->XMLToMarc(rtl::ListText(L)));
            } catch (const std::exception &) {
                ShowMyMessage(MainText(u"IDS_3"_s));
                return;
            }
        }

        // 7. and 8.
        const bool scripts = Z3950->TransformByScript;
        // The site's scripts run before TransformNotice, or after it when ApplyFilterAfter is set.
        // A refusal ends the conversion before the memo is written.
        if (scripts && !Z3950->ApplyFilterAfter && !RunSiteScripts(L, leader))
            return;
        // A notice left with no MARC text empties the list, so the memo is cleared.
        if (!notice.TextMARC().isEmpty()) {
            L = Z3950->TransformNotice(L);
            if (scripts && Z3950->ApplyFilterAfter && !RunSiteScripts(L, leader))
                return;
            QString text = rtl::ListText(L);
            if (!bibId.isEmpty() && text.contains(u"@BIBID@"_s)) {
                text = ReplaceAllChunked(text, u"@BIBID@"_s, bibId);
                L = rtl::SplitListText(text);
            }
            // Only when the notice asks for it.
            if (notice.CheckISBN)
                CheckRecordISBNs(L);
        } else {
            L.clear();
        }

        // 9.
        record.MemoX->setPlainText(L.join(u'\n'));
    } catch (const EMessageError &e) {
        ShowMyMessage(EscapeForMessage(e.message()));
    } catch (const std::exception &e) {
        ShowMyMessage(EscapeForMessage(QString::fromUtf8(e.what())));
    }
}

// Each ISBN of the record is checked separately, and each invalid one is reported in its own
// message. A conversion error counts as invalid.
void TfMain::CheckRecordISBNs(const QStringList &lines)
{
    for (const QString &isbn : ISBNsOfRecord(lines)) {
        bool valid = false;
        try {
            valid = ValidateISBN(isbn).valid;
        } catch (const EConvertError &) {
            // A letter among the digits: not an ISBN either.
        }
        if (!valid)
            ShowMyMessage(EscapeForMessage(u"ISBN "_s + isbn + u" invalid"_s));
    }
}

// The scripts of the site's profile, in turn, on the work list. They work on
// a copy of the text being converted, never on a stored entry: the export
// converts entries that are not the current one.
bool TfMain::RunSiteScripts(QStringList &L, QString &leader)
{
    // The leading LDR line is taken out into leader and removed from L, whether or not the profile
    // has scripts. On a true return, L no longer starts with it.
    if (!L.isEmpty() && L.first().startsWith(u"LDR"_s)) {
        leader = rtl::Trim(L.first().mid(3));
        L.removeFirst();
    }
    const QStringList files = Z3950->ProfileScriptFiles();
    if (files.isEmpty())
        return true;

    Ui::TRecordPage &record = RecordPage->ui;
    TRecord R;
    // The scripts' record is built from the compacted list, with the leader apart.
    R.MARC = CompactText(rtl::ListText(L));
    R.Leader = leader;
    TTransform engine;
    engine.Leader = R.Leader;
    // Files run in profile order. A missing file, or one that cannot be loaded, stops the
    // remaining scripts, and the function still returns true.
    for (const QString &path : files) {
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            const QString name = path.isEmpty() ? u"#SCRIPTFILE"_s : path;
            ShowMyMessage(EscapeForMessage(name + u" missing\r\nNo transformation"_s));
            break;
        }
        TClientDataSet script;
        try {
            script.LoadFromFile(path);
        } catch (const EDatabaseError &e) {
            ShowMyMessage(EscapeForMessage(MainText(u"IDS_125"_s) + path + u'\r' + e.message()));
            break;
        }
        try {
            // A false result is a refusal. From OAI it only clears the notice's text and the memo.
            // Otherwise it sets ExportCanceled, which the batch validation reads to skip the
            // entry, shows the zone, condition and value that refused, and clears the memo, the
            // HTML view and LBA.
            if (!Z3950->RunScriptRows(engine, script, L, &R)) {
                if (FromOAI) {
                    Z3950->Notice->TextMARC().clear();
                    record.MemoX->clear();
                    leader = R.Leader;
                    return false;
                }
                ExportCanceled = true;
                const TCustomZone &c = engine.ZoneLine.Condition;
                ShowMessage(u"Cette notice ne peut être importée:\r\nZone: "_s + c.Zone +
                            u"\r\nCondition: "_s + operatorWords(c.op) + u"\r\nValue: "_s +
                            c.Value);
                record.MemoX->clear();
                EmptyBrowser();
                record.LBA->clear();
                leader = R.Leader;
                return false;
            }
        } catch (const std::exception &e) {
            // A script's exception is reported, and the next file still runs.
            const auto *message = dynamic_cast<const EMessageError *>(&e);
            ShowMessage(u"Script error : "_s +
                        (message ? message->message() : QString::fromUtf8(e.what())));
        }
        // The leader label follows each script, since a script may change R.Leader.
        record.LLeader->setText(R.Leader);
    }
    leader = R.Leader;
    return true;
}
