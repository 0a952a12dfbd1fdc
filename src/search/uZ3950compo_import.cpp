// Record files and record texts read into the result list or into MARC text:
// MARCXML, OAI-PMH and SRU answers, one MARCXML record, INTERMARC text by a
// tag map, ISO 646 replacements and the UTF-16 file writer.

#include "search/uZ3950compo.h"

#include "platform/Ansi.h"
#include "platform/ClientDataSet.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/ProgramFolder.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "record/mirtXMLCursor.h"
#include "record/nubUtils.h"
#include "search/uZ3950compo_import_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>

using namespace Qt::StringLiterals;

namespace import {

void ProcessEvents()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        QCoreApplication::processEvents();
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

QString localName(const QString &qualified)
{
    return qualified.mid(qualified.indexOf(u':') + 1);
}

// An indicator attribute: its first character, a blank when it is missing.
QChar indicator(const QString &value)
{
    return value.isEmpty() ? QChar(u' ') : value.at(0);
}

// How the lines of a MARCXML record are written: the import's form keeps
// empty subfields and drops one final full stop of each value; a single
// record's form drops empty subfields and keeps the values as they are.
enum class LineForm { Import, Record };

// The lines of a MARCXML record element: its control fields, then its data
// fields, each in document order. They are built into lines as they are read,
// so that a record that fails leaves what was read of it.
struct MarcXmlRecord
{
    QString leader;
    QStringList control;
    QStringList data;

    QStringList lines() const { return control + data; }
};

// An element's text as it stands (the blanks of an LC control number, of an
// 008 without its date), a line break inside it made a blank so that it
// stays on its line.
QString fieldText(const IXMLCursor &element)
{
    QString text = element.Text();
    for (QChar &c : text)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

void readMarcXml(const IXMLCursor &record, LineForm form, MarcXmlRecord &out)
{
    for (XMLCursorPtr child = record.Select(u"*"_s); !child->Eof(); child->Next()) {
        const QString name = localName(child->NodeName());
        if (name == u"leader") {
            out.leader = fieldText(*child);
        } else if (name == u"controlfield") {
            out.control.append(child->GetValue(u"@tag"_s) + u' ' + fieldText(*child));
        } else if (name == u"datafield") {
            QString line = child->GetValue(u"@tag"_s) + u' ' +
                           indicator(child->GetValue(u"@ind1"_s)) +
                           indicator(child->GetValue(u"@ind2"_s)) + u' ';
            for (XMLCursorPtr sub = child->Select(u"subfield"_s); !sub->Eof(); sub->Next()) {
                QString value = fieldText(*sub);
                if (form == LineForm::Import) {
                    if (value.endsWith(u'.'))
                        value.chop(1);
                } else if (value.isEmpty()) {
                    continue;
                }
                line += u'$' + sub->GetValue(u"@code"_s) + u' ' + value + u' ';
            }
            out.data.append(line);
        }
    }
}

// The records of an answer: an OAI-PMH ListRecords answer, an SRU
// searchRetrieve answer, a MARCXML collection or a single record, with or
// without namespace prefixes.
XMLCursorPtr selectRecords(const IXMLCursor &document)
{
    const QString root = localName(document.NodeName());
    if (root == u"OAI-PMH")
        return document.Select(u"ListRecords/record/metadata/record"_s);
    if (root == u"searchRetrieveResponse")
        return document.Select(u"records/record/recordData/record"_s);
    if (root == u"record")
        return document.Select(u"."_s);
    return document.Select(u"record"_s);
}

// The encoding an XML declaration names; empty when none.
QByteArray declaredEncoding(const QByteArray &bytes)
{
    static const QRegularExpression declaration(
        u"^\\s*<\\?xml\\s[^>]*?\\bencoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._-]*)[\"']"_s);
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(bytes.left(512)));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

} // namespace

// ---------------------------------------------------------------------------
// MARCXML, OAI-PMH and SRU answers

void TZ3950::LoadFromXMLFile(const QByteArray &res, int Limit, bool Transform)
{
    // Decoded once: by the byte-order mark, else by the declared encoding,
    // else as UTF-8. Bytes that are not UTF-8 and declare nothing are read as
    // ANSI, as the program always read such files.
    QString text;
    if (const auto encoding = QStringConverter::encodingForData(res, u'<')) {
        QStringDecoder decoder(*encoding);
        text = decoder.decode(res);
    } else if (const QByteArray name = declaredEncoding(res); !name.isEmpty()) {
        QStringDecoder decoder(name.constData());
        if (!decoder.isValid()) {
            ShowMessage(u"The file is written in the encoding \"%1\", which cannot be read."_s.arg(
                QString::fromLatin1(name)));
            return;
        }
        text = decoder.decode(res);
    } else {
        text = ansi::decodeUtf8OrAnsi(res);
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    LoadFromXMLFile(text, Limit, Transform);
}

void TZ3950::LoadFromXMLFile(const QString &res, int Limit, bool Transform)
{
    Q_UNUSED(Transform);
    const int limit = Limit == 0 ? kXmlImportLimit : Limit;
    QString text = res;
    if (text.contains(u"<marc:"_s)) {
        text.replace(u"<marc:"_s, u"<"_s);
        text.replace(u"</marc:"_s, u"</"_s);
    }
    text = RemoveGraphemeJoiners(text);

    TXMLCursor document;
    try {
        document.LoadXML(text);
    } catch (const EXMLCursorError &e) {
        ShowMessage(e.message());
        return;
    }
    const XMLCursorPtr records = selectRecords(document);
    if (records->Count() > 0) {
        RecordCount = quint32(records->Count());
        if (OnGetRecordNumber)
            OnGetRecordNumber(this);
    }

    QString errors;
    int number = 0;
    for (; !records->Eof() && number < limit && !StopImport; records->Next(), ++number) {
        MarcXmlRecord record;
        try {
            readMarcXml(*records, LineForm::Import, record);
            QString marc = rtl::ListText(record.lines());
            if (DeleteNonFilingChar && marc.contains(kNonSortStart)) {
                marc.remove(kNonSortStart);
                marc.remove(kNonSortEnd);
            }
            Notice->Clear();
            Notice->SetLeader(record.leader.isEmpty() ? kDefaultLeader : record.leader);
            Notice->setTextMARC(rtl::SplitListText(marc));
            // DisplayRecord fires OnDisplayRecord: the handler learns of each
            // record once.
            if (!Notice->TextMARC().isEmpty())
                DisplayRecord(number, marc, true, false);
        } catch (const std::exception &e) {
            errors += u"Error in record "_s + QString::number(number + 1) + u": "_s +
                      import::MessageOf(e) + u"\r\n"_s + rtl::ListText(record.lines()) + u"\r\n"_s;
        }
        import::ProcessEvents();
    }

    if (!errors.isEmpty()) {
        const QString file = import::WriteErrorFile(u"XML_import_errors_"_s, errors);
        if (!file.isEmpty())
            ShowMessage(u"Errors reported in file "_s + file);
    }
}

// ---------------------------------------------------------------------------
// One MARCXML record

QString TZ3950::XMLToMarc(const QString &res)
{
    const QString text = rtl::Trim(res);
    if (!text.startsWith(u'<'))
        return res;

    TClientDataSet &table = *Notice->CfgTable();
    if (table.Active() && table.FindField(u"HOSTNAME"_s))
        table.Locate(u"HOSTNAME"_s, QVariant(HostName));

    TXMLCursor document;
    try {
        document.LoadXML(text);
    } catch (const EXMLCursorError &) {
        const QString message = u"XML transformation error"_s;
        ShowMessage(message);
        SetException(message);
        Terminated = true;
        return {};
    }

    // The record: the document element, or the first record inside it that
    // holds fields (an answer wrapped around one record).
    MarcXmlRecord record;
    if (localName(document.NodeName()) == u"record") {
        readMarcXml(document, LineForm::Record, record);
    } else {
        const XMLCursorPtr inner =
            document.Select(u"(.//record[leader or controlfield or datafield])[1]"_s);
        if (!inner->Eof())
            readMarcXml(*inner, LineForm::Record, record);
    }
    Notice->SetLeader(record.leader);

    QString marc;
    for (const QString &line : record.lines())
        marc += line + u'\n';
    if (Notice->Memo)
        Notice->Memo->setLines(rtl::SplitListText(res));
    return marc;
}

// ---------------------------------------------------------------------------
// INTERMARC to MARC 21 by a tag map

QString TZ3950::UniToMarc21(const QString &res)
{
    const QString mapFile = QDir(ConfigFolder()).filePath(u"InterMarcMarc21.txt"_s);
    // Without the map the text stays as it is: callers put the result in the
    // record's place.
    if (!QFileInfo(mapFile).isFile())
        return res;
    const QStringList map = rtl::LoadLinesFromFile(mapFile);

    // The non-sort marks, as control characters and as the Windows-1252
    // characters of the same bytes, and "|".
    QString text = res;
    for (const QChar mark : {QChar(0x88), QChar(0x89), QChar(0x02C6), QChar(0x2030), QChar(u'|')})
        text.remove(mark);

    QStringList kept;
    for (QString line : rtl::SplitListText(text)) {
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

    Notice->setTextMARC(kept);
    if (!kept.isEmpty() && kept.first().startsWith(u"245"_s)) {
        bool mainAuthor = false;
        for (const QString &line : kept)
            if (line.startsWith(u"100"_s) && line.contains(u"$a"_s))
                mainAuthor = true;
        Notice->CheckIndicatorsForTitle(kept.first(), mainAuthor);
    }
    QString result = rtl::ListText(kept);
    result.replace(u" ,"_s, u","_s);
    result.replace(u",,"_s, u","_s);
    return result;
}

// ---------------------------------------------------------------------------
// ISO 646 replacements and the UTF-16 writer

void TZ3950::ISO646Decode(QString &res) const
{
    for (const QString &pair : MapISO646) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq > 0)
            res = rtl::StringReplace(res, pair.left(eq), pair.mid(eq + 1));
    }
}

void TZ3950::SaveToUnicodeFile(const QString &aSource, const QString &aFileName) const
{
    QSaveFile file(aFileName);
    QByteArray bytes("\xFF\xFE", 2);
    bytes.reserve(2 + 2 * aSource.size());
    for (const QChar c : aSource) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        ShowMessage(u"Error while saving"_s);
}
