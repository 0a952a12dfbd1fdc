/*
 * Runs a list of values as searches on one site on a worker thread, and posts each value's
 * records, the progress and the final status back through post. Start moves the request into
 * shared storage and launches run. run builds a private search component from the request's
 * copies, then hands it to runZ3950 or runSRU. runZ3950 searches each value on one connection and
 * posts one result per value. runSRU searches every value, then filters the gathered records once
 * and posts them as one unnumbered result. Cancel sets Terminated, which the loops and the
 * connection watch, and m_cancelled, which the posted callbacks check.
 */
#include "search/BatchLookup.h"

#include "platform/Ansi.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/UCustomNotice_codecs.h"
#include "record/nubUtils.h"
#include "search/PqfQuery.h"
#include "search/uZ3950compo_sru.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A record is taken when the word is empty, or when its folded text holds
// the folded word ("contient") or does not ("ne contient pas").
bool taken(const QString &text, const QString &foldedWord, bool exclude)
{
    if (foldedWord.isEmpty())
        return true;
    // Both texts are folded, so accents don't matter; with exclude set, a record that holds the
    // word is refused and one that lacks it is taken.
    return FoldAccents(text).contains(foldedWord) != exclude;
}

// The short title of the record the record object holds: the title (or,
// with authorsForNoTitle, the authors when the title is "---"), " / " and
// the statement of responsibility, ". - " and the edition, each when there
// is one.
QString shortTitle(const TVikNotice &n, bool authorsForNoTitle)
{
    QString title = n.title;
    if (authorsForNoTitle && title == u"---"_s) {
        title = n.Authors.lines().join(u"; "_s);
    }
    QString line = title;
    if (!n.Responsability.isEmpty())
        line += u" / "_s + n.Responsability;
    // Codes are stripped from the title and responsibility here, and from the edition separately
    // as it is appended.
    line = StripSubfieldCodes(line);
    if (!n.Edition.isEmpty())
        line += u". - "_s + StripSubfieldCodes(n.Edition);
    return line;
}

// Records of a result set asked at a time beyond the piggyback ones.
constexpr size_t kFetchAhead = 100;

} // namespace

TBatchLookup::TBatchLookup(QObject *parent)
    : TWorkerThread(parent)
{}

TBatchLookup::~TBatchLookup()
{
    // Stop runs before the members that the worker's posted lambdas reach through this are
    // destroyed.
    Stop();
}

QString TBatchLookup::ValueQuery(const QString &indexValue, const QString &value)
{
    // Each " : " becomes a blank before quoting, so "Dupont : Jean" is searched as
    // PqfQuote("Dupont Jean").
    return u"@attr 1="_s + indexValue + u' ' + PqfQuote(value.split(u" : "_s).join(u' '));
}

QStringList TBatchLookup::ValueLines(const QString &text)
{
    // An empty text gives no lines, where split would give one empty line.
    if (text.isEmpty())
        return {};
    QString t = text;
    t.replace(u"\r\n"_s, u"\n"_s);
    // Only one final newline is chopped, so the list doesn't end with an empty value; a blank line
    // inside stays.
    if (t.endsWith(u'\n'))
        t.chop(1);
    return t.split(u'\n');
}

bool TBatchLookup::Start(TBatchLookupRequest request)
{
    if (Running())
        return false;
    // Both flags are cleared before the worker starts, so a previous run's cancel or errors don't
    // carry over.
    m_errors = false;
    m_cancelled = false;
    // The request is moved once into shared storage, so copies of the lambda share it rather than
    // copying it.
    auto shared = std::make_shared<TBatchLookupRequest>(std::move(request));
    return StartWorker([this, shared] { run(*shared); });
}

void TBatchLookup::Cancel()
{
    m_cancelled = true;
    Terminated = true;
}

void TBatchLookup::postValue(std::shared_ptr<TBatchLookupValue> value)
{
    post([this, value = std::move(value)] {
        // The SRU variant's records (number 0) are what its run found before
        // it stopped: they are kept.
        if ((m_cancelled && value->Number > 0) || !OnValue)
            return;
        OnValue(*value);
    });
}

void TBatchLookup::postProgress(int i, int n)
{
    post([this, i, n] {
        // Progress posted after a cancel is dropped on arrival.
        if (!m_cancelled && OnProgress)
            OnProgress(i, n);
    });
}

void TBatchLookup::run(const TBatchLookupRequest &request)
{
    try {
        // The worker's own component, made as a search worker makes its own:
        // a copy of the profile table (loading a profile moves its cursor),
        // the main component's list settings and the decoding settings.
        TZ3950 z;
        z.CfgFilePath = request.CfgFilePath;
        // A trailing slash is added so the configuration file names can be joined to the path.
        if (!z.CfgFilePath.isEmpty() && !z.CfgFilePath.endsWith(u'/'))
            z.CfgFilePath += u'/';
        z.SetConfigurationFileNames();
        *z.Notice->CfgTable() = request.ProfileTable;
        z.SetSearchSettings(request.Settings);
        z.UniToUsMarc = request.UniToUsMarc;
        z.MapISO646 = request.MapISO646;
        z.Clear();
        z.LoadFromProfile(request.SiteName);
        if (z.isSRU)
            runSRU(z, request);
        else
            runZ3950(z, request);
    } catch (const std::exception &e) {
        m_errors = true;
        post([this, text = QString::fromLocal8Bit(e.what())] {
            if (OnStatus)
                OnStatus(u"Error: "_s + text, true);
        });
    }
    // The flag is read once here, on the worker, and carried into the final callback by value.
    const bool errors = m_errors;
    post([this, errors] {
        // Finish runs before OnDone, so OnDone can start another run.
        Finish();
        if (OnDone)
            OnDone(errors);
    });
}

void TBatchLookup::runZ3950(TZ3950 &z, const TBatchLookupRequest &request)
{
    if (z.PreferredSyntax.isEmpty())
        z.PreferredSyntax = u"USmarc"_s;
    // A MaxRec of 0 or less still fetches one record per value.
    const int maxRec = std::max(1, request.MaxRec);
    TZoom::Connection c;
    c.SetCancelFlag(&Terminated);
    z.SetConnectionOptions(c, maxRec);
    if (!c.Connect(ansi::encode(z.Host), z.Port)) {
        // A connect refused because of a cancel ends the run without an error.
        if (c.Cancelled())
            return;
        m_errors = true;
        post([this, text = u"Error: "_s + z.Host + u" -> "_s + c.LastError().Text()] {
            if (OnStatus)
                OnStatus(text, true);
        });
        return;
    }
    const QByteArray form = z.RecordForm();
    const QString word = FoldAccents(request.Word);
    const int n = int(request.Values.size());
    for (int i = 0; i < n && !Terminated; ++i) {
        postProgress(i + 1, n);
        const QString &value = request.Values.at(i);
        // A blank value is skipped but still counted, so later results keep their position in
        // Number.
        if (rtl::Trim(value).isEmpty())
            continue;
        auto result = std::make_shared<TBatchLookupValue>();
        result->Number = i + 1;
        result->Value = value;
        z.QueryString = ValueQuery(request.IndexValue, value);
        {
            // Released once its records are read: a long list would
            // otherwise keep every set open on the server.
            const auto set = c.SearchPqf(z.QueryString.toUtf8());
            if (c.Cancelled())
                break;
            if (const TZoom::Error e = c.LastError()) {
                result->Error = e.Text();
            } else {
                result->Hits = quint32(set->Size());
                // Hits keeps the server's count; only the first maxRec are fetched, e.g. 250 hits
                // with maxRec 50 fetch 50.
                const size_t wanted = std::min(set->Size(), size_t(maxRec));
                for (size_t r = 0; r < wanted; ++r) {
                    QByteArray bytes;
                    TZoom::Error e;
                    if (!set->Record(r, form.constData(), bytes, e,
                                     std::min(kFetchAhead, wanted - r))) {
                        if (c.Cancelled())
                            break;
                        // A connection error ends this value's records; a record's own error only
                        // skips that record, and its text replaces any earlier one.
                        if (const TZoom::Error lost = c.LastError()) {
                            result->Error = lost.Text();
                            break;
                        }
                        result->Error = u"Record %1: "_s.arg(r + 1) + e.Text();
                        continue;
                    }
                    QString leader;
                    QStringList lines;
                    try {
                        lines = z.DecodeFetchedRecord(bytes, leader);
                    } catch (const ERecordCodecError &x) {
                        result->Error = u"Record %1: "_s.arg(r + 1) + x.message();
                        continue;
                    }
                    // The word is looked for in the record's text.
                    const QString text = lines.join(u'\n');
                    if (rtl::Trim(text).isEmpty() || !taken(text, word, request.Exclude))
                        continue;
                    z.AddRecordToDisplayList(std::move(lines), leader, int(r));
                    result->Lines.append(value + u'\t' + shortTitle(*z.Notice, false));
                }
            }
        }
        // The display list moves into the result and is cleared, so the next value starts with an
        // empty list.
        result->Entries = std::move(z.RecordList);
        z.RecordList.Clear();
        if (!result->Error.isEmpty())
            m_errors = true;
        postValue(std::move(result));
    }
}

void TBatchLookup::runSRU(TZ3950 &z, const TBatchLookupRequest &request)
{
    TSRU sru;
    sru.Z3950 = &z;
    sru.HostName = z.HostName;
    sru.URL = z.SRUURL;
    sru.MaximumRecords = quint32(std::max(1, request.MaxRec));
    post([this, text = z.SRUURL] {
        if (OnStatus)
            OnStatus(text, false);
    });
    const int n = int(request.Values.size());
    QStringList errors;
    for (int i = 0; i < n && !Terminated; ++i) {
        const QString &value = request.Values.at(i);
        // A blank line ends the list.
        if (rtl::Trim(value).isEmpty())
            break;
        z.SearchString1 = value;
        z.Attribute1 = request.IndexValue;
        sru.SearchString1 = value;
        // Each value's search starts again from the first record.
        sru.NextRecordPosition = 1;
        // Whole records, not headings.
        sru.isHeading = false;
        sru.FullFormat = true;
        sru.ExactMatch = false;
        sru.MapSRUIndex(&z);
        if (sru.Index1.isEmpty())
            ShowMessage(z.HostName + u": Index "_s + z.Attribute1 + u" not mapped"_s);
        try {
            // The records these searches gather in z.RecordList are read only after the loop.
            sru.SearchSRUMain(z.SRUURL, true);
        } catch (const EMessageError &e) {
            m_errors = true;
            auto failed = std::make_shared<TBatchLookupValue>();
            failed->Number = i + 1;
            failed->Value = value;
            failed->Error = e.message();
            // The failure is posted with its value's number, so a cancel drops it.
            postValue(std::move(failed));
        }
        postProgress(i + 1, n);
    }

    // The records found, in the list's order: those the word drops leave
    // the list too.
    auto result = std::make_shared<TBatchLookupValue>();
    const QString word = FoldAccents(request.Word);
    // Deleting from the end keeps the remaining indices valid.
    for (int k = z.RecordList.Count() - 1; k >= 0; --k) {
        const TRecord *entry = z.RecordList.Objects(k);
        if (!taken(entry->MARC(), word, request.Exclude))
            z.RecordList.Delete(k);
    }
    for (int k = 0; k < z.RecordList.Count(); ++k) {
        const TRecord *entry = z.RecordList.Objects(k);
        QStringList lines = entry->Lines();
        lines.removeAll(QString());
        z.Notice->Clear();
        z.Notice->SetLeader(entry->Leader());
        z.Notice->LoadNoticeFromMarc(lines);
        // The identifier is the 001 line after its first four characters, so "001 12345" gives
        // "12345"; without a leading 001 it is empty.
        const QString bibId = !lines.isEmpty() && lines.first().startsWith(u"001"_s)
                                  ? lines.first().mid(4)
                                  : QString();
        result->Lines.append(bibId + u'\t' + shortTitle(*z.Notice, true));
    }
    // Unlike the Z39.50 variant, Hits counts the records left after the word filter.
    result->Hits = quint32(z.RecordList.Count());
    result->Entries = std::move(z.RecordList);
    z.RecordList.Clear();
    // This result gets no number, so postValue passes it on even after a cancel.
    postValue(std::move(result));
}
