#include "search/uZ3950compo.h"

#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

QString programFolder()
{
    return QFileInfo(TVikNotice::GetModuleName()).absolutePath();
}

// The bytes of a file of the program folder; empty when it cannot be read.
QByteArray readProgramFile(const QString &name)
{
    QFile file(QDir(programFolder()).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray withoutBom(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
}

} // namespace

// ---------------------------------------------------------------------------
// Plain types

void TRecord::Assign(const TRecord &OldRec)
{
    const quint8 nbDoc = NbDoc;
    const bool modified = Modified;
    *this = OldRec;
    NbDoc = nbDoc;
    Modified = modified;
}

void TSearchRecord::Clear()
{
    const QString condition2 = ConditionSubField2;
    const QString value2 = ConditionValue2;
    *this = TSearchRecord();
    ConditionSubField2 = condition2;
    ConditionValue2 = value2;
    FormatMarc = u"usmarc"_s;
    Z_ApplyOptionsTo = -1;
    S_FullFormat = true;
}

// ---------------------------------------------------------------------------
// Lifecycle

TZ3950::TZ3950(QObject *AOwner)
    : Owner(AOwner)
    , Notice(std::make_unique<TVikNotice>())
{
    // Location names: "locationcodes.utf", else "locationcodes.txt", both
    // UTF-8 text.
    QByteArray codes = readProgramFile(u"locationcodes.utf"_s);
    if (codes.isEmpty())
        codes = readProgramFile(u"locationcodes.txt"_s);
    if (!codes.isEmpty()) {
        LocationCodes = rtl::SplitListText(QString::fromUtf8(withoutBom(codes)));
        SortLines(LocationCodes, true);
    }

    // "end characters@tag|tag|...": the characters the record object strips
    // from the ends of the listed fields.
    const QByteArray zones = readProgramFile(u"ZonesToDeleteEndChars.txt"_s);
    if (!zones.isEmpty()) {
        const QString text = rtl::ListText(rtl::SplitListText(
            zones.startsWith("\xEF\xBB\xBF") ? QString::fromUtf8(withoutBom(zones))
                                             : ansi::decode(zones)));
        const qsizetype at = text.indexOf(u'@');
        if (at >= 0) {
            Notice->EndCharsToDelete = text.left(at);
            Notice->ZonesToDeleteEndChar = rtl::SplitListText(
                rtl::Trim(rtl::StringReplace(text.mid(at + 1), u"|"_s, u"\r\n"_s)));
        } else {
            Notice->ZonesToDeleteEndChar = rtl::SplitListText(text);
        }
    }

    if (OnCreate)
        OnCreate(this);
}

TZ3950::~TZ3950()
{
    RecordsToDelete.clear();
    SRUMapping.clear();
    IndexFields.clear();
    LocationCodes.clear();
    LogMsg.clear();
    if (OnDestroy)
        OnDestroy(this);
    Notice->Clear();
    RecordList.Clear();
}

void TZ3950::Clear()
{
    SRUMapping.clear();
    RecordsToDelete.clear();
    RecordList.Clear();
    LogMsg.clear();
    SRUURL.clear();
    RecordList.SetSorted(true);
    Notice->Clear();
    DeleteNonFilingChar = false;
    isSRU = false;
    ElementSetName = u"F"_s;
    ErrorMsg.clear();
    Operator1 = u"and"_s;
    Operator2 = u"and"_s;
    Password.clear();
    PreferredSyntax = u"USmarc"_s;
    RecordCount = 0;
    SetRecordCount = 0;
    Attribute1.clear();
    Attribute2.clear();
    Attribute3.clear();
    SearchString1.clear();
    SearchString2.clear();
    SearchString3.clear();
    QueryString.clear();
    Option1.clear();
    Option2.clear();
    Option3.clear();
    UserID.clear();
    TransliterationFiles.clear();
    TransformByScript = false;
    ScriptFileName.clear();
}

// ---------------------------------------------------------------------------
// Result list access

TRecord *TZ3950::GetRecord(int Index) const
{
    if (Index < 0 || Index >= RecordList.Count())
        return nullptr;
    return RecordList.Objects(Index);
}

bool TZ3950::DelRecord(int Index)
{
    if (Index < 0 || Index >= RecordList.Count())
        return false;
    RecordList.Delete(Index);
    return true;
}

void TZ3950::SetDuplicates(bool Value)
{
    AllowDuplicates = Value;
    RecordList.SetDuplicates(Value ? TRecordList::TDuplicates::dupAccept
                                   : TRecordList::TDuplicates::dupIgnore);
}

// ---------------------------------------------------------------------------
// Log and errors

void TZ3950::WriteLog(const QString &msg)
{
    const QLocale locale;
    const QString stamp =
        locale.toString(Clock::now(), locale.dateFormat(QLocale::ShortFormat) + u' ' +
                                          locale.timeFormat(QLocale::LongFormat));
    LogMsg.append(QString::number(LogMsg.size() + 1) + u'\t' + stamp + u'\t' + msg);
}

void TZ3950::SetException(const QString &ErrorMsg)
{
    this->ErrorMsg = ErrorMsg;
    if (OnError)
        OnError(this);
}
