// Record files and record texts read into the result list or into MARC text:
// MARCXML, OAI-PMH and SRU answers, one MARCXML record, INTERMARC text by a
// tag map, ISO 646 replacements and the UTF-16 file writer.

#include "search/RecordImport.h"

#include "platform/Ansi.h"
#include "platform/ClientDataSet.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "record/MarcXmlReader.h"
#include "record/SortedLines.h"
#include "record/nubUtils.h"
#include "record/uVikNotice.h"
#include "search/uZ3950compo_import_p.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

using namespace Qt::StringLiterals;

namespace import {

void ProcessEvents()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread())
        return;
    // Often enough for the window to answer, rarely enough not to cost a
    // record's time on each record.
    constexpr qint64 kIntervalMs = 20;
    static QElapsedTimer last;
    if (last.isValid() && !last.hasExpired(kIntervalMs))
        return;
    QCoreApplication::processEvents();
    last.start();
}

QString MessageOf(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

QString WriteErrorFile(const QString &prefix, const QString &text)
{
    const QString path =
        QDir(program::Folder())
            .filePath(prefix + rtl::FormatDateTime(u"yyyy_mm_dd_hh_mm"_s, Clock::now()) +
                      u".txt"_s);
    // Two imports within one minute share the name: the second adds to the
    // first one's errors instead of wiping them out.
    QString why;
    if (!plainfile::Append(path, text.toUtf8(), &why)) {
        ShowMessage(
            u"The import errors could not be written to %1 (%2):\r\n%3"_s.arg(path, why, text));
        return {};
    }
    return path;
}

} // namespace import

namespace {

constexpr int kXmlImportLimit = 1000000;
const QString kDefaultLeader = u"xxxxxnam a22yyyyy i 4500"_s;
// The non-sort marks of imported text.
constexpr QChar kNonSortStart = QChar(0x98);
constexpr QChar kNonSortEnd = QChar(0x9C);

// Each record of the reader becomes an entry.
// source names the file in messages (empty for a text).
void importRecords(TRecordImport::Context &m, MarcXmlReader &reader, int Limit,
                   const QString &source = {})
{
    const int limit = Limit == 0 ? kXmlImportLimit : Limit;
    QString errors;
    int number = 0;
    MarcXmlRecord record;
    for (; number < limit && !m.stop && reader.next(record); ++number) {
        try {
            const auto marked = [](const QString &line) { return line.contains(kNonSortStart); };
            if (m.deleteNonFilingChar &&
                std::any_of(record.lines.cbegin(), record.lines.cend(), marked))
                for (QString &line : record.lines) {
                    line.remove(kNonSortStart);
                    line.remove(kNonSortEnd);
                }
            m.notice.Clear();
            m.notice.SetLeader(record.leader.isEmpty() ? kDefaultLeader : record.leader);
            // DisplayRecord reads the record into the record object, once;
            // its OnDisplayRecord handler, which runs first, finds the text
            // there already. The handler learns of each record once.
            m.notice.TextMARC() = record.lines;
            if (!record.lines.isEmpty())
                m.entries.DisplayRecord(number, record.lines, true);
        } catch (const std::exception &e) {
            errors += u"Error in record "_s + QString::number(number + 1) + u": "_s +
                      import::MessageOf(e) + u"\r\n"_s + rtl::ListText(record.lines) + u"\r\n"_s;
        }
        import::ProcessEvents();
    }

    // The records are counted as they are read: the number is known at the
    // end.
    if (number > 0) {
        m.recordCount = quint32(number);
        if (m.recordsCounted)
            m.recordsCounted();
    }
    if (!reader.error().isEmpty())
        ShowMessage(source.isEmpty() ? reader.error() : source + u": "_s + reader.error());
    if (!errors.isEmpty()) {
        const QString file = import::WriteErrorFile(u"XML_import_errors_"_s, errors);
        if (!file.isEmpty())
            ShowMessage(u"Errors reported in file "_s + file);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// MARCXML, OAI-PMH and SRU answers

TRecordImport::TRecordImport(Context context)
    : m(std::move(context))
{}

void TRecordImport::LoadFromXMLFile(const QByteArray &res, int Limit, bool Transform)
{
    QBuffer buffer;
    buffer.setData(res); // shared, not copied
    buffer.open(QIODevice::ReadOnly);
    LoadFromXMLFile(buffer, Limit, Transform);
}

void TRecordImport::LoadFromXMLFile(QIODevice &res, int Limit, bool Transform)
{
    Q_UNUSED(Transform);
    MarcXmlReader reader(res, MarcXmlReader::Records::Answer, MarcXmlReader::LineForm::Import);
    const auto *file = qobject_cast<const QFile *>(&res);
    importRecords(m, reader, Limit, file ? file->fileName() : QString());
}

void TRecordImport::LoadFromXMLFile(const QString &res, int Limit, bool Transform)
{
    Q_UNUSED(Transform);
    MarcXmlReader reader(res, MarcXmlReader::Records::Answer, MarcXmlReader::LineForm::Import);
    importRecords(m, reader, Limit);
}

// ---------------------------------------------------------------------------
// One MARCXML record

QString TRecordImport::XMLToMarc(const QString &res)
{
    QStringList lines;
    if (!xmlToMarc(res, lines))
        return res;
    QString marc;
    for (const QString &line : lines)
        marc += line + u'\n';
    return marc;
}

bool TRecordImport::xmlToMarc(const QString &res, QStringList &lines)
{
    lines.clear();
    const QString text = rtl::Trim(res);
    if (!text.startsWith(u'<'))
        return false;

    TClientDataSet &table = *m.notice.CfgTable();
    if (table.Active() && table.FindField(u"HOSTNAME"_s))
        table.Locate(u"HOSTNAME"_s, QVariant(m.hostName));

    // The record: the document element, or the first record inside it that
    // holds fields (an answer wrapped around one record).
    MarcXmlReader reader(text, MarcXmlReader::Records::FirstWithFields,
                         MarcXmlReader::LineForm::Record);
    MarcXmlRecord record;
    reader.next(record);
    if (!reader.error().isEmpty()) {
        const QString message = u"XML transformation error"_s;
        ShowMessage(message);
        if (m.xmlFailed)
            m.xmlFailed(message);
        return true;
    }
    m.notice.SetLeader(record.leader);
    lines = std::move(record.lines);
    if (m.notice.Memo)
        m.notice.Memo->setLines(rtl::SplitListText(res));
    return true;
}

// ---------------------------------------------------------------------------
// INTERMARC to MARC 21 by a tag map

QString TRecordImport::UniToMarc21(const QString &res)
{
    QStringList lines = rtl::SplitListText(res);
    // Without the map the text stays as it is: callers put the result in the
    // record's place.
    if (!UniToMarc21(lines))
        return res;
    return rtl::ListText(lines);
}

bool TRecordImport::UniToMarc21(QStringList &lines)
{
    const QString mapFile = QDir(m.configFolder()).filePath(u"InterMarcMarc21.txt"_s);
    if (!QFileInfo(mapFile).isFile())
        return false;
    const QStringList map = rtl::LoadLinesFromFile(mapFile);

    QStringList kept;
    for (QString line : std::as_const(lines)) {
        // The non-sort marks, as control characters and as the Windows-1252
        // characters of the same bytes, and "|".
        for (const QChar mark :
             {QChar(0x88), QChar(0x89), QChar(0x02C6), QChar(0x2030), QChar(u'|')})
            line.remove(mark);
        const QString oldTag = rtl::Copy(line, 1, 3);
        const QString entry = rtl::ValueOfName(map, oldTag);
        if (oldTag.isEmpty() || entry.isEmpty())
            continue;
        line.replace(0, oldTag.size(), entry.left(3));
        const qsizetype amp = entry.indexOf(u'&');
        if (amp >= 0) {
            for (const QString &pair : entry.mid(amp + 1).split(u'&')) {
                const qsizetype dash = pair.indexOf(u'-');
                if (dash < 0)
                    continue;
                const QString from = pair.left(dash);
                const QString to = pair.mid(dash + 1);
                const qsizetype at = from.isEmpty() ? -1 : line.indexOf(from);
                if (at < 0)
                    continue;
                if (!to.isEmpty()) {
                    line.replace(at, from.size(), to);
                    continue;
                }
                // An empty replacement deletes the subfield up to the blank
                // before the next "$".
                const qsizetype next = line.indexOf(u'$', at + 1);
                line.remove(at,
                            next < 0 ? line.size() - at : std::max<qsizetype>(next - 1 - at, 0));
                line = rtl::Trim(line);
            }
        }
        kept.append(line);
    }
    SortLines(kept, false);

    m.notice.setTextMARC(kept);
    if (!kept.isEmpty() && kept.first().startsWith(u"245"_s)) {
        bool mainAuthor = false;
        for (const QString &line : kept)
            if (line.startsWith(u"100"_s) && line.contains(u"$a"_s))
                mainAuthor = true;
        m.notice.CheckIndicatorsForTitle(kept.first(), mainAuthor);
    }
    for (QString &line : kept) {
        line.replace(u" ,"_s, u","_s);
        line.replace(u",,"_s, u","_s);
    }
    lines = std::move(kept);
    return true;
}

// ---------------------------------------------------------------------------
// ISO 646 replacements and the UTF-16 writer

void TRecordImport::ISO646Decode(const QStringList &map, QString &res)
{
    for (const QString &pair : map) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq > 0)
            res = rtl::StringReplace(res, pair.left(eq), pair.mid(eq + 1));
    }
}

void TRecordImport::SaveToUnicodeFile(const QString &aSource, const QString &aFileName)
{
    plainfile::SaveFile file(aFileName);
    QByteArray bytes("\xFF\xFE", 2);
    bytes.reserve(2 + 2 * aSource.size());
    for (const QChar c : aSource) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        ShowMessage(u"Error while saving"_s);
}
