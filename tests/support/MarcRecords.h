#pragma once

// Records in MARC text form for the tests and the benchmarks: the line form
// that yaz-marcdump reads and writes, and generated records.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace testsupport {

// A record as the line form has it: the leader, then its fields, one a line.
struct MarcRecord
{
    QString leader;
    QStringList lines;
};

// The records of a text in the line form (yaz-marcdump -o line): each the
// leader line and its field lines, records parted by a blank line.
inline std::vector<MarcRecord> lineFormRecords(const QByteArray &text)
{
    std::vector<MarcRecord> records;
    bool inRecord = false;
    for (const QString &line : QString::fromUtf8(text).split(u'\n')) {
        if (line.isEmpty()) {
            inRecord = false;
        } else if (!inRecord) {
            records.push_back({line, {}});
            inRecord = true;
        } else {
            records.back().lines << line;
        }
    }
    return records;
}

// The one text of a record, whichever road it came by: composed characters
// (NFC), fields in tag order, the fields of one tag in the order received.
inline MarcRecord canonicalRecord(MarcRecord record)
{
    for (QString &line : record.lines)
        line = line.normalized(QString::NormalizationForm_C);
    std::stable_sort(record.lines.begin(), record.lines.end(),
                     [](const QString &a, const QString &b) { return a.left(3) < b.left(3); });
    return record;
}

// The records zoomsh prints with "show", in the order it shows them: each
// follows a line naming its database and syntax, the leader first.
inline std::vector<MarcRecord> zoomshShownRecords(const QByteArray &out)
{
    QByteArray lines;
    bool inRecords = false;
    for (const QByteArray &line : out.split('\n')) {
        if (line.contains(" database=")) {
            inRecords = true;
            lines += '\n';
        } else if (inRecords) {
            lines += line + '\n';
        }
    }
    return lineFormRecords(lines);
}

} // namespace testsupport

// Generated bibliographic records, for the codec tests and the benchmarks:
// plain ASCII, accented and non-Latin data, fields of about 1,000 bytes, and
// records of 30 fields. The text is in the form the codecs give back (single
// blanks, no blanks at the ends of values, an 008 of 40 characters ending in
// a blank), and it has no 009 line.
namespace generated {

using Record = testsupport::MarcRecord;

enum class Kind { Ascii, Accented, LongField, ManyFields };

inline Kind kindOf(int number)
{
    static constexpr std::array<Kind, 4> kinds{Kind::Ascii, Kind::Accented, Kind::LongField,
                                               Kind::ManyFields};
    return kinds[size_t(number % 4)];
}

// A small deterministic generator, so that every run sees the same records.
class Words
{
public:
    explicit Words(int seed, bool accented)
        : m_state(uint32_t(seed) * 2654435761u + 12345u)
        , m_accented(accented)
    {}

    QString word()
    {
        static const std::array<const char16_t *, 16> ascii{
            u"library", u"catalogue", u"history", u"river",  u"north",  u"garden",
            u"music",   u"science",   u"letters", u"voyage", u"winter", u"harbour",
            u"stone",   u"light",     u"archive", u"theory"};
        static const std::array<const char16_t *, 16> accented{
            u"été",   u"Müller",   u"Ærøskøbing", u"façade", u"Łódź",   u"naïveté",
            u"São",   u"Dvořák",   u"東京",       u"Ελλάδα", u"Москва", u"smörgåsbord",
            u"crème", u"Ångström", u"İstanbul",   u"Ñandú"};
        const uint32_t r = next();
        if (m_accented && (r & 1u))
            return QString::fromUtf16(accented[(r >> 1) % accented.size()]);
        return QString::fromUtf16(ascii[(r >> 1) % ascii.size()]);
    }

    QString words(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += u' ';
            text += word();
        }
        return text;
    }

    int number(int below) { return int(next() % uint32_t(below)); }

private:
    uint32_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }

    uint32_t m_state;
    bool m_accented;
};

// Record number `number` (from 0) of the generated set.
inline Record makeRecord(int number)
{
    const Kind kind = kindOf(number);
    Words w(number + 1, kind != Kind::Ascii);
    Record record;
    record.leader = QStringLiteral("00000nam a2200000 i 4500");
    QStringList &l = record.lines;
    l << QStringLiteral("001 hlv%1").arg(number, 8, 10, QLatin1Char('0'));
    l << QStringLiteral("003 HLV");
    l << QStringLiteral("005 20240101120000.0");
    // 008/39 blank: the line ends in a blank.
    l << QStringLiteral("008 240101s%1    xx            000 0 fre  ").arg(1900 + w.number(120));
    l << QStringLiteral("020    $a %1").arg(9780000000000LL + number);
    l << QStringLiteral("100 1  $a %1, %2, $d 19%3-")
             .arg(w.word(), w.word())
             .arg(w.number(90) + 10);
    l << QStringLiteral("245 10 $a %1 : $b %2 / $c %3").arg(w.words(3), w.words(4), w.words(2));
    l << QStringLiteral("260    $a %1 : $b %2, $c %3.")
             .arg(w.word(), w.words(2))
             .arg(1950 + w.number(70));
    l << QStringLiteral("300    $a %1 p. : $b ill. ; $c 24 cm").arg(50 + w.number(400));
    if (kind == Kind::LongField) {
        QString text = w.words(8);
        while (text.toUtf8().size() < 1000)
            text += u' ' + w.words(8);
        l << QStringLiteral("520    $a %1").arg(text);
    }
    const int subjects = kind == Kind::ManyFields ? 30 - l.size() - 1 : 2;
    for (int i = 0; i < subjects; ++i)
        l << QStringLiteral("650  0 $a %1 $x %2").arg(w.words(2), w.word());
    l << QStringLiteral("700 1  $a %1, %2").arg(w.word(), w.word());
    return record;
}

} // namespace generated
