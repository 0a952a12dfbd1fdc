// The Z39.50 side of the search component: the query, the search with its
// record decoding, and the index scan.

#include "search/uZ3950compo.h"

#include "platform/Ansi.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/UCustomNotice_codecs.h"
#include "record/nubUtils.h"
#include "search/PqfQuery.h"
#include "search/RecordImport.h"
#include "search/uZ3950compo_import_p.h"

using namespace Qt::StringLiterals;

namespace {

// Records asked for at a time when every hit is wanted (MaxRec negative).
constexpr int kFetchChunk = 100;
// Terms of a scan when MaxRec is not a positive number.
constexpr int kDefaultScanTerms = 20;

bool isMarc8Set(TCharset charset)
{
    return charset == TCharset::MARC8 || charset == TCharset::MARC8s ||
           charset == TCharset::ANSI_MARC8 || charset == TCharset::UTF8_MARC8;
}

// How a record is asked of YAZ: "raw" ISO 2709, "xml", "opac" or the line
// form YAZ renders, with the conversion to UTF-8 that the set needs. The
// syntax is compared folded, as the decoding does, so that the two agree.
QByteArray recordForm(const QString &syntax, TCharset charset)
{
    QByteArray form = syntax == u"ISO2709"_s ? QByteArrayLiteral("raw")
                      : syntax == u"XML"_s   ? QByteArrayLiteral("xml")
                      : syntax == u"OPAC"_s  ? QByteArrayLiteral("opac")
                                             : QByteArrayLiteral("render");
    switch (charset) {
    case TCharset::MARC8:
    case TCharset::MARC8s:
        form += ";charset=marc8,utf8";
        break;
    case TCharset::ISO88591:
        form += ";charset=iso-8859-1,utf8";
        break;
    case TCharset::ADVANCEGREEK:
        form += ";charset=advancegreek,utf8";
        break;
    case TCharset::ISO5426:
        form += ";charset=iso5426,utf8";
        break;
    default:
        break;
    }
    return form;
}

// Hexadecimal character references that the MARC-8 conversion leaves for
// characters it cannot map ("&#x200F;"), in the lines of a record's text
// (line ends LF): each reference of at most four digits is replaced,
// everywhere, by its character; the first that is not closed within its
// first 8 characters of the text ends the decoding, and it and the
// references after it stay.
void decodeCharacterReferences(QStringList &lines)
{
    for (QString &line : lines) {
        if (!line.contains(u"&#"_s))
            continue;
        line.replace(u"&#x200f;"_s, u"\u200F"_s);
        line.replace(u"&#\u066C\u0662\u0660\u0660\u0646\u061B"_s, u"\u200F"_s);
    }
    QChar last = u'\u200F';
    for (;;) {
        qsizetype l = 0;
        qsizetype start = -1;
        for (; l < lines.size() && start < 0; ++l)
            start = lines.at(l).indexOf(u"&#x"_s);
        if (start < 0)
            return;
        --l;
        // The reference as the text holds it: up to its ";", within 8
        // characters, a line end counting as one.
        QString reference;
        bool closed = false;
        for (qsizetype k = l, i = start; !closed && reference.size() < 8;) {
            if (i < lines.at(k).size()) {
                reference += lines.at(k).at(i++);
                closed = reference.back() == u';';
            } else if (k + 1 < lines.size()) {
                reference += u'\n';
                ++k;
                i = 0;
            } else {
                break;
            }
        }
        if (!closed)
            return;
        const QString digits = reference.mid(3, reference.size() - 4);
        bool ok = false;
        const uint code = digits.toUInt(&ok, 16);
        if (ok && !digits.isEmpty() && !digits.startsWith(u'+') && !digits.startsWith(u'-')) {
            last = QChar(char16_t(code));
        } else {
            ShowMessage(u"Decoding error for $"_s + digits);
        }
        if (reference.contains(u'\n')) {
            // A damaged reference across a line end joins the lines it
            // stands on, wherever it stands.
            QString text = lines.join(u'\n');
            text.replace(reference, QString(last));
            lines = text.split(u'\n');
            continue;
        }
        for (QString &line : lines)
            if (line.contains(reference))
                line.replace(reference, QString(last));
    }
}

// The lines of the lines' text split at its LFs: a line that holds LFs of
// its own is made several.
QStringList splitAtLfs(const QStringList &lines)
{
    if (lines.isEmpty())
        return {QString()};
    QStringList out;
    out.reserve(lines.size());
    for (const QString &line : lines) {
        if (line.contains(u'\n'))
            out.append(line.split(u'\n'));
        else
            out.append(line);
    }
    return out;
}

// The two half marks of a double diacritic around the letter that follows
// it, as cataloguing clients expect them. The lines are one text: a mark
// that ends a line goes around the line end, its second half at the start
// of the next line.
void splitDoubleInvertedBreves(QStringList &lines)
{
    for (qsizetype l = 0; l < lines.size(); ++l) {
        if (!lines.at(l).contains(u'\u0361'))
            continue;
        QString &line = lines[l];
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line.at(i) != u'\u0361')
                continue;
            line[i] = u'\uFE20';
            if (i + 1 < line.size())
                line.insert(i + 2, u'\uFE21');
            else if (l + 1 < lines.size())
                lines[l + 1].prepend(u'\uFE21');
        }
    }
}

// Whether the lines' text is blank.
bool isBlankRecord(const QStringList &lines)
{
    return std::all_of(lines.cbegin(), lines.cend(),
                       [](const QString &line) { return rtl::TrimView(line).isEmpty(); });
}

// Every CR LF of the lines' text (line ends LF) made " - ": a line that ends
// with CR goes on with the next.
void joinAtCrLf(QStringList &lines)
{
    for (qsizetype i = 0; i + 1 < lines.size();) {
        if (!lines.at(i).endsWith(u'\r')) {
            ++i;
            continue;
        }
        QString &line = lines[i];
        line.chop(1);
        line += u" - "_s + lines.at(i + 1);
        lines.removeAt(i + 1);
    }
}

} // namespace

QString TZ3950::BuildQueryString() const
{
    return BuildPqfQuery({TPqfTerm{SearchString1, Attribute1, Option1},
                          TPqfTerm{SearchString2, Attribute2, Option2},
                          TPqfTerm{SearchString3, Attribute3, Option3}},
                         Operator1, Operator2);
}

int TZ3950::Search()
{
    ErrorMsg.clear();
    if (OnBeginSearch)
        OnBeginSearch(this);

    const auto report = [this](int code, const QString &text) {
        ErrorMsg = text;
        ErrorCode = code;
        if (OnError)
            OnError(this);
    };
    bool connected = false;
    int connectError = 0;

    {
        TZoom::Connection c;
        c.SetCancelFlag(&Terminated);
        SetConnectionOptions(c, GetOnlyRecordNumber ? 0 : MaxRec < 0 ? kFetchChunk : MaxRec);

        connected = c.Connect(ansi::encode(Host), Port);
        if (!connected) {
            if (!c.Cancelled()) {
                const TZoom::Error e = c.LastError();
                connectError = e.Code;
                report(e.Code, e.Message);
            }
        } else {
            if (QueryString.isEmpty())
                QueryString = BuildQueryString();
            QueryString = TidyPqfQuery(QueryString);
            QByteArray query;
            if (Charset == TCharset::ANSI_UTF8 || Charset == TCharset::ANSI_MARC8) {
                query = ansi::encode(QueryString);
            } else {
                query = rtl::Trim(QueryString).toUtf8();
                if (Charset == TCharset::NO_HYPHEN_UTF8)
                    query.replace('-', ' ');
            }

            RecordCount = 0;
            const auto set = c.SearchPqf(query);
            if (c.Cancelled()) {
                // Cancelled before the answer: the end events still fire.
            } else if (const TZoom::Error e = c.LastError()) {
                // Refused (an unknown database, a query the server cannot
                // run): said, not taken for a search without hits.
                report(e.Code, e.Text());
            } else {
                RecordCount = quint32(set->Size());
                if (!GetOnlyRecordNumber) {
                    if (OnGetRecordNumber)
                        OnGetRecordNumber(this);
                    const QByteArray form = RecordForm();
                    for (qint64 i = 0; i < qint64(RecordCount); ++i) {
                        if (Terminated || i == MaxRec)
                            break;
                        QByteArray bytes;
                        TZoom::Error e;
                        const size_t ahead = MaxRec > 0 ? size_t(MaxRec - i) : kFetchChunk;
                        if (!set->Record(size_t(i), form.constData(), bytes, e, ahead)) {
                            if (c.Cancelled())
                                break;
                            if (const TZoom::Error lost = c.LastError()) {
                                report(lost.Code, lost.Text());
                                break;
                            }
                            // The server's diagnostic for this record only.
                            report(e.Code, u"Record %1: "_s.arg(i + 1) + e.Text());
                            continue;
                        }
                        if (bytes.isEmpty())
                            continue;
                        QString leader;
                        QStringList lines;
                        try {
                            lines = DecodeFetchedRecord(bytes, leader);
                        } catch (const ERecordCodecError &x) {
                            report(0, u"Record %1: "_s.arg(i + 1) + x.message());
                            continue;
                        }
                        if (OnRenderRecord)
                            OnRenderRecord(this);
                        if (Notice && !isBlankRecord(lines))
                            AddRecordToDisplayList(std::move(lines), leader, int(i));
                    }
                }
            }
        }
    }

    SetRecordCount += RecordCount;
    if (OnEndSearch)
        OnEndSearch(this);
    if (!connected)
        return connectError ? connectError : ErrorCode;
    return GetOnlyRecordNumber ? 0 : ErrorCode;
}

void TZ3950::SetConnectionOptions(TZoom::Connection &c, int piggyback)
{
    // A cancel waits for neither.
    c.SetOption("timeout", QByteArray::number(NetworkTimeout));
    c.SetDeadline(NetworkDeadline);
    if (!UserID.isEmpty()) {
        c.SetOption("user", ansi::encode(UserID));
        c.SetOption("password", ansi::encode(Password));
    }
    if (PreferredSyntax.isEmpty())
        PreferredSyntax = u"usmarc"_s;
    c.SetOption("elementSetName", "F");
    if (Charset == TCharset::UTF8_NEGCHARSET)
        c.SetOption("charset", "utf8");
    c.SetOption("preferredRecordSyntax", ansi::encode(PreferredSyntax));
    c.SetOption("databaseName", ansi::encode(Database));
    // The records wanted come back with the search answer rather than one
    // request each.
    c.SetOption("start", "0");
    c.SetOption("count", QByteArray::number(piggyback));
}

QByteArray TZ3950::RecordForm() const
{
    return recordForm(FoldAccents(PreferredSyntax), Charset);
}

QStringList TZ3950::DecodeFetchedRecord(const QByteArray &bytes, QString &leader)
{
    QStringList lines = decodeRecord(bytes, FoldAccents(PreferredSyntax), leader);
    finishRecord(lines);
    const auto marked = [](const QString &line) { return line.contains(u'\u0098'); };
    if (std::any_of(lines.cbegin(), lines.cend(), marked)) {
        for (QString &line : lines) {
            line.replace(u'\u0098', u'|');
            line.replace(u'\u009C', u'|');
        }
    }
    return lines;
}

QStringList TZ3950::decodeRecord(const QByteArray &bytes, const QString &syntax, QString &leader)
{
    // The lines of the record's text, its line ends LFs: an ISO 2709 record
    // read once by the reader of the imports; the text of another form
    // split at its LFs (its CRs are data, which the rules below read).
    QStringList lines;
    if (syntax == u"ISO2709"_s) {
        import::DecodedRecord record;
        import::Iso2709Reader(Charset, import::Iso2709Road::Fetched).decode(*Notice, bytes, record);
        leader = std::move(record.leader);
        // The fields' lines end with LF: a CR LF of a field's own is one LF.
        lines = record.ownLineEnds ? splitAtLfs(record.lines) : std::move(record.lines);
    } else {
        QString s =
            import::RecordsAreUtf8(Charset) ? QString::fromUtf8(bytes) : ansi::decode(bytes);
        s.remove(u'\u0008');
        // A MARCXML record's text ends its last line too.
        if ((syntax == u"XML"_s || syntax == u"OPAC"_s) && xmlToMarc(s, lines))
            lines.append(QString());
        else
            lines = s.split(u'\n');
    }
    for (QString &line : lines)
        if (line.contains(u'\u0008'))
            line.remove(u'\u0008');
    import::SingleLineEnds(lines);
    joinAtCrLf(lines);
    // A first line that is not a field is the leader.
    if (lines.size() > 1 && rtl::CharAt(lines.first(), 4) != u' ')
        leader = lines.takeFirst();
    // The tag map works on the decoded fields alone: on raw bytes it would
    // break the ISO 2709 directory, and a leader is no tag of the map. Its
    // text ends its last line too.
    if (UniToUsMarc && recordImport().UniToMarc21(lines))
        lines.append(QString());
    if (Charset == TCharset::ISO646)
        for (QString &line : lines)
            ISO646Decode(line);
    return lines;
}

void TZ3950::finishRecord(QStringList &lines) const
{
    for (QString &line : lines) {
        if (line.contains(u"&apos;"_s))
            line.replace(u"&apos;"_s, u"'"_s);
        if (line.contains(u'\u034F'))
            line = RemoveGraphemeJoiners(line);
    }
    if (isMarc8Set(Charset)) {
        const auto referring = [](const QString &line) { return line.contains(u"&#"_s); };
        if (std::any_of(lines.cbegin(), lines.cend(), referring))
            decodeCharacterReferences(lines);
        // Without YAZ's MARC-8 conversion the diacritics are still ANSEL
        // pairs.
        if (Charset == TCharset::ANSI_MARC8 || Charset == TCharset::UTF8_MARC8)
            for (QString &line : lines)
                line = AnselToAnsi(ansi::encode(line));
    }
    if (!DoubleLigature)
        splitDoubleInvertedBreves(lines);
}

int TZ3950::ScanIndex()
{
    ErrorMsg.clear();
    TZoom::Connection c;
    c.SetCancelFlag(&Terminated);
    c.SetOption("timeout", QByteArray::number(NetworkTimeout));
    c.SetDeadline(NetworkDeadline);
    c.SetOption("databaseName", ansi::encode(Database));
    if (!c.Connect(ansi::encode(Host), Port)) {
        if (c.Cancelled())
            return 0;
        const TZoom::Error e = c.LastError();
        SetException(e.Message);
        return e.Code;
    }
    return ScanIndexOn(c);
}

int TZ3950::ScanIndexOn(TZoom::Connection &c)
{
    // Read when the scan is sent: a connection kept for several scans takes
    // each one's count.
    c.SetOption("number", QByteArray::number(MaxRec > 0 ? MaxRec : kDefaultScanTerms));
    if (QueryString.isEmpty() && !SearchString1.isEmpty())
        QueryString = PqfScanQuery(Attribute1, SearchString1);
    const auto scan = c.Scan(QueryString.toUtf8());
    if (c.Cancelled())
        return 0;
    if (const TZoom::Error e = c.LastError()) {
        ErrorCode = e.Code;
        SetException(e.Text());
        return 0;
    }
    const bool utf8 = Charset == TCharset::UTF8 || Charset == TCharset::UTF8_NEGCHARSET ||
                      Charset == TCharset::NO_HYPHEN_UTF8 || Charset == TCharset::ANSI_UTF8 ||
                      Charset == TCharset::ADVANCEGREEK;
    const size_t count = scan->Size();
    for (size_t i = 0; i < count; ++i) {
        size_t occurrences = 0;
        QByteArray term = scan->DisplayTerm(i, occurrences);
        if (term.isEmpty())
            term = scan->Term(i, occurrences);
        auto rec = std::make_unique<TRecord>();
        const QString line = (utf8 ? QString::fromUtf8(term) : ansi::decode(term)) + u" ("_s +
                             QString::number(occurrences) + u')';
        rec->setSort(line);
        rec->setISBD(line);
        rec->setAuthor(HostName);
        rec->visible = true;
        RecordList.AddObject(line, std::move(rec));
    }
    return int(count);
}

void import::SingleLineEnds(QStringList &lines)
{
    if (!lines.contains(QString()))
        return;
    QStringList out;
    out.reserve(lines.size());
    QString current;    // the line being made
    qsizetype ends = 0; // line ends since the last line that is not empty
    const auto endLine = [&] {
        out.append(current);
        for (qsizetype k = 1; k < (ends + 1) / 2; ++k)
            out.append(QString());
        current.clear();
        ends = 0;
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            ++ends;
        if (lines.at(i).isEmpty())
            continue;
        if (ends > 0)
            endLine();
        current = lines.at(i);
    }
    if (ends > 0)
        endLine();
    out.append(current);
    lines = std::move(out);
}
