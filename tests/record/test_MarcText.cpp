// The one reading of a MARC text line, and the writers that follow it: the
// ISO 2709 writer and the MARCXML writer find the same subfields in a line.

#include "iso2709/MarcText.h"
#include "record/UCustomNotice.h"
#include "record/mirtXMLCursor.h"

#include "platform/RtlText.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A line as the reading sees it: "control", "unmarked", or the indicators
// between brackets; then each piece, "code=value", with "-" for the text
// before the first mark.
QString describe(const QString &line)
{
    const marctext::LineLayout layout = marctext::layoutOf(line);
    switch (layout.kind) {
    case marctext::FieldKind::Control:
        return u"control"_s;
    case marctext::FieldKind::Unmarked:
        return u"unmarked"_s;
    case marctext::FieldKind::Data:
        break;
    }
    QString result = u'[' + QChar(layout.ind1) + QChar(layout.ind2) + u']';
    const QString text = rtl::Trim(line.mid(layout.textFrom));
    marctext::forEachSubfield(
        QStringView(text).utf16(), text.size(), [&](char16_t code, qsizetype from, qsizetype to) {
            result += u'|' + (code ? QChar(code) : QChar(u'-')) + u'=' + text.mid(from, to - from);
        });
    return result;
}

struct Case
{
    QString line;
    QString reading;
};

const Case Cases[] = {
    {u"245 10 $a Titre : $b suite / $c Auteur"_s, u"[10]|a=Titre :|b=suite /|c=Auteur"_s},
    // a "$" of the data: prices
    {u"020    $a 0123456789 $c $15.95"_s, u"[  ]|a=0123456789|c=$15.95"_s},
    {u"020    $c Cz$30.00"_s, u"[  ]|c=Cz$30.00"_s},
    {u"037    $c $50.00 per year"_s, u"[  ]|c=$50.00 per year"_s},
    {u"500    $a Costs 5$ only"_s, u"[  ]|a=Costs 5$ only"_s},
    // a code with no blank after it starts a subfield at the start of the
    // text (letters only), and for c after a blank
    {u"245 10 $aTitre"_s, u"[10]|a=Titre"_s},
    {u"245 10 $aTitre $bsuite"_s, u"[10]|a=Titre $bsuite"_s},
    {u"245 00 $a Titre / $cAuteur"_s, u"[00]|a=Titre /|c=Auteur"_s},
    {u"500    $15.95 only"_s, u"[  ]|-=$15.95 only"_s},
    // "$" and a code before a blank is a mark, also without a blank before it
    {u"500    $a Price $5 each"_s, u"[  ]|a=Price|5=each"_s},
    {u"500    $a x$b y"_s, u"[  ]|a=x|b=y"_s},
    // empty subfields, also the last one
    {u"245 10 $r  $d X"_s, u"[10]|r=|d=X"_s},
    {u"245 10 $r $d X"_s, u"[10]|r=|d=X"_s},
    {u"500    $a Note $b"_s, u"[  ]|a=Note|b="_s},
    // text before the first mark
    {u"246 1  avant $a Titre"_s, u"[1 ]|-=avant|a=Titre"_s},
    // a "/" before a mark keeps no blank, also after a double blank
    {u"245 10 $a Titre /  $c Auteur"_s, u"[10]|a=Titre /|c=Auteur"_s},
    // missing indicators are blanks; nothing of the text is lost
    {u"650 $a Roman"_s, u"[  ]|a=Roman"_s},
    {u"650 1$a Roman"_s, u"[1 ]|a=Roman"_s},
    {u"650 1 $a Roman"_s, u"[1 ]|a=Roman"_s},
    {u"650 10$a Roman"_s, u"[10]|a=Roman"_s},
    // control fields (tags below 010, 009 included) and lines without "$"
    {u"001 ab$cd"_s, u"control"_s},
    {u"009 xx $a y"_s, u"control"_s},
    {u"245 10 Titre"_s, u"unmarked"_s},
};

// The subfields of an ISO 2709 field, in the same notation.
QString isoReading(const QByteArray &field)
{
    QString result = u'[' + QString::fromUtf8(field.left(2)) + u']';
    const QList<QByteArray> pieces = field.mid(2).split('\x1F');
    if (!pieces.first().isEmpty())
        result += u"|-="_s + QString::fromUtf8(pieces.first());
    for (qsizetype i = 1; i < pieces.size(); ++i)
        result += u'|' + QString::fromUtf8(pieces[i].left(1)) + u'=' +
                  QString::fromUtf8(pieces[i].mid(1));
    return result;
}

} // namespace

TEST(MarcText, HowALineIsRead)
{
    for (const Case &c : Cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(describe(c.line), c.reading);
    }
}

// The ISO 2709 writer and the MARCXML writer find the subfields the reading
// finds (MARCXML has no place for text before the first subfield).
TEST(MarcText, EveryWriterReadsALineAlike)
{
    for (const Case &c : Cases) {
        if (!c.reading.startsWith(u'['))
            continue;
        SCOPED_TRACE(c.line.toStdString());
        TCustomNotice notice;
        QStringList lines{c.line};
        const QByteArray record = notice.ISO2709(nullptr, lines, true);
        const int base = record.mid(12, 5).toInt();
        const QByteArray field = record.mid(base, record.size() - base - 2);
        // A text without marks is written as it stands after the
        // indicators (Iso2709.TextWithoutMarksKeepsItsLeadingBlanks).
        if (!c.reading.contains(u"|-="_s) || c.reading.count(u'|') > 1) {
            EXPECT_EQ(isoReading(field), c.reading);
        }

        TXMLCursor document;
        XMLCursorPtr collection = document.AppendChild(u"collection"_s, QString());
        notice.MarcToXML(c.line, QString(), *collection, false);
        XMLCursorPtr datafield = document.Select(u"//datafield"_s);
        ASSERT_FALSE(datafield->Eof());
        QString xml =
            u'[' + datafield->GetValue(u"@ind1"_s) + datafield->GetValue(u"@ind2"_s) + u']';
        XMLCursorPtr subfields = datafield->Select(u"subfield"_s);
        for (subfields->First(); !subfields->Eof(); subfields->Next())
            xml += u'|' + subfields->GetValue(u"@code"_s) + u'=' + subfields->GetValue(u"."_s);
        QString expected = c.reading;
        const bool leadingText = expected.contains(u"|-="_s);
        expected.remove(QRegularExpression(u"\\|-=[^|]*"_s));
        EXPECT_EQ(xml, expected);
        // What MARCXML leaves out is said in the record's errors.
        EXPECT_EQ(notice.NubError.size(), leadingText ? 1 : 0);
        if (leadingText) {
            EXPECT_TRUE(notice.NubError.first().contains(c.line.left(3)))
                << notice.NubError.first().toStdString();
        }
        notice.NubError.clear();
    }
}
