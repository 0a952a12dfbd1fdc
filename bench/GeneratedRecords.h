#pragma once

// Records for the benchmarks: MARC text in yaz-marcdump's line form, made
// ISO 2709 by yaz-marcdump.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <random>

namespace bench {

// Plain and accented Latin text.
inline const QList<QByteArray> LatinWords = {"catalogue", "Bibliothèque", "histoire", "Österreich",
                                             "music",     "señal",        "naïve",    "records",
                                             "Łódź",      "the",          "of",       "Zürich"};

// Also Greek, Cyrillic, Hebrew and Chinese, so that a MARC-8 file switches
// character sets.
inline const QList<QByteArray> ManyScriptWords =
    LatinWords + QList<QByteArray>{"Кириллица", "Ελληνικ", "中文", "שלום"};

// One record: the bare leader first, a field a line, an empty line after it.
// Mixes short and long records, 1,000-byte fields and records of 30 fields.
inline QByteArray GeneratedRecord(int number, std::mt19937 &random, const QList<QByteArray> &words,
                                  const QByteArray &leader)
{
    const auto text = [&](int count) {
        QByteArray t;
        for (int i = 0; i < count; ++i) {
            if (i)
                t += ' ';
            t += words.at(qsizetype(random() % words.size()));
        }
        return t;
    };
    QByteArray r = leader + '\n';
    r += "001 rec" + QByteArray::number(number) + '\n';
    r += "008 991231s1999    fr            000 0 fre d\n";
    r += "020    $a 978" + QByteArray::number(1000000000 + number) + '\n';
    r += "100 1  $a " + text(2) + " $d 1900-1980\n";
    r += "245 10 $a " + text(3 + int(random() % 6)) + " $b " + text(4) + " $c " + text(2) + '\n';
    r += "260    $a Paris $b " + text(2) + " $c 1999\n";
    const int kind = number % 10;
    const int notes = kind == 0 ? 24 : 2 + int(random() % 5);
    for (int i = 0; i < notes; ++i)
        r += "650  0 $a " + text(2) + " $x " + text(1) + '\n';
    if (kind == 1 || kind == 5)
        r += "520    $a " + text(1000 / 8) + '\n';
    r += '\n';
    return r;
}

// The records of line-form text as ISO 2709, written by yaz-marcdump with
// the extra arguments (a character-set conversion); empty when it fails.
inline QByteArray YazIso2709(const QByteArray &lines, const QStringList &extra = {})
{
    QProcess yaz;
    yaz.start(QStringLiteral("yaz-marcdump"),
              QStringList{QStringLiteral("-i"), QStringLiteral("line"), QStringLiteral("-o"),
                          QStringLiteral("marc")} +
                  extra + QStringList{QStringLiteral("/dev/stdin")});
    if (!yaz.waitForStarted())
        return {};
    yaz.write(lines);
    yaz.closeWriteChannel();
    yaz.waitForFinished(-1);
    if (yaz.exitStatus() != QProcess::NormalExit || yaz.exitCode() != 0)
        return {};
    return yaz.readAllStandardOutput();
}

} // namespace bench
