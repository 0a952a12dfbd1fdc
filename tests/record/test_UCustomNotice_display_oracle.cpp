// Descriptive fields checked on real records: yaz-marcdump turns our
// fixtures into ISO 2709 records and reads them back, MARC::Record (perl)
// says what their fields hold.

#include "record/UCustomNotice.h"

#include "platform/RtlText.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Prints the title MARC::Record sees (the 245 subfields before $c, a final
// "/" removed), then every field in the MARC text form.
const QString kDumpScript = uR"perl(
use strict; use warnings; use MARC::File::USMARC;
my $file = MARC::File::USMARC->in($ARGV[0]) or die "cannot open";
my $r = $file->next or die "no record";
binmode STDOUT, ':encoding(UTF-8)';
if (my $t = $r->field('245')) {
    my @v;
    for my $s ($t->subfields) { last if $s->[0] eq 'c'; push @v, $s->[1]; }
    my $title = join(' ', @v);
    $title =~ s/\s+$//; $title =~ s/\/$//; $title =~ s/\s+$//;
    print "TITLE $title\n";
}
for my $f ($r->fields) {
    if ($f->is_control_field) { print $f->tag, ' ', $f->data, "\n"; next; }
    print $f->tag, ' ', $f->indicator(1), $f->indicator(2), ' ',
          join(' ', map { '$' . $_->[0] . ' ' . $_->[1] } $f->subfields), "\n";
}
)perl"_s;

bool haveOracles()
{
    return testsupport::haveProgram(u"yaz-marcdump"_s) && testsupport::haveProgram(u"perl"_s) &&
           testsupport::runProgram(u"perl"_s, {u"-MMARC::File::USMARC"_s, u"-e"_s, u"1"_s})
                   .exitCode == 0;
}

// MARC text with an "LDR " first line made into an ISO 2709 file by YAZ.
QString isoFileOf(const QStringList &lines, const QString &name)
{
    QStringList input = lines;
    if (!input.isEmpty() && input.first().startsWith(u"LDR "_s))
        input.first() = input.first().mid(4);
    testsupport::writeFile(name + u".txt"_s, (input.join(u'\n') + u"\n"_s).toUtf8());
    const auto r = testsupport::runProgram(
        u"yaz-marcdump"_s, {u"-i"_s, u"line"_s, u"-o"_s, u"marc"_s, name + u".txt"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    testsupport::writeFile(name + u".mrc"_s, r.out);
    return name + u".mrc"_s;
}

// The record of an ISO 2709 file as YAZ reads it, in MARC text with its
// leader line.
QStringList marcTextOf(const QString &isoFile)
{
    const auto r = testsupport::runProgram(u"yaz-marcdump"_s, {isoFile});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList lines = rtl::SplitListText(QString::fromUtf8(r.out));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (!lines.isEmpty())
        lines.first() = u"LDR "_s + lines.first();
    return lines;
}

struct Dump
{
    QString title;
    QStringList fields;
};

Dump dumpOf(const QString &isoFile)
{
    const auto r = testsupport::runProgram(u"perl"_s, {u"-e"_s, kDumpScript, isoFile});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    Dump d;
    for (const QString &line : rtl::SplitListText(QString::fromUtf8(r.out))) {
        if (line.startsWith(u"TITLE "_s))
            d.title = line.mid(6);
        else if (!line.isEmpty())
            d.fields.append(line);
    }
    return d;
}

QStringList fixtureLines(const QString &name)
{
    return rtl::SplitListText(QString::fromUtf8(testsupport::readData(u"display/"_s + name)));
}

TEST(DescriptiveFieldsOnRealRecords, TitleIsThe245TextBeforeTheStatement)
{
    if (!haveOracles())
        GTEST_FAIL() << "yaz-marcdump or perl with MARC::Record is missing";
    for (const QString &name : {u"book_fre"_s, u"book_eng_rda"_s, u"article"_s}) {
        SCOPED_TRACE(name.toStdString());
        const QString iso = isoFileOf(fixtureLines(name + u".txt"_s), name);
        const Dump oracle = dumpOf(iso);
        ASSERT_FALSE(oracle.title.isEmpty());
        TCustomNotice notice;
        notice.setTextMARC(marcTextOf(iso));
        EXPECT_EQ(notice.title, oracle.title);
    }
}

struct RoundTrip
{
    QString name;
    // Fields not written back: the caller adds 001 and 008; the other
    // titles, the items and a copyright date beside a publication statement
    // have no descriptive field that is written.
    QStringList dropped;
    // Fields written back in the record's own form: publication as 264 with
    // blank indicators, series without their ISBD semicolon, subjects with
    // second indicator 7, the host item with first indicator 1, the original
    // language with its own indicators, the summary with its source.
    QList<QPair<QString, QString>> rewritten;
};

TEST(DescriptiveFieldsOnRealRecords, MarcTextToFieldsAndBackKeepsTheMappedFields)
{
    if (!haveOracles())
        GTEST_FAIL() << "yaz-marcdump or perl with MARC::Record is missing";
    testsupport::FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    const RoundTrip cases[] = {
        {u"book_fre"_s,
         {u"001 FRBNF123"_s, u"008 980101s1998    fr a          000 1 fre d"_s,
          u"246 3  $a Misérables"_s, u"949    $a 843 HUG $6 B123"_s},
         {{u"041 1  $a fre $h eng"_s, u"041  1 $a fre $h eng"_s},
          {u"260    $a Paris : $b Gallimard, $c 1998"_s,
           u"264    $a Paris : $b Gallimard, $c 1998"_s},
          {u"490 1  $a Folio ; $v 1234"_s, u"490 1  $a Folio $v 1234"_s},
          {u"650  0 $a Pauvreté $z France $x Romans"_s,
           u"650  7 $a Pauvreté $z France $x Romans"_s}}},
        {u"book_eng_rda"_s,
         {u"001 123"_s, u"008       s2015    enk           000 0 eng d"_s, u"264  4 $c ©2015"_s},
         {{u"264  1 $a London : $b Penguin, $c 2015"_s,
           u"264    $a London : $b Penguin, $c 2015"_s},
          {u"490 1  $a Penguin classics ; $v 12"_s, u"490 1  $a Penguin classics $v 12"_s},
          {u"830  0 $a Penguin classics ; $v 12"_s, u"830  0 $a Penguin classics $v 12"_s},
          {u"520    $a A novel."_s, u"520 8  $a A novel. $9 /03.2024"_s},
          {u"650  0 $a Sisters $z England $v Fiction"_s,
           u"650  7 $a Sisters $z England $v Fiction"_s}}},
        {u"article"_s,
         {u"001 A1"_s, u"008 990101s1999    fr            000 0 fre d"_s},
         {{u"773 0  $t Revue de littérature $g 1999/4/12"_s,
           u"773 1  $t Revue de littérature $g 1999/4/12"_s}}},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QStringList source = fixtureLines(c.name + u".txt"_s);
        const QString iso = isoFileOf(source, c.name);
        const Dump original = dumpOf(iso);

        TCustomNotice notice;
        notice.setTextMARC(marcTextOf(iso));
        notice.LoadMarcFromNotice();
        const QString rebuiltIso =
            isoFileOf(QStringList{source.first()} + notice.TextMARC(), c.name + u"_rebuilt"_s);
        QStringList rebuilt = dumpOf(rebuiltIso).fields;

        // every field of the record is kept, rewritten or dropped as listed
        for (const QString &field : original.fields) {
            if (c.dropped.contains(field)) {
                EXPECT_FALSE(rebuilt.contains(field)) << field.toStdString();
                continue;
            }
            QString expected = field;
            for (const auto &r : c.rewritten)
                if (r.first == field)
                    expected = r.second;
            EXPECT_TRUE(rebuilt.removeOne(expected))
                << "missing " << expected.toStdString()
                << "\nrebuilt: " << rebuilt.join(u" | "_s).toStdString();
        }
        for (const QString &d : c.dropped)
            EXPECT_TRUE(original.fields.contains(d)) << "not in the record: " << d.toStdString();
        EXPECT_TRUE(rebuilt.isEmpty()) << "added: " << rebuilt.join(u" | "_s).toStdString();
    }
}

} // namespace
