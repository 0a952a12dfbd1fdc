// ISO 2709 records into entries and MARC text: records of an indexed file,
// of a text held in memory and of a file read whole. Each record is read by
// the record model's decoder, then its field data is decoded by the
// component's character set: UTF-8, ISO 5426, MARC-8 (YAZ's decoder, then
// normalisation form C) or, for every other set, ANSI.

#include "search/RecordImport.h"

#include "iso2709/MarcText.h"
#include "iso2709/MarcUnit.h"
#include "iso2709/RecordSplit.h"
#include "platform/Ansi.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "record/nubUtils.h"
#include "record/uVikNotice.h"
#include "search/uZ3950compo_import_p.h"

#include <unicode/unorm2.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <yaz/yaz-iconv.h>

#include <QFile>
#include <QStringDecoder>

#include <atomic>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kIndexedLimit = 1000000;
constexpr quint32 kInMemoryLimit = 100000;
constexpr int kWholeFileLimit = 1000000;

using import::DecodedRecord;
using import::Iso2709Road;
using Step = import::Iso2709Reader::Step;
using iso2709::cutOff;
using iso2709::errorKey;
using iso2709::forEachRecord;
using iso2709::isBlank;

Step stepOf(TCharset charset, Iso2709Road road)
{
    if (road == Iso2709Road::Fetched)
        return import::RecordsAreUtf8(charset) ? Step::Utf8Only : Step::AsRead;
    switch (charset) {
    case TCharset::UTF8:
    case TCharset::UTF8_NEGCHARSET:
    case TCharset::NO_HYPHEN_UTF8:
    case TCharset::ADVANCEGREEK:
        return Step::Utf8;
    case TCharset::ANSI_UTF8:
        return road == Iso2709Road::Indexed ? Step::AsRead : Step::Utf8;
    case TCharset::ISO5426:
        return road == Iso2709Road::WholeFile ? Step::AsRead : Step::Iso5426;
    case TCharset::MARC8:
    case TCharset::UTF8_MARC8:
        return road == Iso2709Road::WholeFile ? Step::AsRead : Step::Marc8;
    case TCharset::ANSI_MARC8:
        return road == Iso2709Road::InMemory ? Step::Marc8 : Step::AsRead;
    default:
        return Step::AsRead;
    }
}

// Appends text in normalisation form C, written by ICU straight into out.
void appendNfc(QString &out, QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfc = unorm2_getNFCInstance(&status);
    const qsizetype at = out.size();
    // Composing shortens a text; a few singletons grow it.
    qsizetype room = text.size() + 8;
    while (U_SUCCESS(status)) {
        out.resize(at + room);
        const int32_t length = unorm2_normalize(
            nfc, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()),
            reinterpret_cast<UChar *>(out.data() + at), int32_t(room), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            status = U_ZERO_ERROR;
            room = length;
            continue;
        }
        if (U_SUCCESS(status)) {
            out.truncate(at + length);
            return;
        }
    }
    // Without ICU's data the text stays as it is.
    out.truncate(at);
    out += text;
}

// The characters of the Basic Multilingual Plane that ICU's quick check
// passes whatever stands around them (combining class 0, composition quick
// check "yes"): a text of these alone is in normalisation form C. Asked of
// ICU a block of 256 at a time, the first time a text holds one of the
// block; shared by the threads, which may fill a block twice with the same
// bits.
class NfcInertCharacters
{
public:
    bool contains(const UNormalizer2 *nfc, char16_t c)
    {
        // A bit once set stays set: only a clear one may be of a block not
        // asked of ICU yet.
        if (bit(c))
            return true;
        const unsigned block = c >> 8;
        if (m_filled[block].load(std::memory_order_acquire))
            return false;
        fill(nfc, block);
        return bit(c);
    }

private:
    bool bit(char16_t c) const
    {
        return (m_bits[c >> 6].load(std::memory_order_relaxed) >> (c & 63)) & 1;
    }

    void fill(const UNormalizer2 *nfc, unsigned block)
    {
        for (unsigned word = block * 4; word < block * 4 + 4; ++word) {
            quint64 bits = 0;
            for (unsigned k = 0; k < 64; ++k) {
                const auto c = char16_t(word * 64 + k);
                if (QChar::isSurrogate(c))
                    continue;
                UErrorCode status = U_ZERO_ERROR;
                const bool yes = unorm2_getCombiningClass(nfc, c) == 0 &&
                                 unorm2_spanQuickCheckYes(nfc, &c, 1, &status) == 1 &&
                                 U_SUCCESS(status);
                if (yes)
                    bits |= quint64(1) << k;
            }
            m_bits[word].store(bits, std::memory_order_relaxed);
        }
        m_filled[block].store(true, std::memory_order_release);
    }

    std::atomic<quint64> m_bits[65536 / 64] = {};
    std::atomic<bool> m_filled[256] = {};
};

// Whether every character of text is one of those: characters below U+0300
// (Latin letters, composed or not, of most records) are, and are passed 8 a
// step.
bool onlyNfcInert(const UNormalizer2 *nfc, QStringView text)
{
    static NfcInertCharacters inert;
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
#if defined(__SSE2__)
    const __m128i two = _mm_set1_epi16(2);
    while (end - p >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // The high bytes, 0 to 255, above 2: from U+0300 on.
        const __m128i high = _mm_srli_epi16(units, 8);
        // A bit for each byte, the even one for each character: those from
        // U+0300 on are looked up.
        for (unsigned later = unsigned(_mm_movemask_epi8(_mm_cmpgt_epi16(high, two))) & 0x5555u;
             later != 0; later &= later - 1)
            if (!inert.contains(nfc, p[std::countr_zero(later) / 2]))
                return false;
        p += 8;
    }
#endif
    for (; p < end; ++p)
        if (*p >= 0x300 && !inert.contains(nfc, *p))
            return false;
    return true;
}

} // namespace

void import::ComposeNfc(QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status))
        return;
    // Most texts are in the form already: a look at each character tells
    // for most, ICU's quick check for the others, without a copy.
    if (onlyNfcInert(nfc, text))
        return;
    const int32_t composed = unorm2_spanQuickCheckYes(
        nfc, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
    if (U_FAILURE(status) || composed == text.size())
        return;
    QString out;
    appendNfc(out, text);
    text = std::move(out);
}

namespace {

QString nfc(QString text)
{
    import::ComposeNfc(text);
    return text;
}

// A record whose MARC-8 text YAZ's decoder cannot finish.
class EMarc8Error : public std::runtime_error
{
public:
    explicit EMarc8Error(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
};

} // namespace

namespace import {

// YAZ's MARC-8 decoder, opened once for an import.
class Marc8Decoder
{
public:
    // Code points, little-endian: no UTF-8 to write and read again.
    Marc8Decoder()
        : m_cd(yaz_iconv_open("UCS4LE", "MARC8"))
    {
        if (!m_cd)
            throw EMarc8Error(u"The MARC-8 decoder of YAZ cannot be opened."_s);
    }
    ~Marc8Decoder() { yaz_iconv_close(m_cd); }
    Marc8Decoder(const Marc8Decoder &) = delete;
    Marc8Decoder &operator=(const Marc8Decoder &) = delete;

    // Decodes one value into out. Each value starts in the default character
    // sets, as YAZ's own tools read records. False when the value ends inside
    // a character (a diacritic without its letter, an escape sequence cut
    // short). combining tells whether out holds a character from U+0300 on,
    // the only ones that normalisation form C can change.
    bool decode(QStringView data, QString &out, bool &combining)
    {
        // The buffers only grow: a value shorter than one before uses their
        // start, and no room is cleared again for each value.
        const auto atLeast = [](auto &buffer, size_t size) {
            if (buffer.size() < size)
                buffer.resize(size);
        };
        // The record model's reading holds one byte a character.
        atLeast(m_bytes, size_t(data.size()));
        std::transform(data.begin(), data.end(), m_bytes.begin(),
                       [](QChar c) { return char(c.unicode()); });
        // A MARC-8 byte gives at most one code point (a character of three
        // bytes one, a diacritic one): twice that is room enough.
        const size_t room = 2 * size_t(data.size()) + 8;
        atLeast(m_buffer, room);
        char *in = m_bytes.data();
        size_t inLeft = size_t(data.size());
        char *o = reinterpret_cast<char *>(m_buffer.data());
        size_t outLeft = room * sizeof(char32_t);
        const bool ok = yaz_iconv(m_cd, &in, &inLeft, &o, &outLeft) != size_t(-1);
        // Ends the value: writes what is pending and resets the sets.
        yaz_iconv(m_cd, nullptr, nullptr, &o, &outLeft);
        const auto *end = reinterpret_cast<const char32_t *>(o);
        out.resize(2 * (end - m_buffer.data()));
        char16_t *w = reinterpret_cast<char16_t *>(out.data());
        char32_t highest = 0;
        for (const char32_t *c = m_buffer.data(); c < end; ++c) {
            highest = std::max(highest, *c);
            if (*c < 0x10000) {
                *w++ = char16_t(*c);
            } else {
                *w++ = QChar::highSurrogate(*c);
                *w++ = QChar::lowSurrogate(*c);
            }
        }
        out.truncate(w - reinterpret_cast<char16_t *>(out.data()));
        combining = highest >= 0x300;
        return ok;
    }

    // A decoded value, kept from value to value for its room.
    QString piece;

private:
    yaz_iconv_t m_cd;
    std::vector<char> m_bytes;
    std::vector<char32_t> m_buffer;
};

namespace {

// The record text (one character per byte, CR LF between lines) with each
// field's data decoded from MARC-8 and brought to normalisation form C,
// written into out: tags, indicators and subfield marks stay as they are,
// each subfield value is decoded on its own.
void decodeMarc8(QStringView text, Marc8Decoder &decoder, QString &out)
{
    out.resize(0);
    out.reserve(text.size() + 16);
    QString &piece = decoder.piece;
    const auto value = [&](QStringView data, QStringView line) {
        // Printable ASCII reads as itself in the default sets.
        if (std::all_of(data.begin(), data.end(), [](QChar c) { return c >= u' ' && c <= u'~'; })) {
            out += data;
            return;
        }
        bool combining = false;
        if (!decoder.decode(data, piece, combining))
            throw EMarc8Error(u"Error marc8 decoding in field %1"_s.arg(line.left(3)));
        if (combining)
            appendNfc(out, piece);
        else
            out += piece;
    };
    for (qsizetype start = 0; start <= text.size();) {
        // The reading ends its lines with CR LF; a single character is
        // found faster than the pair.
        qsizetype end = text.indexOf(QChar(u'\r'), start);
        if (end < 0)
            end = text.size();
        if (start > 0)
            out += u"\r\n";
        const QStringView line = text.sliced(start, end - start);
        const marctext::LineLayout layout = marctext::layoutOf(line);
        out += line.left(layout.textFrom);
        if (layout.kind != marctext::FieldKind::Data) {
            value(line.sliced(layout.textFrom), line);
        } else {
            // The subfield text without its outer blanks, as the reading
            // wants it; what lies between the values is copied.
            qsizetype from = layout.textFrom;
            qsizetype to = line.size();
            while (from < to && line[from] == u' ')
                ++from;
            while (to > from && line[to - 1] == u' ')
                --to;
            qsizetype copied = layout.textFrom;
            marctext::forEachSubfield(line.utf16() + from, to - from,
                                      [&](char16_t, qsizetype a, qsizetype b) {
                                          out += line.sliced(copied, from + a - copied);
                                          value(line.sliced(from + a, b - a), line);
                                          copied = from + b;
                                      });
            out += line.sliced(copied);
        }
        start = end + 2;
    }
}

} // namespace

namespace {

// The lines of a decoded reading: its text cut where the reading ended its
// fields (CR LF), held in one block. A CR or LF of a line's own (a tag of
// bytes that are no UTF-8) is told in ownLineEnds.
void setLines(QStringView text, DecodedRecord &record)
{
    thread_local std::vector<rtl::LineSpan> spans;
    spans.clear();
    qsizetype from = 0;
    qsizetype lineEnds = 0;
    for (qsizetype at = text.indexOf(u'\r'); at >= 0; at = text.indexOf(u'\r', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == u'\n') {
            spans.push_back({from, at - from});
            from = at + 2;
            ++lineEnds;
        } else {
            record.ownLineEnds = true;
        }
    }
    if (from < text.size())
        spans.push_back({from, text.size() - from});
    if (text.count(u'\n') != lineEnds)
        record.ownLineEnds = true;
    record.lines = rtl::LinesInOneBlock(text, spans);
}

} // namespace

bool RecordsAreUtf8(TCharset charset)
{
    switch (charset) {
    case TCharset::UTF8:
    case TCharset::MARC8:
    case TCharset::MARC8s:
    case TCharset::UTF8_NEGCHARSET:
    case TCharset::NO_HYPHEN_UTF8:
    case TCharset::ISO88591:
    case TCharset::ISO5426:
    case TCharset::UTF16:
    case TCharset::ADVANCEGREEK:
        return true;
    default:
        return false;
    }
}

Iso2709Reader::Iso2709Reader(TCharset charset, Iso2709Road road)
    : m_step(stepOf(charset, road))
    // The whole-file import makes entries without the display road, which
    // composes characters: it composes them itself.
    , m_normalize(road == Iso2709Road::WholeFile)
{}

Iso2709Reader::~Iso2709Reader() = default;

void Iso2709Reader::decode(TCustomNotice &notice, const QByteArray &raw, DecodedRecord &record)
{
    record.lines.clear();
    record.ownLineEnds = false;
    m_reading.clear();
    m_readLines.clear();
    if (m_step != Step::Utf8 && m_step != Step::Utf8Only) {
        m_reading = notice.ISO2709Decode(nullptr, record.leader, raw);
        decodeData(m_reading, record);
        return;
    }
    // The field data read as UTF-8 straight from the record's bytes, once,
    // line by line.
    if (notice.ISO2709DecodeUtf8(record.leader, raw, record.lines)) {
        m_readLines = record.lines;
        if (m_normalize)
            for (QString &line : record.lines)
                import::ComposeNfc(line);
        return;
    }
    // Bytes that are not UTF-8, or a tag holding a line end: read one
    // character per byte, then decoded whole.
    const QByteArray bytes = notice.ISO2709DecodeBytes(record.leader, raw);
    m_reading = QString::fromLatin1(bytes);
    setLines(decodeBytes(bytes), record);
}

void Iso2709Reader::decodeUnread(const QByteArray &bytes, DecodedRecord &record)
{
    record.lines.clear();
    record.ownLineEnds = false;
    decodeData(QString::fromLatin1(bytes), record);
}

void Iso2709Reader::decodeData(const QString &latin1, DecodedRecord &record)
{
    if (m_step == Step::Marc8) {
        if (!m_marc8)
            m_marc8 = std::make_unique<Marc8Decoder>();
        // Normalised value by value, into a text kept from record to record.
        decodeMarc8(latin1, *m_marc8, m_text);
        setLines(m_text, record);
        return;
    }
    setLines(decodeBytes(latin1.toLatin1()), record);
}

QString Iso2709Reader::lastReading() const
{
    return m_readLines.isEmpty() ? m_reading : m_readLines.join(u"\r\n"_s);
}

QString Iso2709Reader::decodeBytes(const QByteArray &bytes) const
{
    QString text;
    switch (m_step) {
    case Step::Utf8:
        // Bytes that are not UTF-8 are read as ANSI, the text as it was
        // before this step.
        text = ansi::decodeUtf8OrAnsi(bytes);
        break;
    case Step::Utf8Only:
        text = QString::fromUtf8(bytes);
        break;
    case Step::Iso5426:
        text = QString::fromUtf8(ISO5426ToUTF8(bytes));
        break;
    default:
        text = ansi::decode(bytes);
        break;
    }
    return m_normalize ? nfc(text) : text;
}

} // namespace import

namespace {

// Gives the record object a decoded record: its leader, and its lines for
// the UNIMARC or INTERMARC conversion and the profile's scripts (which work
// on the record's text, may change it, or refuse the record); the scripts'
// text goes to scripted. False when nothing is left to show.
bool takeRecord(TRecordImport::Context &m, DecodedRecord &record, bool transform, QString &scripted)
{
    TVikNotice &notice = m.notice;
    notice.Clear();
    notice.SetLeader(record.leader);
    const bool converted = notice.FormatMarc == 2 || notice.FormatMarc == 3;
    if (!converted && !transform)
        return !record.lines.isEmpty(); // DisplayRecord reads them, once
    notice.setTextMARC(record.ownLineEnds ? rtl::SplitListText(record.lines.join(u"\r\n"_s))
                                          : record.lines);
    if (converted)
        notice.TransformMarc21(rtl::ListText(notice.TextMARC()));
    if (transform) {
        scripted = record.lines.join(u"\r\n"_s);
        m.runScripts(scripted, record.leader);
    }
    return !notice.TextMARC().isEmpty();
}

// An entry of a record that takeRecord was given.
void displayDecoded(TRecordImport::Context &m, int number, DecodedRecord &record, bool transform,
                    const QString &scripted)
{
    if (transform)
        m.entries.DisplayRecord(number, scripted, true, false);
    else if (record.ownLineEnds)
        m.entries.DisplayRecord(number, record.lines.join(u"\r\n"_s), true, false);
    else
        m.entries.DisplayRecord(number, std::move(record.lines), true);
}

void reportErrors(const QStringList &errors)
{
    if (errors.isEmpty())
        return;
    const QString file = import::WriteErrorFile(u"import_errors_"_s, rtl::ListText(errors));
    if (!file.isEmpty())
        ShowMessage(u"Import errors logged in "_s + file);
}

} // namespace

// ---------------------------------------------------------------------------

void TRecordImport::LoadFromISO2709(const QString &S, int Limit, const TMarc_List &Marc_list,
                                    bool Transform)
{
    Q_UNUSED(S);
    // Limit is the number after the last record to import: the import dialog
    // passes its own limit plus one. 0 imports every record, up to the
    // 1,000,000th.
    const qint64 last = Limit == 0 ? kIndexedLimit : qint64(Limit) - 1;
    const qint64 count = Marc_list.GetCount();
    m.recordCount = quint32(count);
    import::Iso2709Reader decoder(m.charset, Iso2709Road::Indexed);
    QStringList errors;
    TMarc_List::Window window;
    DecodedRecord record;
    for (qint64 number = 1; number <= std::min(count, last) && !m.stop; ++number) {
        const QByteArray raw = Marc_list.GetRawBytes(number, window);
        if (isBlank(raw))
            continue;
        if (const QString cut = cutOff(raw, number); !cut.isEmpty()) {
            errors << cut;
            continue;
        }
        try {
            decoder.decode(m.notice, raw, record);
            if (QString scripted; takeRecord(m, record, Transform, scripted))
                displayDecoded(m, int(number), record, Transform, scripted);
        } catch (const std::exception &e) {
            errors << u"Error BibID: "_s + errorKey(decoder.lastReading(), raw, number) + u" : "_s +
                          import::MessageOf(e);
        }
        import::ProcessEvents();
    }
    reportErrors(errors);
}

void TRecordImport::LoadFromISO2709WithNoCount(const QByteArray &res, quint32 Limit)
{
    const quint32 limit = Limit == 0 ? kInMemoryLimit : Limit;
    import::Iso2709Reader decoder(m.charset, Iso2709Road::InMemory);
    QStringList errors;
    quint32 number = 0;
    DecodedRecord record;
    forEachRecord(
        res,
        [&](const QByteArray &raw) {
            if (number >= limit || m.stop)
                return false;
            try {
                decoder.decode(m.notice, raw, record);
                QString scripted;
                takeRecord(m, record, false, scripted);
                displayDecoded(m, int(number), record, false, scripted);
            } catch (const EMarc8Error &) {
                ShowMessage(u"Error marc8 decoding"_s);
                return false;
            } catch (const std::exception &e) {
                errors << u"Error BibID: "_s + errorKey(decoder.lastReading(), raw, number + 1) +
                              u" : "_s + import::MessageOf(e);
            }
            ++number;
            import::ProcessEvents();
            return true;
        },
        &errors);
    reportErrors(errors);
}

void TRecordImport::LoadISO2709File(const QString &FileName, int Limit, QString &result,
                                    QStringList *sLog, bool SortZone)
{
    result.clear();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessage(u"The file %1 cannot be read: %2"_s.arg(FileName, file.errorString()));
        return;
    }
    QByteArray bytes = file.readAll();
    // A byte-order mark says the file is Unicode, whatever the character set.
    TCharset charset = m.charset;
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        QString text = decoder.decode(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        bytes = text.toUtf8();
        charset = TCharset::UTF8;
    }
    import::Iso2709Reader decoder(charset, Iso2709Road::WholeFile);
    const int limit = Limit == 0 ? kWholeFileLimit : Limit;
    int number = 0;
    DecodedRecord record;
    forEachRecord(bytes, [&](const QByteArray &raw) {
        if (number >= limit || m.stop)
            return false;
        record.leader.clear();
        try {
            decoder.decode(m.notice, raw, record);
        } catch (const std::exception &) {
            // A record that cannot be read keeps its text as it is.
            decoder.decodeUnread(raw.chopped(1), record);
        }
        QStringList &lines = record.lines;
        if (record.ownLineEnds)
            lines = rtl::SplitListText(lines.join(u"\r\n"_s));
        const QString &leader = record.leader;
        if (SortZone)
            SortLinesByTag(lines);
        const QString text = rtl::Trim(rtl::ListText(lines));
        if (sLog && !(lines.isEmpty() ? QString() : lines.first()).startsWith(u"001"_s)) {
            sLog->append(text);
            sLog->append(u"***************************"_s);
        }
        m.notice.Clear();
        m.notice.SetLeader(leader);
        m.notice.setTextMARC(lines);
        m.entries.AddRecordToList(text, text, leader, false);
        result += text + u"\r\n\r\n"_s;
        ++number;
        import::ProcessEvents();
        return true;
    });
    result = rtl::Trim(result);
}

QStringList TRecordImport::ISO2709RecordLines(const QByteArray &record, QString &leader)
{
    import::Iso2709Reader decoder(TCharset::UTF8, Iso2709Road::InMemory);
    DecodedRecord decoded;
    decoded.leader = leader;
    decoder.decode(m.notice, record, decoded);
    leader = decoded.leader;
    return rtl::SplitLinesAtLineEnds(std::move(decoded.lines));
}

QString TRecordImport::ISO2709ToText(const QByteArray &res, quint32 Limit, int &count)
{
    import::Iso2709Reader decoder(m.charset, Iso2709Road::InMemory);
    QStringList errors;
    QString result;
    DecodedRecord record;
    quint32 number = 0;
    count = 0;
    forEachRecord(
        res,
        [&](const QByteArray &raw) {
            if ((Limit > 0 && number >= Limit) || m.stop)
                return false;
            ++number;
            try {
                decoder.decode(m.notice, raw, record);
                result += u"LDR "_s + record.leader + u"\r\n"_s +
                          nfc(record.lines.join(u"\r\n"_s)) + u"\r\n"_s;
                ++count;
            } catch (const std::exception &e) {
                errors << u"Error BibID: "_s + errorKey(decoder.lastReading(), raw, number) +
                              u" : "_s + import::MessageOf(e);
            }
            import::ProcessEvents();
            return true;
        },
        &errors);
    reportErrors(errors);
    return result;
}
