// The tables the record object reads: the site-profile table, the MARC 21
// punctuation table, the places table and the UNIMARC/INTERMARC mapping tables.

#include "record/uVikNotice_p.h"

#include "platform/ClientDataSet.h"
#include "platform/FileTime.h"
#include "platform/RtlText.h"

#include <QDateTime>
#include <QFileInfo>

#include <mutex>

using namespace Qt::StringLiterals;

namespace vik {

bool locateProfile(TClientDataSet &table, const QString &site, QString &error)
{
    error.clear();
    if (!table.Active()) {
        if (table.FileName().isEmpty())
            return false;
        try {
            table.Open();
        } catch (const EDatabaseError &e) {
            error = e.message();
            return false;
        }
    }
    if (!table.FindField(u"HOSTNAME"_s))
        return false;
    return table.Locate(u"HOSTNAME"_s, QVariant(site));
}

// The tables handed in belong to the windows and may be read by several
// record objects at once: each walk goes over a copy of its own, which shares
// the rows and leaves the original's cursor and filter alone.

QList<PunctuationRule> punctuationRules(const TClientDataSet &table, const QString &tag)
{
    QList<PunctuationRule> rules;
    TClientDataSet walk = table;
    if (!walk.Active() || !walk.FindField(u"zone"_s))
        return rules;
    walk.SetFilter({});
    for (walk.First(); !walk.Eof(); walk.Next()) {
        if (rtl::Trim(walk.FieldText(u"zone"_s)) != tag)
            continue;
        rules.append(
            {rtl::Trim(walk.FieldText(u"subfield"_s)), rtl::Trim(walk.FieldText(u"CharBefore"_s))});
    }
    return rules;
}

std::optional<CountryCode> countryOfCity(const TClientDataSet &table, const QString &city)
{
    TClientDataSet walk = table;
    if (!walk.Active() || !walk.FindField(u"CITY"_s))
        return std::nullopt;
    walk.SetFilter({});
    for (walk.First(); !walk.Eof(); walk.Next()) {
        if (rtl::TrimRight(walk.FieldText(u"CITY"_s)) == city)
            return CountryCode{walk.FieldText(u"COUNTRY"_s), walk.FieldText(u"COUNTY"_s),
                               walk.FieldText(u"LANGUAGE"_s)};
    }
    return std::nullopt;
}

namespace {

struct CachedTable
{
    QDateTime modified;
    qint64 size = -1;
    std::shared_ptr<const MappingTable> table;
};

std::mutex g_mappingMutex;
QHash<QString, CachedTable> g_mappingTables;

std::shared_ptr<const MappingTable> readMappingTable(const QString &path)
{
    TClientDataSet data;
    data.LoadFromFile(path);
    auto table = std::make_shared<MappingTable>();
    for (data.First(); !data.Eof(); data.Next()) {
        MappingRow row;
        row.OldZone = data.FieldText(u"OldZone"_s);
        row.NewZone = data.FieldText(u"NewZone"_s);
        row.OldSubField = data.FieldText(u"OldSubField"_s);
        row.NewSubField = data.FieldText(u"NewSubField"_s);
        row.I1 = data.FieldText(u"I1"_s);
        row.I2 = data.FieldText(u"I2"_s);
        const TField token = data.FindField(u"Token"_s);
        row.Token = token ? rtl::StrToIntDef(rtl::Trim(token.AsString()), 0) : 0;
        table->byZone[rtl::Trim(row.OldZone)].append(row);
    }
    return table;
}

} // namespace

std::shared_ptr<const MappingTable> mappingTable(const QString &path)
{
    const QFileInfo info(path);
    const QString key = info.absoluteFilePath();
    const QDateTime modified = fileModificationTime(key);
    const qint64 size = info.exists() ? info.size() : -1;
    {
        std::lock_guard lock(g_mappingMutex);
        const auto it = g_mappingTables.constFind(key);
        if (it != g_mappingTables.constEnd() && it->modified == modified && it->size == size)
            return it->table;
    }
    // Read outside the lock: a slow disk must not hold up the other threads.
    std::shared_ptr<const MappingTable> table = readMappingTable(path);
    std::lock_guard lock(g_mappingMutex);
    g_mappingTables.insert(key, CachedTable{modified, size, table});
    return table;
}

} // namespace vik
