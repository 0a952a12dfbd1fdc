// How a received record becomes an entry of the result list: leader, clean-up,
// conversion and short display, the entry's fields, the record filter and the
// sort keys of the orders.

#include "search/uZ3950compo.h"

#include "platform/ClientDataSet.h"
#include "platform/ConvertError.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "record/nubUtils.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Line ends used to join texts: kLf where doubled line ends are collapsed, kCrLf where lines are
// joined for display or split again.
const QString kLf = u"\n"_s;
const QString kCrLf = u"\r\n"_s;
// Ends the nonsorting part of a heading.
constexpr QChar kNonSortEnd = QChar(0x9C);

// The three characters that rtl::Copy takes from position 1 of a field line, compared by the
// callers with tags such as "100", "009" or "LDR".
QString tagOf(const QString &line)
{
    return rtl::Copy(line, 1, 3);
}

// The text of the first subfield `code` of a field line: after "$" and the
// code, up to the next "$", trimmed. Nothing when the line has no such
// subfield.
std::optional<QString> subfieldText(const QString &line, QChar code)
{
    // Only the first "$" followed by the code counts. For example, in "245 10$aTitle $bRest" with
    // code 'a' the text runs from after "$a" to the next "$", giving "Title".
    const qsizetype at = line.indexOf(QString(u'$') + code);
    if (at < 0)
        return std::nullopt;
    const qsizetype start = at + 2;
    const qsizetype end = line.indexOf(u'$', start);
    // A length of -1 makes mid() take the rest of the line when no "$" follows.
    return rtl::Trim(line.mid(start, end < 0 ? -1 : end - start));
}

// The trimmed text after the end of a nonsorting part, or the text itself.
QString afterNonSortEnd(const QString &text)
{
    // For "Le" + kNonSortEnd + " Monde" the result is "Monde"; a text without the mark is returned
    // untrimmed.
    const qsizetype at = text.indexOf(kNonSortEnd);
    return at < 0 ? text : rtl::Trim(text.mid(at + 1));
}

QString removeFirst(QString text, QChar c)
{
    // Only the first occurrence goes, so callers pass "[" and "]" in turn to drop one pair:
    // "[Paris]" becomes "Paris".
    const qsizetype at = text.indexOf(c);
    if (at >= 0)
        text.remove(at, 1);
    return text;
}

bool isUnimarcOrIntermarc(quint8 format)
{
    // Formats 2 and 3 are the ones converted with TransformMarc21 before their fields are read;
    // elsewhere they are also kept as received.
    return format == 2 || format == 3;
}

// "ISBN x. - y": each ISBN without its qualifier, hyphenated when it has no
// hyphen yet.
QString isbnPart(const QStringList &isbns)
{
    QStringList parts;
    for (const QString &line : isbns) {
        // The qualifier starts at "(" or, failing that, at ":". For "2070360024 (br.)" the ISBN is
        // "2070360024", which HyphenateISBN then formats; a line holding only a qualifier is
        // skipped.
        qsizetype cut = line.indexOf(u'(');
        if (cut < 0)
            cut = line.indexOf(u':');
        QString isbn = rtl::Trim(cut < 0 ? line : line.left(cut));
        if (isbn.isEmpty())
            continue;
        if (!isbn.contains(u'-'))
            isbn = HyphenateISBN(isbn);
        parts.append(isbn);
    }
    // An empty result lets the display's wanted() check leave out the ISBN part entirely.
    return parts.isEmpty() ? QString() : u"ISBN "_s + parts.join(u". - "_s);
}

} // namespace

// ---------------------------------------------------------------------------
// Received records

void TZ3950::AddRecordToDisplayList(const QString &raw_record, const QString &JSON,
                                    const QString &aLeader, int p)
{
    // An empty record leaves Notice as it was and adds no entry.
    if (raw_record.isEmpty())
        return;
    // Notice is reused for every record: it is cleared, then gets this record's JSON lines and
    // leader before its text is parsed.
    const QString keptLeader = Notice->Leader();
    Notice->Clear();
    Notice->SetLeader(keptLeader);
    Notice->TextJSON = rtl::SplitListText(JSON);
    Notice->SetLeader(aLeader);

    // Lines in parentheses before the record are the server's remarks.
    QString text = rtl::Trim(raw_record);
    // Each pass drops one leading remark line; a remark with no line end after it leaves no record
    // at all.
    while (text.startsWith(u'(')) {
        static const QRegularExpression lineEnd(u"\r\n|\r|\n"_s);
        const qsizetype end = text.indexOf(lineEnd);
        if (end < 0) {
            text.clear();
            break;
        }
        // A CR LF pair is skipped as two characters, a lone CR or LF as one.
        text = text.mid(text.mid(end, 2) == kCrLf ? end + 2 : end + 1);
    }
    if (text.isEmpty())
        return;

    // A blank at position 4 with a tag other than "LDR" means the text opens with a field line.
    // Otherwise the first line is the leader. "LDR : abc" is trimmed to "abc"; a line without
    // "LDR" is kept whole as the leader.
    if (!(rtl::CharAt(text, 4) == u' ' && tagOf(text) != u"LDR"_s)) {
        // The first line is the leader, "LDR" with a blank or ": " before it
        // or alone.
        QStringList lines = rtl::SplitListText(text);
        QString leader = lines.takeFirst();
        Notice->SetLeader(leader);
        if (leader.startsWith(u"LDR"_s)) {
            leader = rtl::Trim(leader.mid(3));
            if (leader.startsWith(u':'))
                leader = rtl::Trim(leader.mid(1));
            Notice->SetLeader(leader);
        }
        text = rtl::ListText(lines);
    }
    // The original text is kept for the entry (KeepOriginal true).
    DisplayRecord(p, text, true, false);
}

void TZ3950::DisplayRecord(int Index, const QString &res, bool KeepOriginal, bool Transform)
{
    Q_UNUSED(Transform);
    // The callback runs before the record is parsed, so it sees Notice still holding the previous
    // record's fields.
    if (OnDisplayRecord)
        OnDisplayRecord(this);
    // The record object converts by the rules of the current profile: load it
    // when there is a table to load it from and it is not loaded yet.
    const TClientDataSet &table = *Notice->CfgTable();
    // The profile for HostName is loaded at most once, and only when the configuration table is
    // open or at least names a file.
    if ((table.Active() || !table.FileName().isEmpty()) && !ProfileLoaded(HostName))
        LoadFromProfile(HostName);
    if (Notice->CfgFilePath.isEmpty())
        Notice->CfgFilePath = CfgFilePath;

    // Without text, no entry is made; the message shows whatever Notice holds.
    if (res.isEmpty()) {
        ShowMessage(u"Error record # : "_s + QString::number(Index) + u'\r' +
                    rtl::ListText(Notice->TextMARC()));
        return;
    }

    // Clean-up.
    QString text = rtl::StringReplace(res, u"\n\n"_s, kLf);
    text.remove(QChar(0x00DE)); // "Þ"
    QStringList lines = rtl::SplitListText(rtl::Trim(text));
    // The notice reads fields in tag order, so unsorted lines are sorted first; an empty line that
    // sorts first is then dropped.
    if (!Notice->isSorted(lines))
        SortLines(lines, false);
    if (!lines.isEmpty() && lines.first().isEmpty())
        lines.removeFirst();

    // One site's records carry notes cut over several lines: put them back
    // into the field they belong to.
    if (rtl::SameText(HostName, u"BNF"_s)) {
        // The loop walks backwards so that removing line i never shifts a line not yet visited. It
        // stops at the first line above whose tag sorts below "009".
        for (qsizetype i = lines.size() - 1; i >= 1; --i) {
            const QString &above = lines.at(i - 1);
            if (above.size() >= 4 && rtl::CompareStr(tagOf(above), u"009"_s) < 0)
                break;
            const QString &line = lines.at(i);
            // A line starting with a digit, longer than 7 characters and holding a "$" counts as a
            // field line and is kept as is.
            const bool field = line.contains(u'$') && line.size() > 7 && line.at(0).isDigit();
            if (field)
                continue;
            // Other lines are removed; those comparing at or below "009 a" are first added to the
            // line above after " ; ". Because the loop goes backwards, a note cut over three lines
            // ends up whole in the first one.
            if (rtl::CompareText(rtl::Trim(line), u"009 a"_s) <= 0)
                lines[i - 1] = above + u" ; "_s + line;
            lines.removeAt(i);
        }
    }
    const QString cleaned = rtl::Trim(rtl::ListText(lines));

    // The filtered location's items are removed before conversion, so they are missing from both
    // the display and the entry.
    QString unconverted = cleaned;
    if (!FilterLocation.isEmpty())
        Notice->ExcludeLocationFromItems(unconverted, FilterLocation);

    try {
        // Conversion.
        QString converted = unconverted;
        // Clear() drops the fields but the leader is put back. The table's "Language" value only
        // fills a language that Notice does not have yet.
        if (isUnimarcOrIntermarc(Notice->FormatMarc)) {
            converted = Notice->TransformMarc21(unconverted);
            const QString leader = Notice->Leader();
            Notice->Clear();
            if (Notice->Lang.isEmpty() && table.Active() && !table.IsEmpty()) {
                const TField language = table.FindField(u"Language"_s);
                if (language)
                    Notice->Lang = language.AsString();
            }
            Notice->SetLeader(leader);
        }
        QStringList marc = rtl::SplitListText(converted);
        // A first line starting with "#" carries the converted record's leader rather than a
        // field.
        if (!marc.isEmpty() && marc.first().startsWith(u'#')) {
            Notice->SetLeader(marc.first().mid(1));
            marc.removeFirst();
        }
        // The JSON lines set in AddRecordToDisplayList are put back after loading, so the entry
        // gets them whatever loading does.
        const QStringList json = Notice->TextJSON;
        Notice->LoadNoticeFromMarc(marc);
        Notice->TextJSON = json;

        // Short display.
        QString display;
        // While records are being saved to a file, no short display is built and display stays
        // empty.
        if (!SaveRecordsToFile) {
            const TVikNotice &n = *Notice;
            // A part is shown only when its zone is among DisplayOptions and its value is not
            // empty.
            const auto wanted = [&](TZones zone, const QString &value) {
                return DisplayOptions.contains(zone) && !value.isEmpty();
            };
            if (wanted(TZones::oTitle, n.title))
                display += n.title;
            if (wanted(TZones::oResponsability, n.Responsability))
                display += u" / "_s + n.Responsability;
            // Subfield codes are stripped only from title and responsibility; the parts added
            // afterwards keep theirs.
            display = StripSubfieldCodes(display);
            if (wanted(TZones::oEd, n.EdNew))
                display += u". - "_s + n.EdNew;
            if (wanted(TZones::oAdr, n.Edition))
                display += u". - "_s + n.Edition;
            if (wanted(TZones::oCollation, n.Collation))
                display += u". - "_s + n.Collation;
            if (wanted(TZones::oReview, n.InReview))
                display += u". - "_s + n.InReview;
            // Only the first series is shown.
            if (n.Series.count() > 0 && wanted(TZones::oCollection, n.Series.object(0)->Name490))
                display += u". - ("_s + n.Series.object(0)->Name490 + u')';
            const QString isbn = isbnPart(n.ISBN);
            if (wanted(TZones::oISBN, isbn))
                display += u". - "_s + isbn;
            if (DisplayOptions.contains(TZones::oNotes) && !n.Notes.isEmpty() &&
                n.title != u"---"_s)
                display += kCrLf + rtl::ListText(n.Notes);
            if (wanted(TZones::oCallNumber, n.OvraNumber))
                display += u". - ("_s + n.OvraNumber + u')';
            // Each item gets its own line: barcode, location name (or its number when
            // LocationCodes has no name for it), then call numbers. The parts are separated by
            // tabs and " *".
            if (DisplayOptions.contains(TZones::oItems) && n.Items.count() > 0) {
                display += kCrLf;
                for (const auto &entry : n.Items) {
                    const TItem &item = *entry.object;
                    if (!item.ItemBarcode.isEmpty())
                        display += u"*BC: "_s + item.ItemBarcode + u'\t';
                    const QString name = rtl::ValueOfName(LocationCodes, item.LocationNumber);
                    display += u" *"_s + (name.isEmpty() ? item.LocationNumber : name) + u'\t';
                    if (!item.CallNumber.isEmpty())
                        display += u" *"_s + item.CallNumber;
                    if (!item.SecondCallNumber.isEmpty())
                        display += u" *"_s + item.SecondCallNumber;
                    display += kCrLf;
                }
            }
            // A record with nothing to show is displayed as its MARC text.
            if (display.isEmpty())
                display = rtl::ListText(Notice->TextMARC());
        }

        Notice->CfgFilePath = CfgFilePath;
        // With KeepOriginal, the notice's MARC lines become the unconverted text, which is also
        // what the fallback below reads.
        if (KeepOriginal)
            Notice->TextMARC() = rtl::SplitListText(unconverted);

        // The entry converts UNIMARC and INTERMARC records itself: it gets
        // them as received (and never converted twice), like the records of
        // the syntaxes whose received text is MARC text already.
        const bool received = isUnimarcOrIntermarc(Notice->FormatMarc) ||
                              rtl::SameText(PreferredSyntax, u"XML"_s) ||
                              rtl::SameText(PreferredSyntax, u"OPAC"_s) ||
                              rtl::SameText(PreferredSyntax, u"ISO2709"_s);
        // Formats 2 and 3 and the XML, OPAC and ISO2709 syntaxes get the received text; other
        // syntaxes get the notice's MARC lines.
        const QString entryText = received ? unconverted : rtl::ListText(Notice->TextMARC());
        // An empty leader makes AddRecordToList take the notice's own leader.
        AddRecordToList(display, entryText, QString(), false);
    } catch (const EDatabaseError &e) {
        ShowMessage(u"Error: "_s + e.message() + kCrLf + rtl::ListText(Notice->TextMARC()));
    } catch (const EConvertError &e) {
        ShowMessage(u"Error: "_s + e.message() + kCrLf + rtl::ListText(Notice->TextMARC()));
    } catch (const std::exception &e) {
        ShowMessage(u"Error: "_s + QString::fromUtf8(e.what()) + kCrLf +
                    rtl::ListText(Notice->TextMARC()));
    }
}

// ---------------------------------------------------------------------------
// The entry

void TZ3950::AddRecordToList(const QString &aISBD, const QString &aMarc, const QString &aLeader,
                             bool update)
{
    Q_UNUSED(update);
    // The entry is freed on any return before it reaches RecordList, for example when the filter
    // rejects it.
    auto rec = std::make_unique<TRecord>();
    rec->JSON = rtl::ListText(Notice->TextJSON);
    rec->visible = true;
    QString marc = aMarc;
    std::optional<QString> unconverted;
    // The fields below are read from the MARC 21 text; for formats 2 and 3 the received text
    // replaces MARC once the sort key has been made.
    if (isUnimarcOrIntermarc(Notice->FormatMarc)) {
        unconverted = aMarc;
        marc = Notice->TransformMarc21(aMarc);
    }

    // The identifier is the rest of a leading "001" line up to its line end, trimmed: "001
    // 12345\r\n..." gives "12345".
    if (marc.startsWith(u"001"_s)) {
        // Built once: an import makes entries by the hundred thousand.
        static const QRegularExpression lineEnd(u"[\r\n]"_s);
        const qsizetype end = marc.indexOf(lineEnd);
        rec->BibID = rtl::Trim(marc.mid(3, end < 0 ? -1 : end - 3));
    }
    rec->ISBD = aISBD;
    rec->ISBD.remove(u"<<"_s);
    rec->ISBD.remove(u">>"_s);

    // BySite shows the host as author. Otherwise only a first author whose theZone begins with 10,
    // 11, 13 or 15 is taken.
    if (SortResult == TSortType::BySite) {
        rec->Author = HostName;
    } else if (Notice->Authors.count() > 0) {
        const TAuthor &first = *Notice->Authors.object(0);
        for (const char16_t *tag : {u"10", u"11", u"13", u"15"})
            if (first.theZone.startsWith(QString::fromUtf16(tag))) {
                rec->Author = first.Name;
                break;
            }
    }
    rec->Author.remove(u'#');

    // Collapses doubled LFs, then turns each LF into CR LF. Text that already had CR LF became
    // "\r\r\n", which the last step turns back into "\r\n".
    const auto crLfText = [](QString text) {
        text = rtl::StringReplace(text, u"\n\n"_s, kLf);
        text = rtl::StringReplace(text, kLf, kCrLf);
        return rtl::StringReplace(text, u"\r\r"_s, u"\r"_s);
    };
    const QString marcText = crLfText(marc);
    rec->MARC = CompactText(marcText);
    rec->Server = Host;
    rec->HostName = HostName;
    rec->CallNumber = Notice->OvraNumber;
    rec->Leader = aLeader.isEmpty() ? Notice->Leader() : aLeader;
    rec->Lang = Notice->Lang;
    rec->Country = Notice->Country;
    rec->Year = Notice->Year;
    rec->Format = Notice->FormatMarc;

    // position is passed by reference to every ExtractValueFromNotice call below.
    int position = 0;
    rec->EditionPlace = Notice->ExtractValueFromNotice(u"260"_s, u"a"_s, {}, {}, position);
    if (rec->EditionPlace.isEmpty())
        rec->EditionPlace = Notice->ExtractValueFromNotice(u"264"_s, u"a"_s, {}, {}, position);
    // "[Paris]" becomes "Paris"; a place holding "etc." keeps its brackets.
    if (rec->EditionPlace.contains(u'[') && !rec->EditionPlace.contains(u"etc."_s))
        rec->EditionPlace = removeFirst(removeFirst(rec->EditionPlace, u'['), u']');
    rec->Serie = Notice->ExtractValueFromNotice(u"830"_s, u"a"_s, {}, {}, position);
    rec->ISBN = Notice->ExtractValueFromNotice(u"020"_s, u"a"_s, {}, {}, position);

    const int fieldCount = int(rtl::SplitListText(marc).size());
    // Counts below 100 are zero-padded to three digits (7 gives "007") so that ByHits keys, which
    // begin with NbZones, order them by text.
    rec->NbZones = fieldCount < 100 ? QStringLiteral("%1").arg(fieldCount, 3, 10, QChar(u'0'))
                                    : QString::number(fieldCount);
    // MaxNBZones keeps the largest field count of any record added so far.
    MaxNBZones = std::max(MaxNBZones, fieldCount);

    QStringList headings;
    // The headings are read from the notice's MARC lines, not from marc. Subfield 0 is dropped and
    // one final period is removed.
    for (const QString &line : Notice->TextMARC()) {
        const QString tag = tagOf(line);
        if (tag != u"100"_s && tag != u"110"_s && tag != u"111"_s && tag != u"130"_s)
            continue;
        QString heading =
            StripSubfieldCodes(Notice->DeleteSubfieldSTR(u"0"_s, rtl::CopyFrom(line, 8)));
        if (heading.endsWith(u'.'))
            heading.chop(1);
        if (!heading.isEmpty())
            headings.append(heading);
    }
    rec->Authors = rtl::Trim(headings.join(kCrLf));
    if (rec->Author.isEmpty() && !headings.isEmpty())
        rec->Author = headings.first();

    // A record rejected by the filter gets no entry.
    if (!FilterZone.isEmpty() && !RecordFiltered(marc))
        return;

    // The key is made from the MARC 21 text before MARC is replaced by the received text.
    // sortKeyOf may also change Author and fill SortValues.
    const QString title = sortKeyOf(*rec, marcText);
    if (unconverted)
        rec->MARC = CompactText(crLfText(*unconverted));

    // One entry keyed by Sort; with dupIgnore, AddObject frees it when an equal line is already
    // there.
    if (SortResult != TSortType::ByZone) {
        const QString key = rec->Sort;
        RecordList.AddObject(key, std::move(rec));
        return;
    }

    // One entry per value of the sort field.
    const QStringList values = rec->SortValues;
    const QString author = afterNonSortEnd(rec->Author);
    // The copy is taken before rec is moved into the first entry, so the later entries are built
    // from fields the first one no longer shares.
    const TRecord model = *rec;
    for (qsizetype i = 0; i < values.size(); ++i) {
        std::unique_ptr<TRecord> target;
        if (i == 0) {
            target = std::move(rec);
        } else {
            target = std::make_unique<TRecord>();
            target->Assign(model);
            target->Sort.clear();
        }
        const QString &value = values.at(i);
        // One pair of brackets and one final ",", "-", ".", ":" or ";" are dropped for the shown
        // heading: "Paris (France)." shows as "Paris (France)". The key uses the value before
        // these changes.
        QString heading = removeFirst(removeFirst(value, u'['), u']');
        if (!heading.isEmpty() && QStringView(u",-.:;").contains(heading.back()))
            heading.chop(1);
        target->visible = true;
        target->Author = rtl::Trim(heading);
        // With SortCallNumber the numbers in the value are padded first, so that (for example) 9
        // and 10 order by size. The key is then value, "$", and the normalized author and title,
        // so entries with one value are ordered by author and title.
        target->Sort = rtl::Trim((SortCallNumber ? PadNumbers(value) : value) + u'$' +
                                 NormalizeForComparison(author + title, IndexCharToDelete));
        const QString key = target->Sort;
        RecordList.AddObject(key, std::move(target));
    }
}

// ---------------------------------------------------------------------------
// Filter

bool TZ3950::RecordFiltered(const QString &aMarc) const
{
    // tag "$" code "%" word "§" digit; "%" in the place of the code: no code.
    const qsizetype dollar = FilterZone.indexOf(u'$');
    // Without "$" there is no filter, and every record is kept.
    if (dollar < 0)
        return true;
    const QString tag = FilterZone.left(dollar);
    const QChar codeChar = rtl::CharAt(FilterZone, dollar + 2);
    // A "%" in the code's place, or nothing after "$", means the whole field matches when its tag
    // is found.
    const bool hasCode = dollar + 1 < FilterZone.size() && codeChar != u'%';
    const qsizetype percent = FilterZone.indexOf(u'%');
    const qsizetype section = FilterZone.lastIndexOf(QChar(0x00A7));
    QString word;
    if (percent >= 0)
        word = FilterZone.mid(percent + 1, section > percent ? section - percent - 1 : -1);
    const QChar digit = section >= 0 ? rtl::CharAt(FilterZone, section + 2) : QChar(u'0');
    // A digit from 1 to 9 keeps matching records. Any other character, or no "§" (read as '0'),
    // keeps only the records that do not match.
    const bool keepMatching = digit >= u'1' && digit <= u'9';

    bool match = false;
    if (tag.isEmpty() && !hasCode && !word.isEmpty()) {
        // With only a word given, the whole record text is searched.
        match = FoldAccents(aMarc).contains(FoldAccents(word));
    } else {
        const QStringList lines = rtl::SplitListText(aMarc);
        // Only the first field with the tag is tested, even when the record repeats it.
        const auto field = std::find_if(lines.begin(), lines.end(),
                                        [&](const QString &line) { return tagOf(line) == tag; });
        if (field != lines.end()) {
            if (!hasCode) {
                match = true;
            } else if (const auto value = subfieldText(*field, codeChar)) {
                match = word.isEmpty() || FoldAccents(*value).contains(FoldAccents(word));
            }
        }
    }
    return keepMatching == match;
}

// ---------------------------------------------------------------------------
// Sort keys

void TZ3950::SetSort(TRecord &rec)
{
    // Rebuilds Sort from the stored MARC, for example after the sort order changed.
    sortKeyOf(rec, rec.MARC.toString());
}

QString TZ3950::sortKeyOf(TRecord &rec, const QString &marc)
{
    const SortTitle sortTitle = GetSortTitle(marc);
    const QString title = sortTitle.sortTitle;
    // The nonfiling count is clamped to 0–255 to fit the quint8.
    rec.PosTitleSort = quint8(std::clamp(sortTitle.nonfilingCount, 0, 255));
    const auto N = [&](const QString &text) {
        return NormalizeForComparison(text, IndexCharToDelete);
    };
    QString key;
    switch (SortResult) {
    case TSortType::byAuthor: {
        const QString author = afterNonSortEnd(rec.Author);
        key = author.isEmpty() ? N(title) : rtl::Trim(N(author)) + u'$' + N(title);
        break;
    }
    case TSortType::byAuthorTitle: {
        const QString author = afterNonSortEnd(rec.Author);
        // An entry without author is keyed "_" + title, so all of them group together, before keys
        // starting with digits or letters in CompareResultKeys' order.
        key = author.isEmpty() ? u'_' + N(title) : N(author) + u'$' + N(title);
        break;
    }
    case TSortType::byTitle:
        key = N(title);
        rec.Author.clear();
        break;
    case TSortType::ByZone:
        // No key is made here; AddRecordToList builds one key per value of SortValues. Through
        // SetSort, Sort ends up as the year alone.
        GetSortZoneValues(marc, rec);
        break;
    case TSortType::BySite:
        key = HostName + u'$' + N(title);
        rec.Author = HostName;
        break;
    case TSortType::ByHits:
        key = rec.NbZones + N(title);
        break;
    case TSortType::ByYear:
        // Author is replaced by the year, so the year is what the entry shows and what
        // ByZone-style headings would read.
        key = Notice->Year + u'$' + rec.Author + N(title);
        rec.Author = Notice->Year;
        break;
    case TSortType::ByDocument:
        if (Notice->Leader().isEmpty()) {
            // Without a leader there is no type of record to group by.
            SortResult = TSortType::byAuthor;
        } else {
            const QString type = rtl::CharAt(Notice->Leader(), 7);
            key = type + u'$' + N(title);
            rec.Author = type;
        }
        break;
    }
    // Brackets go from every key. The year added last orders otherwise equal keys by year:
    // "hugo$miserables" becomes "hugo$miserables1862".
    key.remove(u'[');
    key.remove(u']');
    key = rtl::Trim(key);
    if (!Notice->Year.isEmpty())
        key += Notice->Year;
    rec.Sort = key;
    return title;
}

void TZ3950::GetSortZoneValues(const QString &aMarc, TRecord &rec) const
{
    // SortZone is the tag followed by "$" and codes. The first code names the value's subfield;
    // the others, for tags starting with 6 or 9, are subdivisions added with " -- ": "650$ax"
    // turns "$aHistory$xSources" into "History -- Sources".
    const QString sortTag = rtl::Copy(SortZone, 1, 3);
    const qsizetype dollar = SortZone.indexOf(u'$');
    const QString codes = dollar < 0 ? QString() : SortZone.mid(dollar + 1);

    // A condition is a subfield code, "$" or a blank, and the text the
    // subfield's value must begin with.
    const auto holds = [](const QString &line, const QString &condition) {
        // The subfield of the condition's first character must begin with the text from its third
        // character on. With "2 rameau", $2 must begin with "rameau"; an empty condition always
        // holds.
        if (condition.isEmpty())
            return true;
        const auto value = subfieldText(line, condition.at(0));
        return value && value->startsWith(condition.mid(2));
    };

    QStringList values;
    const auto add = [&](const QString &value) {
        // Empty values are dropped, and at most TRecord::MaxSortValues are kept.
        if (values.size() < TRecord::MaxSortValues && !value.isEmpty()) {
            values.append(value);
            return true;
        }
        return false;
    };
    for (const QString &line : rtl::SplitListText(aMarc)) {
        if (values.size() >= TRecord::MaxSortValues)
            break;
        const QString tag = tagOf(line);
        // The lines are taken as sorted by tag, so reading stops at the first tag past the sort
        // tag.
        if (rtl::CompareStr(tag, sortTag) > 0)
            break;
        if (tag != sortTag || !line.contains(u' '))
            continue;
        // SortCondition2 is checked only when SortCondition is set.
        if (!holds(line, SortCondition) ||
            (!SortCondition.isEmpty() && !holds(line, SortCondition2)))
            continue;
        if (codes.isEmpty()) {
            // Without codes the whole field is the value: for tags below "010", the text from
            // position 5 trimmed; for others, from position 8 with codes stripped.
            const bool control = rtl::CompareStr(tag, u"010"_s) < 0;
            add(control ? rtl::Trim(rtl::CopyFrom(line, 5))
                        : StripSubfieldCodes(rtl::CopyFrom(line, 8)));
            continue;
        }
        const QStringList pieces = rtl::CopyFrom(line, 8).split(u'$', Qt::SkipEmptyParts);
        const bool subdivided = tag.startsWith(u'6') || tag.startsWith(u'9');
        for (const QString &piece : pieces) {
            const QChar code = piece.at(0);
            const QString text = rtl::Trim(piece.mid(1));
            if (code == codes.at(0)) {
                // NbDoc counts each value kept through the codes path, not those from whole
                // fields.
                if (add(text))
                    ++rec.NbDoc;
            } else if (subdivided && codes.contains(code) && !values.isEmpty()) {
                // A subdivision is added to the last value kept, which belongs to an earlier field
                // when this field's own value was empty.
                values.last() += u" -- "_s + text;
            }
        }
    }
    // Duplicates differing only in case are removed, keeping the first spelling and the order.
    if (values.size() >= 2) {
        QStringList unique;
        for (const QString &value : values)
            if (std::none_of(unique.begin(), unique.end(),
                             [&](const QString &u) { return rtl::SameText(u, value); }))
                unique.append(value);
        values = unique;
    }
    rec.SortValues = values;
}

// ---------------------------------------------------------------------------
// Location names of a display

void TZ3950::ReplaceLocationNumber(TRecord &rec) const
{
    // Only displays holding "#BC" lines are looked at, and only when there are location names.
    if (LocationCodes.isEmpty() || !rec.ISBD.contains(u"#BC"_s))
        return;
    static const QString mark = u"\t #"_s;
    QStringList lines = rec.ISBD.split(kCrLf);
    for (QString &line : lines) {
        if (!line.startsWith(u"#BC"_s))
            continue;
        const qsizetype start = line.indexOf(mark);
        if (start < 0)
            continue;
        const qsizetype from = start + mark.size();
        // The code runs from after "\t #" to the next "\t #", or else to the next tab or the
        // line's end. In "#BC1\t #A1\t #Q" the code is "A1".
        qsizetype end = line.indexOf(mark, from);
        if (end < 0)
            end = line.indexOf(u'\t', from);
        const QString code = rtl::Trim(line.mid(from, end < 0 ? -1 : end - from));
        const QString name = rtl::ValueOfName(LocationCodes, code);
        if (code.isEmpty() || name.isEmpty())
            continue;
        // The code is replaced where it first appears after the mark; codes without a name are
        // left as they are.
        line.replace(line.indexOf(code, from), code.size(), name);
    }
    rec.ISBD = lines.join(kCrLf);
}
