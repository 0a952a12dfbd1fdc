// Random input for the punctuation and heading rules and the MARC text
// parser: nothing may crash or hang, whatever the text.
//
// A normal run takes about two seconds. For a long run under the sanitizers:
//   HALVIK_FUZZ_SECONDS=60 HALVIK_FUZZ_SEED=1234 ctest -R RandomInput.RulesAndParser
// (build with -DHALVIK_SANITIZE=address,undefined). A failure prints the
// seed and the input that caused it.

#include "record/UCustomNotice.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

namespace {

int settingFromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

class TextGenerator
{
public:
    explicit TextGenerator(quint32 seed)
        : m_engine(seed)
    {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_engine); }

    // Texts made mostly of the characters the rules react to.
    QString text(int maxLength)
    {
        static const QString alphabet =
            u"$$$;;::,,//[[]]((..  ==++-aAbBcCvVnNoOtTpPsSlLhHeEdD0123456789'°éÄß\u200F\r\n?#"_s;
        static const QStringList words{u"$a "_s,      u"$b "_s,  u"$c "_s,
                                       u"$h "_s,      u"$v "_s,  u" ; "_s,
                                       u" : "_s,      u" / "_s,  u" = "_s,
                                       u"vol. "_s,    u"T. "_s,  u"N° "_s,
                                       u"NO "_s,      u"Bd. "_s, u" P. "_s,
                                       u"L'"_s,       u"Les "_s, u"The "_s,
                                       u"[DVD]"_s,    u"[CD]"_s, u"(12 ; 1998 ; Paris)"_s,
                                       u". "_s,       u", "_s,   u"1998"_s,
                                       u"LDR"_s,      u"$"_s,    u"<script>"_s,
                                       u"http://x/"_s};
        QString out;
        const int length = below(maxLength + 1);
        while (out.size() < length) {
            if (below(3) == 0)
                out += words.at(below(int(words.size())));
            else
                out += alphabet.at(below(int(alphabet.size())));
        }
        return out;
    }

    QString fieldLine()
    {
        static const QStringList tags{
            u"LDR"_s, u"001"_s, u"008"_s, u"009"_s, u"020"_s, u"022"_s, u"035"_s, u"041"_s,
            u"100"_s, u"110"_s, u"111"_s, u"130"_s, u"245"_s, u"246"_s, u"250"_s, u"260"_s,
            u"264"_s, u"300"_s, u"362"_s, u"490"_s, u"500"_s, u"502"_s, u"504"_s, u"505"_s,
            u"520"_s, u"525"_s, u"580"_s, u"650"_s, u"700"_s, u"710"_s, u"773"_s, u"800"_s,
            u"810"_s, u"830"_s, u"856"_s, u"880"_s, u"949"_s, u"980"_s, u"0"_s,   u""_s};
        QString line = tags.at(below(int(tags.size())));
        if (below(5) > 0)
            line += u" "_s + text(3) + u" "_s;
        return line + text(60);
    }

private:
    std::mt19937 m_engine;
};

TEST(RandomInput, RulesAndParserNeitherCrashNorHang)
{
    const int seconds = settingFromEnvironment("HALVIK_FUZZ_SECONDS", 2);
    const quint32 seed = quint32(settingFromEnvironment("HALVIK_FUZZ_SEED", 20240305));
    TextGenerator gen(seed);
    testsupport::RecordingMessageSink sink; // MarcTagged reports through it
    static const int tags[] = {245, 250, 260, 264, 300, 490, 830, 500, 650, 0, -1};

    QElapsedTimer clock;
    clock.start();
    qint64 rounds = 0;
    while (clock.elapsed() < seconds * 1000LL) {
        ++rounds;
        TCustomNotice notice;
        if (gen.below(2) == 0) {
            notice.DocTypeList = {u"[DVD]"_s, gen.text(8)};
            notice.DocTypeCode = {u"vd|"_s};
            notice.DocTypeSource = {u"[CD]=disque"_s, gen.text(10)};
        }
        const QString a = gen.text(40);
        const QString b = gen.text(20);
        SCOPED_TRACE((u"seed "_s + QString::number(seed) + u" round "_s + QString::number(rounds) +
                      u": \""_s + a + u"\" \""_s + b + u"\""_s)
                         .toStdString());

        QStringList lines{gen.fieldLine(), gen.fieldLine()};
        const int tag = tags[gen.below(int(std::size(tags)))];
        const QString tagged = notice.MarcTagged(lines, a, tag);
        if (!tagged.isEmpty()) {
            ASSERT_EQ(tagged.at(0), u'$');
        }

        notice.AddSerie(a, b, b, b, b, b, gen.below(2) == 0);
        QString collectivity = a;
        notice.IsCollectivity(collectivity);
        notice.IsCongress(a);
        notice.AddTagForCongress(a);
        notice.Add246(a);
        notice.RemoveArticleFrom246(a);
        QString title = u"245 "_s + a;
        notice.CheckIndicatorsForTitle(title, gen.below(2) == 0);
        notice.ZonesToDeleteEndChar = {gen.text(5)};
        notice.DeleteLastChars(lines);

        QStringList record;
        const int count = gen.below(12);
        for (int i = 0; i < count; ++i)
            record.append(gen.fieldLine());
        notice.setTextMARC(record);
        QString language = b;
        notice.SetLanguage(language, record);
        QString leader;
        notice.SetDocType(record, leader);
        notice.Build245_c(record);
        notice.LoadMarcFromNotice();
        notice.SetTag008FromNotice();
        notice.LoadTextISBD(TDisplayMode::Full);
        notice.InReview = a;
        notice.Build_773_g();
        QString html;
        notice.MarcToHtm(record, html, gen.below(2) == 0, gen.below(2) == 0);
    }
    std::cout << "random input: " << rounds << " rounds in " << seconds << " s, seed " << seed
              << std::endl;
    EXPECT_GT(rounds, 0);
}

} // namespace
