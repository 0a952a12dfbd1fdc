// The record object on real records: MARC files made by yaz-marcdump from
// line-format fixtures, read back as MARC text by yaz-marcdump and checked
// against MARC::Record (perl).

#include "record/UCustomNotice.h"

#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// For every record: its leader, whether a 245 has a $a, the first such $a.
// Then writes the record with 245 $c and 650 $0 $2 deleted.
const char *const kPerlScript = R"perl(
use strict; use warnings; use MARC::File::USMARC;
my ($in, $out) = @ARGV;
binmode STDOUT, ':encoding(UTF-8)';
my $file = MARC::File::USMARC->in($in) or die "cannot read $in";
open my $fh, '>:utf8', $out or die "cannot write $out";
while (my $r = $file->next()) {
    my $value;
    for my $f ($r->field('245')) {
        my $a = $f->subfield('a');
        if (defined $a) { $value = $a; last }
    }
    print join("\t", $r->leader(), defined $value ? ('1', $value) : ('0', '')), "\n";
    $_->delete_subfield(code => 'c') for $r->field('245');
    for my $f ($r->field('650')) { $f->delete_subfield(code => $_) for ('0', '2') }
    print $fh $r->as_usmarc();
}
close $fh or die;
)perl";

// yaz-marcdump's line output: each record is the bare leader, its fields and
// an empty line. Our MARC text puts "LDR " before the leader.
QList<QStringList> splitRecords(const QByteArray &lineOutput)
{
    QList<QStringList> records;
    QStringList current;
    for (const QString &line : QString::fromUtf8(lineOutput).split(u'\n')) {
        if (line.isEmpty()) {
            if (!current.isEmpty())
                records.append(current);
            current.clear();
            continue;
        }
        current.append(current.isEmpty() ? u"LDR "_s + line : line);
    }
    if (!current.isEmpty())
        records.append(current);
    return records;
}

QByteArray toLines(const QString &marcFile)
{
    const auto r = testsupport::runProgram(u"yaz-marcdump"_s, {u"-o"_s, u"line"_s, marcFile});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
}

// The value MARC::Record gives, with the final characters that the record
// object drops from a subfield value and then from a field value.
QString withFinalCharacterRule(const QString &value)
{
    const auto drop = [](QString s, const QString &finals) {
        s = rtl::Trim(s);
        if (!s.isEmpty() && finals.contains(s.back()))
            s = rtl::Trim(s.chopped(1));
        return s;
    };
    return drop(drop(drop(value, u",/:"_s), u":;"_s), u"/"_s);
}

class CustomNoticeOnRealRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const QString &program : {u"yaz-marcdump"_s, u"perl"_s})
            if (!testsupport::haveProgram(program))
                GTEST_SKIP() << program.toStdString() << " is not installed";
        if (testsupport::runProgram(u"perl"_s, {u"-MMARC::File::USMARC"_s, u"-e1"_s}).exitCode != 0)
            GTEST_FAIL() << "MARC::Record (perl) is missing (package libmarc-record-perl)";

        const auto marc = testsupport::runProgram(
            u"yaz-marcdump"_s, {u"-i"_s, u"line"_s, u"-o"_s, u"marc"_s,
                                testsupport::dataPath(u"notice/records.line"_s)});
        ASSERT_EQ(marc.exitCode, 0) << marc.err.toStdString();
        testsupport::writeFile(u"records.mrc"_s, marc.out);
        records = splitRecords(toLines(u"records.mrc"_s));

        const auto perl =
            testsupport::runProgram(u"perl"_s, {u"-e"_s, QString::fromUtf8(kPerlScript),
                                                u"records.mrc"_s, u"edited.mrc"_s});
        ASSERT_EQ(perl.exitCode, 0) << perl.err.toStdString();
        oracle = QString::fromUtf8(perl.out).split(u'\n', Qt::SkipEmptyParts);
        edited = splitRecords(toLines(u"edited.mrc"_s));

        ASSERT_EQ(records.size(), 11);
        ASSERT_EQ(oracle.size(), records.size());
        ASSERT_EQ(edited.size(), records.size());
    }

    QList<QStringList> records;
    QStringList oracle;
    QList<QStringList> edited;
};

} // namespace

TEST_F(CustomNoticeOnRealRecords, TitleAndLeaderAgreeWithMarcRecord)
{
    for (qsizetype i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(oracle.at(i).toStdString());
        const QStringList fields = oracle.at(i).split(u'\t');
        ASSERT_EQ(fields.size(), 3);
        const QString leader = fields.at(0);
        const bool has245a = fields.at(1) == u"1"_s;

        TCustomNotice n;
        n.TextMARC() = records.at(i);
        int position = -1;
        const QString title = n.ExtractValueFromNotice(u"245"_s, u"a"_s, {}, {}, position);
        EXPECT_EQ(title, has245a ? withFinalCharacterRule(fields.at(2)) : QString());
        if (has245a) {
            EXPECT_FALSE(title.isEmpty());
            EXPECT_TRUE(n.TextMARC().at(position).startsWith(u"245 "_s));
        }

        // The leader line as the MARC text carries it.
        const QString ldr = rtl::CopyFrom(n.TextMARC().first(), 5);
        EXPECT_EQ(ldr, leader);
        n.SetLeader(ldr);
        EXPECT_EQ(n.TypeOfRecord, leader.at(6));
        EXPECT_EQ(n.BibLevel, leader.at(7));

        // The fields without the leader line, as the parsed record keeps them.
        const QStringList fieldLines = n.TextMARC().mid(1);
        int at = -1;
        const bool found = n.FindLabel(u"245"_s, {}, {}, {}, fieldLines, at);
        EXPECT_EQ(found, n.TextMARC().join(u'\n').contains(u"\n245 "_s));
        if (found) {
            EXPECT_EQ(n.ExtractValueFromZone(fieldLines.at(at), u"a"_s, 1).isEmpty(),
                      fieldLines.at(at).indexOf(u"$a"_s) < 0);
        }
    }
}

TEST_F(CustomNoticeOnRealRecords, DeleteSubfieldAgreesWithMarcRecord)
{
    for (qsizetype i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records.at(i).at(1).toStdString());
        TCustomNotice n;
        QStringList lines = records.at(i);
        n.DeleteSubfield(u"245"_s, u"c"_s, lines);
        n.DeleteSubfield(u"650"_s, u"02"_s, lines);
        // The rewritten record has another length in its leader.
        EXPECT_EQ(lines.mid(1), edited.at(i).mid(1));
    }
}
