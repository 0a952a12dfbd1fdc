// MARC text through MarcToXMLList and the XSLT processor, beside xsltproc
// with the same style sheet on the same MARCXML file.
//
//   bench_xslt [records] [style sheet]
//
// Generated records (10,000 unless given) are written to a file in the line
// form. Our side reads that file record by record, appends each record to a
// collection by TZ3950::MarcToXMLList and transforms the document by
// TXSLProc with a MARCXML-to-Dublin-Core style sheet (yaz's MARC21slim2DC.xsl
// unless another is given). The same document, saved, is the file that
// xsltproc transforms with the same style sheet. Each side runs in a process
// of its own under /usr/bin/time -v (time and peak memory, best of five, the two sides in turns);
// the two outputs are compared.
//
//   bench_xslt --run records.txt style.xsl out.txt
//
// is our side alone.

#include "record/MarcXmlWriter.h"
#include "record/mirtXMLCursor.h"
#include "search/uZ3950compo.h"

#include "../tests/support/MarcRecords.h"
#include "TimeAndMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

constexpr int Runs = 5;

// The records of a file in the line form, read a piece at a time, each
// appended to a MARCXML collection by MarcToXMLList.
void buildCollection(TXMLCursor &document, const QString &recordsPath)
{
    QFile in(recordsPath);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + recordsPath.toStdString());
    TZ3950 z;
    XMLCursorPtr collection = document.AppendChild(u"collection"_s, QString());
    collection->SetAttribute(u"xmlns"_s, QString::fromUtf16(MarcXmlNamespace));
    QByteArray pending;
    for (bool atEnd = false; !atEnd;) {
        const QByteArray piece = in.read(1 << 20);
        atEnd = piece.isEmpty();
        pending += atEnd ? QByteArray("\n\n") : piece;
        // Whole records only: up to the last blank line.
        const qsizetype end = pending.lastIndexOf("\n\n");
        if (end < 0)
            continue;
        const QString text = QString::fromUtf8(pending.constData(), end + 2);
        pending.remove(0, end + 2);
        qsizetype from = 0;
        for (qsizetype stop; (stop = text.indexOf(u"\n\n"_s, from)) >= 0; from = stop + 2) {
            const QStringView record = QStringView(text).mid(from, stop - from);
            const qsizetype leaderEnd = record.indexOf(u'\n');
            if (record.isEmpty() || leaderEnd < 0)
                continue;
            // The record's lines, LF apart, as MarcToXMLList splits them.
            z.MarcToXMLList(*collection, record.mid(leaderEnd + 1).toString(),
                            record.left(leaderEnd).toString(), 0, false, false, false);
        }
    }
}

int runOurs(const QString &recordsPath, const QString &styleSheet, const QString &outPath)
{
    QElapsedTimer timer;
    timer.start();
    TXMLCursor document;
    buildCollection(document, recordsPath);
    const qint64 built = timer.restart();
    TXSLProc processor;
    processor.Load(styleSheet);
    const QString output = processor.Process(document);
    const qint64 transformed = timer.restart();
    // Written a piece at a time, so that the output is not held twice.
    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    QStringEncoder encoder(QStringEncoder::Utf8);
    constexpr qsizetype Piece = 1 << 16;
    for (qsizetype from = 0; from < output.size(); from += Piece) {
        const QByteArray bytes = encoder.encode(QStringView(output).mid(from, Piece));
        if (out.write(bytes) != bytes.size())
            return 1;
    }
    std::fprintf(stderr, "built in %.2f s, transformed in %.2f s\n", double(built) / 1000,
                 double(transformed) / 1000);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 5 && args.at(1) == u"--run"_s)
            return runOurs(args.at(2), args.at(3), args.at(4));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const int records = args.size() > 1 ? args.at(1).toInt() : 10000;
    const QString styleSheet =
        args.size() > 2 ? args.at(2) : u"/usr/share/yaz/etc/MARC21slim2DC.xsl"_s;
    if (!QFile::exists(styleSheet)) {
        std::fprintf(stderr, "no style sheet %s\n", qPrintable(styleSheet));
        return 1;
    }
    const QTemporaryDir memoryTmp(u"/dev/shm/bench_xslt-XXXXXX"_s);
    const QTemporaryDir diskTmp;
    const QTemporaryDir &tmp = memoryTmp.isValid() ? memoryTmp : diskTmp;
    const QString recordsPath = tmp.filePath(u"records.txt"_s);
    const QString xmlPath = tmp.filePath(u"records.xml"_s);
    {
        QFile out(recordsPath);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        for (int i = 0; i < records; ++i) {
            const generated::Record r = generated::makeRecord(i);
            out.write((r.leader + u'\n' + r.lines.join(u'\n') + u"\n\n"_s).toUtf8());
        }
    }
    {
        TXMLCursor document;
        buildCollection(document, recordsPath);
        document.Save(xmlPath);
    }
    const QString oursOut = tmp.filePath(u"ours.txt"_s);
    const QString theirsOut = tmp.filePath(u"xsltproc.txt"_s);
    const bool haveXsltproc = !QStandardPaths::findExecutable(u"xsltproc"_s).isEmpty();
    const auto [ours, theirs] = bench::bestOfInTurns(
        Runs,
        [&] {
            return bench::measure(app.applicationFilePath(),
                                  {u"--run"_s, recordsPath, styleSheet, oursOut});
        },
        [&] {
            return haveXsltproc
                       ? bench::measure(u"xsltproc"_s, {u"-o"_s, theirsOut, styleSheet, xmlPath})
                       : bench::RunFigures();
        });

    QFile a(oursOut);
    QFile b(theirsOut);
    const bool same =
        a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly) && a.readAll() == b.readAll();
    std::printf("%d records, MARCXML file %lld bytes, style sheet %s; best of %d runs each\n",
                records, static_cast<long long>(QFile(xmlPath).size()), qPrintable(styleSheet),
                Runs);
    bench::printSideBySide("MarcToXMLList + TXSLProc", ours, "xsltproc on the saved file", theirs);
    std::printf("outputs %s\n", same ? "equal" : "differ");
    return 0;
}
