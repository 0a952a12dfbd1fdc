// Enrichment of the current entry: a summary and a cover looked up by ISBN,
// and the track titles of the audio CD in the drive.

#include "mainwindow/Enrichment.h"

#include "mainwindow/CDDBConnect.h"
#include "mainwindow/ResultTree.h"
#include "mainwindow/uGoogle.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "platform/JsonPathReader.h"
#include "platform/LatestRequestRunner.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "search/uZ3950compo.h"

#include <QMenu>
#include <QMessageBox>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

using namespace Qt::StringLiterals;

TEnrichment::TEnrichment(QWidget &window, TActions actions, TResultPage &results,
                         TRecordPage &record, TZ3950 &z3950, TWindowHooks hooks, THooks enrichment)
    : CDDB(std::make_unique<TCDDBConnect>())
    , m_parent(window)
    , m_actions(actions)
    , m_results(results)
    , m_record(record)
    , m_z3950(z3950)
    , m_window(std::move(hooks))
    , m_hooks(std::move(enrichment))
    , fCDLookups(std::make_unique<TLatestRequestRunner>())
{
    SetUpEnrichment();
}

TEnrichment::~TEnrichment() = default;

void TEnrichment::SetUpEnrichment()
{
    // The menu is parented to the result page, which owns it from here. The three book-data
    // actions start disabled; ShowGoogleState enables them once a node has a summary or an image.
    auto *menu = new QMenu(&m_results);
    menu->setObjectName(u"MGoogle"_s);
    menu->addAction(m_actions.GoogleDatas1);
    menu->addAction(m_actions.GoogleDatas2);
    m_results.SetGoogleMenu(menu);
    m_actions.GoogleDatas1->setEnabled(false);
    m_actions.GoogleDatas2->setEnabled(false);
    m_actions.aGoogleDatas->setEnabled(false);
    // The actions are added to the window so that their shortcuts work there, not only from menus.
    m_parent.addActions({m_actions.heActivate, m_actions.AGetCDTitles});
    connect(m_actions.aGoogleDatas, &QAction::triggered, this,
            [this] { aGoogleDatasExecute(m_actions.aGoogleDatas); });
    connect(m_actions.heActivate, &QAction::triggered, this, &TEnrichment::heActivateExecute);
    // The check box and the menu item are one switch.
    connect(m_actions.heActivate, &QAction::toggled, &m_results, &TResultPage::SetGoogleChecked);
    // A click on the page's check box triggers the action, so heActivateExecute runs and the
    // toggled signal sets the box back. The comparison is needed because triggering a checkable
    // action flips it, so a click matching the current state would otherwise undo itself.
    connect(&m_results, &TResultPage::googleCheckClicked, this, [this](bool on) {
        if (m_actions.heActivate->isChecked() != on)
            m_actions.heActivate->trigger();
    });
    connect(m_actions.GoogleDatas1, &QAction::triggered, this, &TEnrichment::GoogleDatas1Click);
    // Both menu items open the same window through GoogleDatas1Click.
    connect(m_actions.GoogleDatas2, &QAction::triggered, this, &TEnrichment::GoogleDatas1Click);
    connect(m_actions.AGetCDTitles, &QAction::triggered, this, &TEnrichment::AGetCDTitlesExecute);
    // When the grid has no menu, the CD lookup is reached only through the window's action.
    if (QMenu *gridMenu = m_results.GridMenu())
        gridMenu->addAction(m_actions.AGetCDTitles);
}

void TEnrichment::StopLookups()
{
    // Cancels the pending CD lookup, the cover loads and the Google window's lookups, if that
    // window exists.
    fCDLookups->Stop();
    m_hooks.StopCovers();
    if (TFGoogle *google = m_hooks.Google())
        google->StopLookups();
}

// ---------------------------------------------------------------------------
// Book data

void TEnrichment::heActivateExecute()
{
    // The switch's only effect here is this copy into z3950's CheckGoogle.
    m_z3950.CheckGoogle = m_actions.heActivate->isChecked();
}

void TEnrichment::AskGoogleData(const QModelIndex &node, const QString &isbn)
{
    TFGoogle *google = m_hooks.Google();
    // Nothing is asked for OAI results or when there is no Google window.
    if (m_hooks.FromOAI() || !google)
        return;
    const TMyRec *data = m_results.Model()->Data(node);
    if (!data)
        return;
    const TSources sources = m_hooks.Sources();
    // The sources and proxy are copied on each lookup, so changed settings apply to the next ISBN
    // asked.
    google->GoogleURL = sources.GoogleURL;
    google->AmazonURL = sources.AmazonURL;
    google->SetSummaryZone(sources.SummaryZone);
    google->SiteName = m_z3950.SiteName;
    google->Proxy = m_z3950.Proxy.ForHttp();
    // The answer comes back later, so the node is kept as a persistent index with the entry's
    // serial. The QPointer drops the answer if this object is gone by then.
    const QPersistentModelIndex asked(node);
    const quint64 entry = data->Serial;
    const QPointer<TEnrichment> self(this);
    google->Getgoogledatas(isbn, [self, asked, entry](const TBookData &found) {
        if (self)
            self->GoogleDataArrived(asked, entry, found);
    });
}

void TEnrichment::GoogleDataArrived(const QPersistentModelIndex &node, quint64 entry,
                                    const TBookData &found)
{
    // Said whatever node is shown now: the next lookups will fail alike. The
    // search's failed sites, when the panel says them, stay.
    const QString unreachable = MainText(u"IDS_5801"_s);
    const QStringList siteFailures = m_hooks.SiteFailures();
    // The search's failures count as shown only when panel 3 holds exactly their "; " join, e.g.
    // "A; B" for failures A and B.
    const bool siteFailuresShown =
        !siteFailures.isEmpty() &&
        m_window.StatusPanel(3) == siteFailures.join(u"; "_s).simplified();
    // The unreachable text never replaces shown site failures. On any answer that is not
    // unreachable, it is cleared, but only if it is what panel 3 shows.
    if (found.unreachable && !siteFailuresShown)
        m_window.SetStatusPanel(3, unreachable);
    else if (m_window.StatusPanel(3) == unreachable)
        m_window.SetStatusPanel(3, QString());
    // The tree may have been rebuilt meanwhile: the node must still show the
    // entry asked for.
    TMyRec *data = node.isValid() ? m_results.Model()->Data(node) : nullptr;
    // An index now pointing at another entry is caught by the serial, so its data is not
    // overwritten.
    if (!data || data->Serial != entry)
        return;
    data->summary = found.summary;
    data->ImageURL = found.smallImageLink;
    // The cover page link is passed on even when the node is not the current one.
    if (!found.coverPageImage.isEmpty())
        m_hooks.SetImageURL(found.coverPageImage);
    // A node that is no longer current keeps its summary and image link; aGoogleDatasExecute shows
    // them when it is selected again.
    if (m_results.CurrentNode() != QModelIndex(node))
        return;
    if (!data->ImageURL.isEmpty())
        m_hooks.LoadCoverImage(data->ImageURL);
    ShowGoogleState(*data);
}

void TEnrichment::ShowGoogleState(const TMyRec &data)
{
    // The button is enabled and checked here but never disabled: a node without a summary leaves
    // it as it was.
    if (!data.summary.isEmpty()) {
        m_actions.aGoogleDatas->setText(MainText(u"IDS_123"_s));
        m_actions.aGoogleDatas->setEnabled(true);
        m_actions.aGoogleDatas->setChecked(true);
        if (TFGoogle *google = m_hooks.Google())
            google->Summary = data.summary;
    }
    m_actions.GoogleDatas1->setEnabled(!data.summary.isEmpty());
    m_actions.GoogleDatas2->setEnabled(!data.ImageURL.isEmpty());
}

void TEnrichment::aGoogleDatasExecute(QObject *Sender)
{
    // Data may be null; the guard below then unchecks the button.
    const QModelIndex node = m_results.CurrentNode();
    const TRecord *entry = m_results.Model()->Entry(node);
    TMyRec *data = m_results.Model()->Data(node);
    // The button stays pressed exactly while the node has a summary, however
    // the click toggled it.
    const auto pressed = qScopeGuard(
        [this, data] { m_actions.aGoogleDatas->setChecked(data && !data->summary.isEmpty()); });
    if (!m_actions.heActivate->isChecked())
        return;
    if (TFGoogle *google = m_hooks.Google())
        google->Summary.clear();
    if (!entry || !data)
        return;
    const QString isbn = entry->ISBN();
    // Data already stored for the node is shown without a new lookup; a lookup is made only when
    // the node has neither summary nor image.
    if (!data->ImageURL.isEmpty() || !data->summary.isEmpty()) {
        if (!data->ImageURL.isEmpty())
            m_hooks.LoadCoverImage(data->ImageURL);
        ShowGoogleState(*data);
    } else {
        AskGoogleData(node, isbn);
    }
    // The button stays usable only when the ISBN gives a search key for SearchIsbn.
    m_actions.aGoogleDatas->setEnabled(!TFGoogle::SearchIsbn(isbn).isEmpty());
    // The record is saved only when an action called this; calls with no sender skip the save.
    if (Sender)
        m_hooks.SaveRecord();
}

void TEnrichment::GoogleDatas1Click()
{
    const QModelIndex node = m_results.CurrentNode();
    const TRecord *entry = m_results.Model()->Entry(node);
    TFGoogle *google = m_hooks.Google();
    if (!entry || !google)
        return;
    // The lookup is started again before the modal window opens. Lines the window copies go
    // through CopyField into the entry active in z3950.
    AskGoogleData(node, entry->ISBN());
    google->CopyField = [this](const QStringList &lines, const QString &tag) {
        AddFieldsToCurrentEntry(lines, tag);
    };
    google->exec();
}

// ---------------------------------------------------------------------------
// Fields added to the current entry

QStringList TEnrichment::SortedEntryLines(const QStringList &lines, bool byTag)
{
    // LDR lines keep their order and always come first; only the other lines are sorted, by tag or
    // by SortLines.
    QStringList leaders;
    QStringList fields;
    for (const QString &line : lines)
        (line.startsWith(u"LDR"_s) ? leaders : fields).append(line);
    if (byTag)
        SortLinesByTag(fields);
    else
        SortLines(fields, false);
    return leaders + fields;
}

bool TEnrichment::AddFieldsToCurrentEntry(const QStringList &fields, const QString &tag)
{
    // ActiveRecord counts from one and GetRecord from zero, hence the minus one. With no entry or
    // no fields, nothing changes and false is returned.
    TRecord *entry = m_z3950.GetRecord(m_z3950.ActiveRecord - 1);
    if (!entry || fields.isEmpty())
        return false;
    QStringList lines = entry->Lines();
    // With an empty tag there is no question; otherwise any line starting with the tag makes the
    // user confirm.
    const bool present =
        !tag.isEmpty() && std::any_of(lines.cbegin(), lines.cend(),
                                      [&](const QString &line) { return line.startsWith(tag); });
    if (present && !m_hooks.AskOkNo(u"!!!! "_s + tag + MainText(u"IDS_4208"_s), u"FieldPresent"_s))
        return false;
    // The entry may have gone while the question waited.
    entry = m_z3950.GetRecord(m_z3950.ActiveRecord - 1);
    if (!entry)
        return false;
    // Fields of one tag keep their order, the new ones after them.
    lines = SortedEntryLines(entry->Lines() + fields, true);
    entry->setLines(lines);
    // The node's data is refilled only when the focused node shows this very entry.
    m_hooks.ShowReceived(lines);
    const QModelIndex focused = m_results.CurrentNode();
    if (m_results.Model()->Entry(focused) == entry)
        m_hooks.FillNodeData(*entry, focused);
    return true;
}

// ---------------------------------------------------------------------------
// CD titles

void TEnrichment::AGetCDTitlesExecute()
{
    const QStringList drives = CDDB->GetDriveList();
    // No drive gets the same message as no disc.
    if (drives.isEmpty()) {
        m_window.ShowMyMessage(TfMain::EscapeForMessage(MainText(u"IDS_4201"_s)));
        return;
    }
    // The lookup works on its own copy of CDDB, with the first drive, the proxy and the runner's
    // cancel flag; CDTitlesArrived copies it back.
    TCDDBConnect lookup = *CDDB;
    lookup.Drive = drives.first();
    lookup.Proxy = m_z3950.Proxy.ForHttp();
    lookup.Cancel = fCDLookups->CancelFlag();
    // One lookup at a time: the action comes back with its answer.
    m_actions.AGetCDTitles->setEnabled(false);
    // The posted work returns the function that delivers its answer. code starts as NoDisc and
    // stays so unless InfoForCurrentCD sets it.
    fCDLookups->Post([this, lookup]() mutable {
        int code = TCDDBConnect::NoDisc;
        const QString text = lookup.InfoForCurrentCD(lookup.Drive, code);
        return std::function<void()>(
            [this, lookup, code, text] { CDTitlesArrived(lookup, code, text); });
    });
}

void TEnrichment::CDTitlesArrived(const TCDDBConnect &lookup, int code, const QString &text)
{
    // Re-enabled before any return, so every answer frees the action again. Keeping the lookup
    // keeps the disc's data for later calls.
    m_actions.AGetCDTitles->setEnabled(true);
    *CDDB = lookup;
    if (code == TCDDBConnect::NoDisc) {
        m_window.ShowMyMessage(TfMain::EscapeForMessage(MainText(u"IDS_4201"_s)));
        return;
    }
    // For a 12-track disc, for example, the panel shows "12", the IDS_4202 text, " ID : " and the
    // hex disc id.
    m_window.SetStatusPanel(3, QString::number(lookup.CDTotalTrackCount) + MainText(u"IDS_4202"_s) +
                                   u" ID : "_s + lookup.CDDBDiscIdHex);
    QPlainTextEdit *memo = &m_record.Memo();
    // For codes 210 and 211, the raw answer goes to the memo after the message, and no field is
    // added.
    if (code == 210 || code == 211) {
        ShowMessage(MainText(u"IDS_4203"_s));
        memo->setPlainText(text);
        return;
    }
    if (code != 200) {
        QString message = text;
        // Failure picks the message; with None the answer's own text is shown.
        switch (lookup.Failure) {
        case TCDDBConnect::TFailure::None:
            break;
        case TCDDBConnect::TFailure::NoServer:
            message = MainText(u"IDS_4205"_s);
            break;
        case TCDDBConnect::TFailure::Unreachable:
            message = MainText(u"IDS_4206"_s) + lookup.HttpError;
            break;
        case TCDDBConnect::TFailure::NotCddb:
            message = MainText(u"IDS_4207"_s) + QString::number(lookup.HttpStatus) + u')';
            break;
        }
        QMessageBox box(QMessageBox::Warning, MainText(u"IDS_4204"_s), message, QMessageBox::Ok,
                        &m_parent);
        box.setObjectName(u"ServerMessage"_s);
        // Plain text, so the server's answer is never read as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return;
    }
    memo->setPlainText(text);
    QStringList titles;
    // Each title is put on one line and trimmed; titles "A" and "B" join as "A ; B".
    for (const QString &title : lookup.GetTrackNameList())
        titles.append(rtl::Trim(JsonPathReader::OneLine(title)));
    const QString joined = titles.join(u" ; "_s);
    // With no records there is no entry to enrich: the titles and then the raw answer are shown in
    // the record's text tab.
    if (m_z3950.RecordList.IsEmpty()) {
        memo->setPlainText(joined + u"\r\n\r\n"_s + text);
        m_record.ShowTab(TRecordPage::TTab::Text);
        m_window.ShowPage(&m_record);
        return;
    }
    const QString zone = m_hooks.Sources().CDTitlesZone;
    // A blank zone adds nothing.
    if (rtl::Trim(zone).isEmpty())
        return;
    // Only the first #DATAS in the zone is replaced by the titles. The zone's first three
    // characters serve as the tag checked for presence.
    AddFieldsToCurrentEntry({rtl::StringReplace(zone, u"#DATAS"_s, joined, rtl::ReplaceFirst)},
                            zone.left(3));
}
