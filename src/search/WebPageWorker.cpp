/*
 * Runs an SRU search or an OAI-PMH harvest on the worker frame's thread and hands its results to
 * the window's thread through post. StartSru and StartOai move a copied job into a lambda for
 * StartWorker. runSru builds a search component of its own from the job and folds its progress
 * reports under m_sruLock. runOai fetches packets in a loop held back by m_oaiAhead and the
 * m_oaiTaken condition, which OaiPacketTaken and Stop wake. Each run ends with one posted report
 * that calls Finish before the done handler, and the answers are parsed with libxml2 with network
 * access turned off.
 */
#include "search/WebPageWorker.h"

#include "search/uZ3950compo_sru.h"
#include "search/uZ3950compo_thrd.h"

#include <QUrl>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>

#include <QSet>

#include <exception>
#include <utility>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------------------
// Values

TSruProgress TSruProgress::Of(const TSRU &sru, int entries)
{
    // The progress holds copies of the search's figures, so a report stays valid on the window's
    // thread after the search has moved on or is gone.
    TSruProgress p;
    p.NumberOfRecords = sru.NumberOfRecords;
    p.MaximumRecords = sru.MaximumRecords;
    p.PacketNumber = sru.PacketNumber;
    p.ActiveURL = sru.ActiveURL;
    p.query = sru.query;
    p.Entries = entries;
    return p;
}

TSruJob TSruJob::From(const TSRU &sru, const TZ3950 &z)
{
    TSruJob job;
    // Everything the worker needs is taken by value here, on the window's thread, so runSru works
    // only on the job and shares no component with the window.
    job.Site = z.SiteConnection();
    job.Settings = z.SearchSettings();
    job.Proxy = z.Proxy;
    job.CfgFilePath = z.CfgFilePath;
    if (const TClientDataSet *table = z.Notice->CfgTable()) {
        job.ProfileTable = *table;
        // The worker only reads its copy.
        job.ProfileTable.SetFileName(QString());
    }
    // Terms() is the TSearchTerms base of each, so the query's terms go over whole.
    job.Terms() = sru.Terms();
    job.URL = sru.URL;
    job.FullRecordID = sru.FullRecordID;
    job.ExactMatch = sru.ExactMatch;
    job.isJSON = sru.isJSON;
    job.MaximumRecords = sru.MaximumRecords;
    job.PacketSize = sru.PacketSize;
    job.Http = sru.Http;
    // The component's times are in seconds and the HTTP options in milliseconds: a NetworkTimeout
    // of 30 gives an idleTimeoutMs of 30000.
    job.Http.idleTimeoutMs = z.NetworkTimeout * 1000;
    job.Http.timeoutMs = z.NetworkDeadline * 1000;
    return job;
}

QString TOaiJob::PacketURL(const QString &token) const
{
    // BaseURL already ends with "?", so the first parameter needs no separator: base "B?", verb
    // ListRecords and token "x y" give "B?verb=ListRecords&resumptionToken=x%20y".
    QString url = BaseURL;
    if (Verb.isEmpty())
        return url;
    url += u"verb="_s + QString::fromLatin1(QUrl::toPercentEncoding(Verb));
    // A resumption request carries only the verb and the token, so the format and the set are not
    // repeated.
    if (!token.isEmpty())
        return url + u"&resumptionToken="_s + QString::fromLatin1(QUrl::toPercentEncoding(token));
    if (!MetadataPrefix.isEmpty())
        url += u"&metadataPrefix="_s + QString::fromLatin1(QUrl::toPercentEncoding(MetadataPrefix));
    if (!Set.isEmpty())
        url += u"&set="_s + QString::fromLatin1(QUrl::toPercentEncoding(Set));
    return url;
}

namespace {

QString fromXml(const xmlChar *text)
{
    // libxml2 hands back UTF-8. A null pointer, as for an absent attribute, becomes a null
    // QString.
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

struct ReaderDeleter
{
    // Lets the unique_ptr free the reader on every return path.
    void operator()(xmlTextReaderPtr r) const { xmlFreeTextReader(r); }
};

} // namespace

const QString kOaiNamespace = u"http://www.openarchives.org/OAI/2.0/"_s;

TOaiAnswer TOaiAnswer::Read(const QString &xml)
{
    TOaiAnswer answer;
    const QByteArray bytes = xml.toUtf8();
    // Outside input: no network, no DTD, no entity of its own expanded.
    std::unique_ptr<xmlTextReader, ReaderDeleter> reader(
        xmlReaderForMemory(bytes.constData(), int(bytes.size()), nullptr, "UTF-8",
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!reader) {
        answer.ParseError = u"The answer is not XML"_s;
        return answer;
    }
    // The element whose text is being read: 1 the token, 2 an error.
    int inside = 0;
    // The depth of the element whose text is being captured, so that only its own end tag ends the
    // capture and the end of a nested element does not.
    int depth = -1;
    int result = 0;
    // An empty input reads no node and makes xmlTextReaderRead return 0 at once; this flag keeps
    // such input from counting as well formed.
    bool sawElement = false;
    // xmlTextReaderRead gives 1 for each node, 0 at the end and -1 on an error, and result keeps
    // whichever value stopped the loop.
    while ((result = xmlTextReaderRead(reader.get())) == 1) {
        const int type = xmlTextReaderNodeType(reader.get());
        if (type == XML_READER_TYPE_ELEMENT) {
            sawElement = true;
            const QString name = fromXml(xmlTextReaderConstLocalName(reader.get()));
            const bool empty = xmlTextReaderIsEmptyElement(reader.get()) == 1;
            if (name == u"resumptionToken"_s) {
                // A second token element starts over, so only the last one counts.
                answer.ResumptionToken.clear();
                // The self-closing form has no end tag, so capture is not started: the token stays
                // empty and the list counts as complete.
                inside = empty ? 0 : 1;
            } else if (name == u"error"_s && inside == 0 && xmlTextReaderDepth(reader.get()) == 1 &&
                       fromXml(xmlTextReaderConstNamespaceUri(reader.get())) == kOaiNamespace) {
                // The protocol's error is a child of the root in its
                // namespace; an "error" inside a harvested record is data.
                answer.IsError = true;
                // The attribute comes back as a copy that the caller frees. Without a code it is
                // null and ErrorCode is empty.
                xmlChar *code = xmlTextReaderGetAttribute(reader.get(), BAD_CAST "code");
                answer.ErrorCode = fromXml(code);
                xmlFree(code);
                inside = empty ? 0 : 2;
            }
            if (inside != 0)
                depth = xmlTextReaderDepth(reader.get());
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            if (inside != 0 && xmlTextReaderDepth(reader.get()) == depth)
                inside = 0;
        } else if (inside != 0 && (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                                   type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE ||
                                   type == XML_READER_TYPE_WHITESPACE)) {
            // The text can come in several nodes (text, CDATA, whitespace), so each one is
            // appended to the field being captured.
            const QString text = fromXml(xmlTextReaderConstValue(reader.get()));
            (inside == 1 ? answer.ResumptionToken : answer.ErrorText) += text;
        }
    }
    // A read error (-1), or a document with no element at all, is reported as not XML. The partial
    // token is dropped so that a broken packet never resumes the harvest.
    if (result != 0 || !sawElement) {
        const xmlError *error = xmlGetLastError();
        answer.ParseError =
            error && error->message
                ? u"The answer is not XML: "_s + QString::fromUtf8(error->message).trimmed()
                : u"The answer is not XML"_s;
        answer.ResumptionToken.clear();
        return answer;
    }
    answer.WellFormed = true;
    // Whitespace around the token from an indented answer would otherwise go into the next
    // request.
    answer.ResumptionToken = answer.ResumptionToken.trimmed();
    answer.ErrorText = answer.ErrorText.trimmed();
    return answer;
}

namespace {

bool named(const xmlNode *node, const char *name)
{
    // Null-safe, so a missing parent or child is simply not named.
    return node && node->type == XML_ELEMENT_NODE &&
           xmlStrEqual(node->name, reinterpret_cast<const xmlChar *>(name));
}

const xmlNode *firstChild(const xmlNode *node, const char *name)
{
    // Only direct children are searched. A null node gives null, which lets calls chain, as in
    // firstChild(firstChild(c, "map"), "name").
    for (const xmlNode *c = node ? node->children : nullptr; c; c = c->next)
        if (named(c, name))
            return c;
    return nullptr;
}

QString textOf(const xmlNode *node)
{
    if (!node)
        return {};
    // The text of the whole subtree, copied, freed and then trimmed.
    xmlChar *text = xmlNodeGetContent(node);
    const QString result = fromXml(text).trimmed();
    xmlFree(text);
    return result;
}

QString attributeOf(const xmlNode *node, const char *name)
{
    if (!node)
        return {};
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    const QString result = fromXml(value);
    xmlFree(value);
    return result;
}

void collectIndexes(const xmlNode *node, QStringList &items)
{
    // Walks the node and its following siblings and goes down into their children. It stops at
    // each index under an indexInfo, whose own children are not searched again.
    for (const xmlNode *c = node; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        if (named(c, "index") && named(c->parent, "indexInfo")) {
            const QString title = textOf(firstChild(c, "title"));
            const QString id = attributeOf(c, "id");
            if (!id.isEmpty()) {
                // An index titled "Title" with id "dc.title" gives "Title : dc.title".
                items.append(title + u" : "_s + id);
            } else {
                // Without an id, the set and text of map/name are used. A missing map or name
                // gives empty parts, so the item reads "Title : .".
                const xmlNode *name = firstChild(firstChild(c, "map"), "name");
                items.append(title + u" : "_s + attributeOf(name, "set") + u'.' + textOf(name));
            }
            continue;
        }
        collectIndexes(c->children, items);
    }
}

struct DocDeleter
{
    void operator()(xmlDoc *d) const { xmlFreeDoc(d); }
};

} // namespace

QStringList SruExplainIndexes(const QString &xml)
{
    const QByteArray bytes = xml.toUtf8();
    std::unique_ptr<xmlDoc, DocDeleter> doc(
        xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, "UTF-8",
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    QStringList items;
    if (!doc)
        return items;
    collectIndexes(xmlDocGetRootElement(doc.get()), items);
    // The items are sorted as strings, so the order depends on the titles and not on their place
    // in the answer.
    items.sort();
    return items;
}

// ---------------------------------------------------------------------------
// The worker

TWebPageWorker::TWebPageWorker(QObject *parent)
    : TWorkerThread(parent)
{}

TWebPageWorker::~TWebPageWorker()
{
    // The job must be gone before the handlers and the SRU lock are.
    Stop();
    // This class's Stop does not wait, unlike the frame's, so Wait follows it here.
    Wait();
}

void TWebPageWorker::Stop()
{
    // Set first: both the job between its steps and a harvest woken from the condition read it.
    Terminated = true;
    {
        std::lock_guard lock(m_sruLock);
        // Under m_sruLock, m_sru is either the live search or null, because runSru clears it under
        // the same lock before the search goes.
        if (m_sru)
            m_sru->Cancelled = true;
    }
    // A harvest waiting for the window wakes up to end.
    std::lock_guard lock(m_oaiLock);
    // The notification is made with m_oaiLock held, so a harvest that has just tested its
    // predicate cannot miss it.
    m_oaiTaken.notify_all();
}

void TWebPageWorker::OaiPacketTaken()
{
    std::lock_guard lock(m_oaiLock);
    // Kept from going below zero: a late call after runOai has reset the count would otherwise let
    // more packets run ahead.
    if (m_oaiAhead > 0)
        --m_oaiAhead;
    m_oaiTaken.notify_all();
}

void TWebPageWorker::deliverSruProgress()
{
    FoldedProgress folded;
    {
        std::lock_guard lock(m_sruLock);
        // Taken and reset under the lock. A report made after this point finds posted false and
        // queues a new delivery, so no figures are lost.
        folded = std::exchange(m_folded, FoldedProgress());
    }
    if (folded.number && OnSruRecordNumber)
        OnSruRecordNumber(folded.progress);
    if (folded.page && OnSruPage)
        OnSruPage(folded.progress);
}

bool TWebPageWorker::StartSru(TSruJob job)
{
    // The job is moved into the lambda, so the worker thread works on its own copy.
    return StartWorker([this, job = std::move(job)]() mutable { runSru(std::move(job)); });
}

bool TWebPageWorker::StartOai(TOaiJob job)
{
    return StartWorker([this, job = std::move(job)]() mutable { runOai(std::move(job)); });
}

void TWebPageWorker::runSru(TSruJob job)
{
    // Shared so that the final post can carry the list to the window's thread without copying the
    // records.
    auto entries = std::make_shared<TRecordList>();
    TSruProgress last;
    QString error;
    try {
        // Built from the job's copies of the site, settings and profile table.
        std::unique_ptr<TZ3950> z =
            MakeWorkerComponent(job.CfgFilePath, job.ProfileTable, job.Settings, job.Site);
        z->Proxy = job.Proxy;
        z->LoadFromProfile(job.Site.HostName);
        TSRU sru;
        sru.Z3950 = z.get();
        sru.HostName = z->HostName;
        sru.Terms() = job.Terms();
        sru.FullRecordID = job.FullRecordID;
        sru.ExactMatch = job.ExactMatch;
        sru.isJSON = job.isJSON;
        sru.MaximumRecords = job.MaximumRecords;
        sru.PacketSize = job.PacketSize;
        sru.ListedBefore = job.ListedBefore;
        sru.Http = job.Http;
        const auto progress = [&] {
            // Counts what this search read plus the entries listed before it: with ListedBefore 10
            // and 5 records read, Entries is 15.
            return TSruProgress::Of(sru, z->RecordList.Count() + job.ListedBefore);
        };
        // A report folds into the one waiting for the window, if any: a
        // server of one record a page must not fill the window's queue.
        const auto report = [&](bool number) {
            {
                std::lock_guard lock(m_sruLock);
                m_folded.progress = progress();
                (number ? m_folded.number : m_folded.page) = true;
                // Only the first report since the last delivery posts. Later ones only update the
                // figures and flags that this delivery will read.
                if (std::exchange(m_folded.posted, true))
                    return;
            }
            // Posted outside the lock, so the window's thread can take m_sruLock in
            // deliverSruProgress at the same time.
            post([this] { deliverSruProgress(); });
        };
        // These callbacks run on the worker thread inside SearchSRUMain and capture sru and z by
        // reference, which both outlive the call.
        sru.OnGetRecordNumber = [&](TSRU *) { report(true); };
        sru.OnGetRecord = [&](TSRU *) { report(false); };
        {
            std::lock_guard lock(m_sruLock);
            m_folded = FoldedProgress();
            m_sru = &sru;
            // Read under the lock: a Stop made before m_sru was set has already set Terminated and
            // is seen here, and a Stop made after it finds m_sru.
            sru.Cancelled = Terminated.load();
        }
        try {
            sru.SearchSRUMain(job.URL, true);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = u"The search failed"_s;
        }
        {
            std::lock_guard lock(m_sruLock);
            // Cleared before sru goes out of scope, so Stop never writes to a destroyed search.
            m_sru = nullptr;
        }
        // A failure before any request leaves ActiveURL empty, so the masked job address is shown
        // instead.
        if (!error.isEmpty() && sru.ActiveURL.isEmpty())
            sru.ActiveURL = sru.Masked(sru.URL);
        // The final figures are taken before the list is moved out, so Entries still counts the
        // records read.
        last = progress();
        *entries = std::move(z->RecordList);
        sru.Z3950 = nullptr;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // Finish runs first, so the done handler sees Running() false and may start the next job.
    post([this, entries, last, error] {
        Finish();
        if (OnSruDone)
            OnSruDone(*entries, last, error);
    });
}

void TWebPageWorker::runOai(TOaiJob job)
{
    QString token = job.ResumptionToken;
    QString error;
    // Stop aborts the packet under way too.
    job.Http.cancel = &Terminated;
    {
        std::lock_guard lock(m_oaiLock);
        // A packet of an earlier harvest that was never taken must not hold this one back.
        m_oaiAhead = 0;
    }
    // Every token given so far: one given again would harvest for ever.
    QSet<QString> tokens;
    // The starting token is remembered too, so a repository that gives it back is caught on the
    // first packet.
    if (!token.isEmpty())
        tokens.insert(token);
    for (int number = 1;; ++number) {
        {
            // Fetches no further ahead of the window's import than allowed.
            std::unique_lock lock(m_oaiLock);
            // Up to OaiPacketsAhead (2) packets may be posted and not yet taken. The third fetch
            // waits until OaiPacketTaken or Stop wakes the condition.
            m_oaiTaken.wait(lock, [this] { return m_oaiAhead < OaiPacketsAhead || Terminated; });
        }
        if (Terminated)
            break;
        const http::Response response = http::Get(job.PacketURL(token), job.Http);
        // Checked again after the fetch: a request cut short by Stop ends the harvest without an
        // HTTP error.
        if (Terminated)
            break;
        if (!response.ok) {
            error = u"HTTP error: "_s + response.error;
            break;
        }
        const QString xml = http::DecodeBody(response.body, response.contentType);
        const TOaiAnswer answer = TOaiAnswer::Read(xml);
        if (!answer.WellFormed) {
            error = u"Error: "_s + answer.ParseError;
            break;
        }
        if (answer.IsError) {
            error = u"Error: "_s + answer.ErrorCode +
                    (answer.ErrorText.isEmpty() ? QString() : u" "_s + answer.ErrorText);
            break;
        }
        // An empty token means the list is complete and is never counted as a repeat.
        const bool repeated =
            !answer.ResumptionToken.isEmpty() && tokens.contains(answer.ResumptionToken);
        // A repeated token is cleared, so the packet reaches the window as the last one.
        token = repeated ? QString() : answer.ResumptionToken;
        tokens.insert(token);
        {
            std::lock_guard lock(m_oaiLock);
            // Counted before the post, so the OaiPacketTaken that the window calls for this packet
            // always comes after the increment.
            ++m_oaiAhead;
        }
        post([this, number, xml, token] {
            if (OnOaiPacket)
                OnOaiPacket(number, xml, token);
            else
                OaiPacketTaken();
        });
        // Reported only after the packet itself was posted, so its records still reach the window.
        if (repeated) {
            error = u"Error: the repository %1 gave the resumption token \"%2\" a second time "
                    u"(packet %3): the harvest ends here"_s.arg(job.BaseURL, answer.ResumptionToken)
                        .arg(number);
            break;
        }
        if (token.isEmpty() || Terminated)
            break;
    }
    // After a Stop, or at the end of the list, error is empty.
    post([this, error] {
        Finish();
        if (OnOaiDone)
            OnOaiDone(error);
    });
}
