// The in-memory table: rows, fields, navigation, editing, indexes and
// filters. Field values are in ClientDataSet_values.cpp, datapackets in
// ClientDataSet_packet.cpp.

#include "platform/ClientDataSet.h"

#include "platform/ClientDataSet_p.h"
#include "platform/ConvertError.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"

#include <algorithm>
#include <climits>
#include <memory>

using namespace Qt::StringLiterals;
using namespace clientdataset;

// --- Rows ---------------------------------------------------------------------

TClientDataSet::RowValues::RowValues(const QList<QVariant> &values)
{
    // Only non-null values become cells, each paired with its field index and kept in ascending
    // field order, so a null is just a missing cell. For example, [1, null, "a"] gives the cells
    // (0, 1) and (2, "a").
    for (int f = 0; f < values.size(); ++f)
        if (!values.at(f).isNull())
            m_cells.append({f, values.at(f)});
}

// Builds a row from cells that may come in any order and may name a field more than once; the last
// cell given for a field wins.
TClientDataSet::RowValues TClientDataSet::RowValues::fromCells(QList<Cell> cells)
{
    // The stable sort keeps cells of one field in their arrival order. For example, (2,"x"),
    // (0,5), (2,"y") becomes (0,5), (2,"x"), (2,"y"); the loop then skips (2,"x") and keeps
    // (2,"y").
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Cell &a, const Cell &b) { return a.first < b.first; });
    RowValues row;
    row.m_cells.reserve(cells.size());
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i + 1 < cells.size() && cells.at(i + 1).first == cells.at(i).first)
            continue; // a later cell of the field follows
        // When the winning cell is null, the field is left out altogether, so an earlier non-null
        // cell for that field is dropped as well.
        if (!cells.at(i).second.isNull())
            row.m_cells.append(std::move(cells[i]));
    }
    return row;
}

// Returns a reference, so an absent field has to point at a static null that outlives the call.
const QVariant &TClientDataSet::RowValues::at(int field) const
{
    static const QVariant null;
    // A row that holds every field up to this one finds it in place.
    if (field < m_cells.size() && m_cells.at(field).first == field)
        return m_cells.at(field).second;
    // The binary search relies on the cells being sorted by field with no duplicates, which both
    // constructors ensure. For example, with cells for fields 0 and 3, at(1) sees field 3 at slot
    // 1, so it falls through here and lower_bound stops on field 3, which yields null.
    const auto it = std::lower_bound(m_cells.cbegin(), m_cells.cend(), field,
                                     [](const Cell &cell, int f) { return cell.first < f; });
    return it != m_cells.cend() && it->first == field ? it->second : null;
}

// Expands the cells back into one slot per field, with absent fields as null. fieldCount must be
// larger than every stored field index.
QList<QVariant> TClientDataSet::RowValues::toList(int fieldCount) const
{
    QList<QVariant> values(fieldCount);
    for (const Cell &cell : m_cells)
        values[cell.first] = cell.second;
    return values;
}

// --- TField -------------------------------------------------------------------

const TFieldDef &TField::def() const
{
    // A handle from FindField that found nothing, or one kept across a load
    // that changed the fields.
    if (!m_dataSet || m_index < 0 || m_index >= m_dataSet->m_fields.size())
        throw EDatabaseError(u"The field handle does not name a field of the table"_s);
    return m_dataSet->m_fields.at(m_index);
}

QString TField::FieldName() const
{
    return def().name;
}

TFieldType TField::DataType() const
{
    return def().type;
}

int TField::Size() const
{
    return def().size;
}

QVariant TField::Value() const
{
    // Called only for its check, so that an invalid handle throws before currentValue indexes by
    // m_index.
    def();
    // currentValue reads the row under a running filter, the edit buffer while editing, or else
    // the row at the cursor.
    return m_dataSet->currentValue(m_index);
}

bool TField::IsNull() const
{
    return Value().isNull();
}

QString TField::AsString() const
{
    return toText(def(), Value());
}

int TField::AsInteger() const
{
    // Goes through AsLargeInt and rejects anything outside the int range. For example, a LargeInt
    // holding 3000000000 is reported through notValid.
    const qint64 n = AsLargeInt();
    if (n < INT_MIN || n > INT_MAX)
        notValid(QString::number(n), u"integer value"_s);
    return int(n);
}

qint64 TField::AsLargeInt() const
{
    const TFieldDef &def = this->def();
    const QVariant value = Value();
    // Text is converted by normalize as if the field were LargeInt, so the rules for integer text
    // are the same as when storing into such a field.
    if (isText(def.type))
        return normalize(TFieldDef{QString(), TFieldType::LargeInt}, value.toString()).toLongLong();
    // Float and BCD values are rounded, not truncated. For example, 2.5 gives 3 and 2.4 gives 2.
    if (def.type == TFieldType::Float || def.type == TFieldType::BCD)
        return qRound64(value.toDouble());
    // Integer-like types convert directly, as do Boolean (true gives 1) and any null value (which
    // gives 0).
    if (def.type == TFieldType::SmallInt || def.type == TFieldType::Integer ||
        def.type == TFieldType::AutoInc || def.type == TFieldType::LargeInt ||
        def.type == TFieldType::Boolean || value.isNull())
        return value.toLongLong();
    notValid(AsString(), u"integer value"_s);
}

double TField::AsFloat() const
{
    const TFieldDef &def = this->def();
    const QVariant value = Value();
    // A null gives 0 for every type, before any rejection by type.
    if (value.isNull())
        return 0;
    // Text and BCD values are read as their text and parsed by fromText as a Float.
    if (isText(def.type) || def.type == TFieldType::BCD)
        return fromText(TFieldDef{QString(), TFieldType::Float}, value.toString()).toDouble();
    if (def.type == TFieldType::Date || def.type == TFieldType::Time ||
        def.type == TFieldType::DateTime || def.type == TFieldType::Boolean)
        notValid(AsString(), u"floating point value"_s);
    return value.toDouble();
}

bool TField::AsBoolean() const
{
    const TFieldDef &def = this->def();
    const QVariant value = Value();
    if (isText(def.type)) {
        const QString text = value.toString();
        // Only the first character counts: T, t, Y or y gives true. So "yes" is true, while "1"
        // and an empty string are false.
        return !text.isEmpty() && QStringView(u"TtYy").contains(text.at(0));
    }
    // Non-text values use QVariant::toBool, so a null is false.
    return value.toBool();
}

QDateTime TField::AsDateTime() const
{
    const TFieldDef &def = this->def();
    const QVariant value = Value();
    if (value.isNull())
        return QDateTime();
    switch (def.type) {
    case TFieldType::Date:
        // A Date becomes midnight of that day through wallClock.
        return wallClock(value.toDate(), QTime(0, 0));
    case TFieldType::Time:
        // A Time is placed on kZeroDay, so only its time of day carries information.
        return wallClock(kZeroDay, value.toTime());
    case TFieldType::DateTime:
        return value.toDateTime();
    default:
        if (isText(def.type))
            return fromText(TFieldDef{QString(), TFieldType::DateTime}, value.toString())
                .toDateTime();
        notValid(AsString(), u"date and time"_s);
    }
}

void TField::SetValue(const QVariant &value) const
{
    // Checked first, so a closed table or one in browse state throws before the value is converted
    // or the buffer is touched.
    m_dataSet->requireEditing();
    // Handles from the const overloads of Fields, FindField and FieldByName carry m_readOnly, so a
    // const table cannot be changed through them.
    if (m_readOnly)
        throw EDatabaseError(u"Field \"%1\" cannot be changed here"_s.arg(FieldName()));
    const TFieldDef &def = this->def();
    // The value is first converted to the field's type by normalize, then cut or checked against
    // the field's size by fitToWidth. writeValue marks the buffer modified, which makes
    // checkBrowseMode post instead of cancel.
    m_dataSet->writeValue(m_index) = fitToWidth(def, normalize(def, value));
}

void TField::SetAsString(const QString &value) const
{
    // Each typed setter only wraps its argument in a QVariant for SetValue, so conversion follows
    // normalize for the field's type, not the setter's type.
    SetValue(value);
}

void TField::SetAsInteger(qint64 value) const
{
    SetValue(qlonglong(value));
}

void TField::SetAsFloat(double value) const
{
    SetValue(value);
}

void TField::SetAsBoolean(bool value) const
{
    SetValue(value);
}

void TField::SetAsDateTime(const QDateTime &value) const
{
    SetValue(value);
}

void TField::Clear() const
{
    SetValue(QVariant());
}

// --- TClientDataSet: structure ------------------------------------------------

void TClientDataSet::DeclareFields(const QList<TFieldDef> &defs)
{
    // Names are checked before anything is stored, so rejected definitions leave the earlier
    // declaration in place.
    checkFieldNames(defs, u"Table"_s);
    m_declared = defs;
    // An open table keeps its running structure; the declaration takes effect at the next
    // CreateDataSet, Close or load.
    if (!Active())
        setStructure(m_declared);
}

void TClientDataSet::CreateDataSet()
{
    if (m_declared.isEmpty())
        throw EDatabaseError(u"The table has no fields to create"_s);
    // The new state is built in a copy and moved in only at the end. A throw, for example from
    // rebuildView when the chosen index name is unknown, leaves the table as it was.
    TClientDataSet next(*this);
    next.m_state = TDataSetState::Browse;
    next.m_modified = false;
    next.m_buffer.clear();
    next.setStructure(m_declared);
    next.m_rows.clear();
    // Marked changed so that Close writes the new, empty table to m_fileName.
    next.m_changed = true;
    next.rebuildView(0);
    next.m_pos = -1;
    next.m_bof = next.m_eof = true;
    *this = std::move(next);
}

void TClientDataSet::setStructure(const QList<TFieldDef> &fields)
{
    // Lookup by name goes through this upper-cased map, which makes every field lookup
    // case-insensitive.
    m_fields = fields;
    m_fieldByUpperName.clear();
    for (int i = 0; i < m_fields.size(); ++i)
        m_fieldByUpperName.insert(rtl::UpperCase(m_fields.at(i).name), i);
}

TField TClientDataSet::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError(u"Field index %1 out of range"_s.arg(index));
    // A read-only handle: the table is not changed through it.
    return TField(const_cast<TClientDataSet *>(this), index, true);
}

TField TClientDataSet::Fields(int index)
{
    // Reuses the const overload's range check, then lifts the read-only mark for a non-const
    // table.
    TField field = std::as_const(*this).Fields(index);
    field.m_readOnly = false;
    return field;
}

TField TClientDataSet::FindField(const QString &name) const
{
    // A missing name gives a default TField. It tests false, and its def() throws on use.
    const int index = m_fieldByUpperName.value(rtl::UpperCase(name), -1);
    return index < 0 ? TField() : Fields(index);
}

QString TClientDataSet::FieldText(const QString &name) const
{
    const TField field = FindField(name);
    // A missing field reads as a null string instead of throwing.
    return field ? field.AsString() : QString();
}

TField TClientDataSet::FindField(const QString &name)
{
    TField field = std::as_const(*this).FindField(name);
    field.m_readOnly = false;
    return field;
}

TField TClientDataSet::FieldByName(const QString &name) const
{
    const TField field = FindField(name);
    if (!field)
        throw EDatabaseError(u"Field \"%1\" not found"_s.arg(name));
    return field;
}

TField TClientDataSet::FieldByName(const QString &name)
{
    TField field = std::as_const(*this).FieldByName(name);
    field.m_readOnly = false;
    return field;
}

// --- Files ----------------------------------------------------------------------

void TClientDataSet::Open()
{
    // Opening an open table does nothing; the file is read only from the closed state.
    if (Active())
        return;
    if (m_fileName.isEmpty())
        throw EDatabaseError(u"The table has no file to open"_s);
    LoadFromFile(m_fileName);
}

void TClientDataSet::Close()
{
    if (!Active())
        return;
    // A pending edit is discarded here, not posted.
    if (m_state != TDataSetState::Browse)
        Cancel();
    // The file is written only when a name is set and rows changed since the last load or save.
    if (!m_fileName.isEmpty() && m_changed)
        SaveToFile(m_fileName);
    m_rows.clear();
    m_view.clear();
    m_pos = -1;
    m_bof = m_eof = true;
    m_state = TDataSetState::Inactive;
    m_changed = false;
    // Fields that came only from the file disappear; the table returns to its declared fields.
    setStructure(m_declared);
}

void TClientDataSet::takePacket(const QList<TFieldDef> &fields, const QList<QList<Cell>> &rows,
                                const QString &source)
{
    // The declared fields come first, each where the file has it.
    QList<TFieldDef> structure;
    // fromColumn[i] is the file column that feeds structure position i.
    QList<int> fromColumn;
    QList<bool> used(fields.size(), false);
    // Each declared field is matched case-insensitively to the first file column with that name,
    // and its type, size and precision must agree exactly.
    for (const TFieldDef &want : m_declared) {
        int found = -1;
        for (int c = 0; c < fields.size() && found < 0; ++c)
            if (rtl::SameText(fields.at(c).name, want.name))
                found = c;
        if (found < 0)
            throw EDatabaseError(u"%1: field \"%2\" not found"_s.arg(source, want.name));
        const TFieldDef &have = fields.at(found);
        if (have.type != want.type)
            throw EDatabaseError(
                u"%1: type mismatch for field \"%2\", expecting: %3 actual: %4"_s.arg(
                    source, want.name, typeName(want.type), typeName(have.type)));
        if (have.size != want.size || have.precision != want.precision)
            throw EDatabaseError(
                u"%1: size mismatch for field \"%2\", expecting: %3 actual: %4"_s.arg(
                    source, want.name, QString::number(want.size), QString::number(have.size)));
        structure.append(want);
        fromColumn.append(found);
        used[found] = true;
    }
    // File columns that no declaration claimed follow the declared ones, in file order.
    for (int c = 0; c < fields.size(); ++c)
        if (!used.at(c)) {
            structure.append(fields.at(c));
            fromColumn.append(c);
        }

    TClientDataSet next(*this);
    next.setStructure(structure);
    next.m_rows.clear();
    next.m_rows.reserve(rows.size());
    // toStructure inverts fromColumn. For example, file columns B, A, C with declared fields A, B
    // give the structure A, B, C and fromColumn [1, 0, 2]; toStructure is then [1, 0, 2], which
    // sends column 0 (B) to position 1.
    QList<int> toStructure(fields.size());
    for (int i = 0; i < fromColumn.size(); ++i)
        toStructure[fromColumn.at(i)] = i;
    for (const QList<Cell> &cells : rows) {
        QList<Cell> placed;
        placed.reserve(cells.size());
        for (const Cell &cell : cells)
            placed.append({toStructure.at(cell.first), cell.second});
        // Each loaded row gets a fresh id, and fromCells sorts and de-duplicates the remapped
        // cells.
        next.m_rows.append(Row{next.m_nextId++, RowValues::fromCells(std::move(placed))});
    }
    next.m_state = TDataSetState::Browse;
    next.m_buffer.clear();
    next.m_modified = false;
    next.m_changed = false;
    next.rebuildView(0);
    *this = std::move(next);
    // Runs after the move, while the state is Browse, so checkBrowseMode has nothing to post.
    First();
}

// --- View and navigation -----------------------------------------------------------

void TClientDataSet::requireActive() const
{
    if (!Active())
        throw EDatabaseError(u"Cannot perform this operation on a closed table"_s);
}

// Leaving a row posts its changes if any field was written, else drops them. Post can throw a key
// violation, which then stops the navigation.
void TClientDataSet::checkBrowseMode()
{
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert) {
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

// Field lists are separated by semicolons, trimmed, and blank parts are skipped. For example,
// "Name; Id;" gives two keys. An unknown name throws.
QList<TClientDataSet::SortKey> TClientDataSet::sortKeys(const QString &fields,
                                                        bool caseInsensitive) const
{
    QList<SortKey> keys;
    for (const QString &part : fields.split(QLatin1Char(';'))) {
        const QString name = rtl::Trim(part);
        if (name.isEmpty())
            continue;
        const int index = m_fieldByUpperName.value(rtl::UpperCase(name), -1);
        if (index < 0)
            throw EDatabaseError(u"Field \"%1\" not found"_s.arg(name));
        keys.append(SortKey{index, caseInsensitive});
    }
    return keys;
}

QList<TClientDataSet::SortKey> TClientDataSet::activeSortKeys() const
{
    // IndexFieldNames wins over IndexName and always compares with case.
    if (!m_indexFieldNames.isEmpty())
        return sortKeys(m_indexFieldNames, false);
    if (m_indexName.isEmpty())
        return {};
    for (const TIndexDef &index : m_indexes)
        if (rtl::SameText(index.name, m_indexName))
            return sortKeys(index.fields, index.options & ixCaseInsensitive);
    // An unknown index name throws. rebuildView passes this on, which setOrder relies on to roll
    // back.
    throw EDatabaseError(u"Index \"%1\" not found"_s.arg(m_indexName));
}

int TClientDataSet::compareRows(const RowValues &a, const RowValues &b,
                                const QList<SortKey> &keys) const
{
    // Keys are compared in order, and the first unequal one decides.
    for (const SortKey &key : keys) {
        const int c = compareValues(m_fields.at(key.field), a.at(key.field), b.at(key.field),
                                    key.caseInsensitive);
        if (c != 0)
            return c;
    }
    return 0;
}

bool TClientDataSet::accepts(qsizetype storage) const
{
    if (!m_filter)
        return true;
    // Pointing m_filterRow at the candidate makes the filter's field reads see that row. The
    // destructor clears it even when the filter throws, so later reads use the cursor again.
    struct Reset
    {
        const RowValues *&row;
        ~Reset() { row = nullptr; }
    } reset{m_filterRow};
    m_filterRow = &m_rows.at(storage).values;
    return m_filter(*this);
}

// Rebuilds the view from storage: filter, then sort, then keep the row with id keepId current if
// it is still visible. A keepId of 0 means no row, as currentId returns when there is none.
void TClientDataSet::rebuildView(quint64 keepId)
{
    const QList<SortKey> keys = activeSortKeys();
    QList<qsizetype> view;
    view.reserve(m_rows.size());
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (accepts(i))
            view.append(i);
    // The sort is stable, so ties stay in storage order; placeInView's binary search depends on
    // this.
    if (!keys.isEmpty())
        std::stable_sort(view.begin(), view.end(), [&](qsizetype a, qsizetype b) {
            return compareRows(m_rows.at(a).values, m_rows.at(b).values, keys) < 0;
        });
    m_view = std::move(view);
    qsizetype pos = -1;
    if (keepId != 0)
        for (qsizetype p = 0; p < m_view.size() && pos < 0; ++p)
            if (m_rows.at(m_view.at(p)).id == keepId)
                pos = p;
    settle(pos);
}

// A negative pos means keep the cursor's index, clamped to the view. For example, m_pos 7 in a
// view of 5 rows gives 4, an m_pos of -1 on a non-empty view gives 0, and an empty view gives -1.
// Begin and end flags are set only for an empty view; callers set them otherwise.
void TClientDataSet::settle(qsizetype pos)
{
    if (pos < 0)
        pos = std::min(m_pos, m_view.size() - 1);
    m_pos = m_view.isEmpty() ? -1 : std::max<qsizetype>(pos, 0);
    if (m_view.isEmpty())
        m_bof = m_eof = true;
}

// Adds a stored row that is missing from the view, without rebuilding; the view must be in the
// state that rebuildView leaves.
void TClientDataSet::placeInView(qsizetype storage)
{
    qsizetype pos = -1;
    if (accepts(storage)) {
        // The view is in the order's keys, ties in stored order, as the
        // stable sort of rebuildView leaves it: a binary search finds the place.
        const QList<SortKey> keys = activeSortKeys();
        const RowValues &values = m_rows.at(storage).values;
        const auto it =
            std::lower_bound(m_view.begin(), m_view.end(), storage, [&](qsizetype row, qsizetype) {
                const int c = keys.isEmpty() ? 0 : compareRows(m_rows.at(row).values, values, keys);
                return c < 0 || (c == 0 && row < storage);
            });
        pos = it - m_view.begin();
        m_view.insert(pos, storage);
    }
    // A row the filter rejects gets no place, and the cursor keeps its index.
    settle(pos);
}

quint64 TClientDataSet::currentId() const
{
    return m_pos >= 0 && m_pos < m_view.size() ? m_rows.at(m_view.at(m_pos)).id : 0;
}

// A linear scan; -1 when no stored row has that id.
qsizetype TClientDataSet::storageIndexOf(quint64 id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).id == id)
            return i;
    return -1;
}

void TClientDataSet::First()
{
    requireActive();
    checkBrowseMode();
    m_pos = m_view.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.isEmpty();
}

void TClientDataSet::Last()
{
    requireActive();
    checkBrowseMode();
    // On an empty view this gives -1, so there is no current row.
    m_pos = m_view.size() - 1;
    m_eof = true;
    m_bof = m_view.isEmpty();
}

void TClientDataSet::Next()
{
    requireActive();
    checkBrowseMode();
    if (m_view.isEmpty()) {
        m_bof = m_eof = true;
        return;
    }
    m_bof = false;
    // Moving past the last row sets the end flag and leaves the cursor on that last row.
    if (m_pos + 1 < m_view.size()) {
        ++m_pos;
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void TClientDataSet::Prior()
{
    requireActive();
    checkBrowseMode();
    if (m_view.isEmpty()) {
        m_bof = m_eof = true;
        return;
    }
    m_eof = false;
    if (m_pos > 0) {
        --m_pos;
        m_bof = false;
    } else {
        m_bof = true;
    }
}

void TClientDataSet::SetRecNo(int recNo)
{
    requireActive();
    checkBrowseMode();
    if (m_view.isEmpty())
        return;
    // Record numbers start at 1 and are clamped to the view. For example, 0 goes to the first row
    // and 99 in a 5-row view goes to the fifth.
    m_pos = std::clamp<qsizetype>(recNo, 1, m_view.size()) - 1;
    m_bof = m_eof = false;
}

int TClientDataSet::RecordCount() const
{
    // Counts only rows the filter lets through, and 0 when closed.
    return Active() ? int(m_view.size()) : 0;
}

bool TClientDataSet::matches(const RowValues &values, const QList<int> &fields,
                             const QVariantList &keys, TLocateOptions options) const
{
    const bool ignoreCase = options & loCaseInsensitive;
    for (int i = 0; i < fields.size(); ++i) {
        const TFieldDef &def = m_fields.at(fields.at(i));
        const QVariant &value = values.at(fields.at(i));
        const QVariant &key = keys.at(i);
        // Text is compared as strings, with a null key counting as an empty string. loPartialKey
        // matches a prefix, so "Smi" finds "Smith", and loCaseInsensitive upper-cases both sides
        // first.
        if (isText(def.type)) {
            QString have = value.toString();
            QString want = key.isNull() ? QString() : key.toString();
            if (ignoreCase) {
                have = rtl::UpperCase(have);
                want = rtl::UpperCase(want);
            }
            if ((options & loPartialKey) ? !have.startsWith(want) : have != want)
                return false;
            continue;
        }
        // For other types, a null key matches only a null value.
        if (key.isNull() || value.isNull()) {
            if (key.isNull() != value.isNull())
                return false;
            continue;
        }
        // The key is converted to the field's type before comparing. A key that cannot be
        // converted simply does not match, instead of raising an error.
        QVariant wanted;
        try {
            wanted = normalize(def, key);
        } catch (const EConvertError &) {
            return false;
        }
        if (compareValues(def, value, wanted, false) != 0)
            return false;
    }
    return true;
}

bool TClientDataSet::Locate(const QString &keyFields, const QVariantList &keyValues,
                            TLocateOptions options)
{
    requireActive();
    checkBrowseMode();
    QList<int> fields;
    for (const SortKey &key : sortKeys(keyFields, false))
        fields.append(key.field);
    // The lists must pair up exactly, and at least one field is needed.
    if (fields.isEmpty() || fields.size() != keyValues.size())
        throw EDatabaseError(u"Locate on \"%1\" needs one value per field"_s.arg(keyFields));
    // Searches the view from the top, so filtered-out rows are never found. The first match wins,
    // and on failure the cursor stays where it was.
    for (qsizetype p = 0; p < m_view.size(); ++p)
        if (matches(m_rows.at(m_view.at(p)).values, fields, keyValues, options)) {
            m_pos = p;
            m_bof = m_eof = false;
            return true;
        }
    return false;
}

bool TClientDataSet::Locate(const QString &keyFields, const QVariant &keyValue,
                            TLocateOptions options)
{
    return Locate(keyFields, QVariantList{keyValue}, options);
}

// --- Editing -----------------------------------------------------------------------

QVariant TClientDataSet::currentValue(int field) const
{
    // Set only while accepts runs the filter, so the filter reads its candidate row even when the
    // table is in another state.
    if (m_filterRow)
        return m_filterRow->at(field);
    requireActive();
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        return m_buffer.at(field);
    return m_pos >= 0 ? m_rows.at(m_view.at(m_pos)).values.at(field) : QVariant();
}

void TClientDataSet::requireEditing() const
{
    requireActive();
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        throw EDatabaseError(u"The table is not in edit or insert mode"_s);
}

// Marks the buffer modified on any write, even of an unchanged value.
QVariant &TClientDataSet::writeValue(int field)
{
    m_modified = true;
    return m_buffer[field];
}

void TClientDataSet::startNewRow(bool atEnd)
{
    requireActive();
    checkBrowseMode();
    // A new row starts with every field null. Insert remembers the current row's id so that Post
    // can place the row before it; Append uses 0, which means the end.
    m_buffer = QList<QVariant>(m_fields.size());
    m_editId = 0;
    m_insertBeforeId = atEnd ? 0 : currentId();
    m_modified = false;
    m_state = TDataSetState::Insert;
}

void TClientDataSet::Append()
{
    startNewRow(true);
}

void TClientDataSet::Insert()
{
    startNewRow(false);
}

void TClientDataSet::Edit()
{
    requireActive();
    // Calling Edit again while editing keeps the pending buffer. On an empty view, Edit starts an
    // insert instead.
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        return;
    if (m_view.isEmpty()) {
        Insert();
        return;
    }
    // The buffer is a dense copy of the row, so field writes do not touch the stored row until
    // Post.
    m_buffer = m_rows.at(m_view.at(m_pos)).values.toList(int(m_fields.size()));
    m_editId = currentId();
    m_modified = false;
    m_state = TDataSetState::Edit;
}

// Checks every ixUnique index against all stored rows, including those hidden by the filter, and
// skips the row's own id; new rows pass 0.
void TClientDataSet::checkUniqueIndexes(const RowValues &values, quint64 ownId) const
{
    for (const TIndexDef &index : m_indexes) {
        if (!(index.options & ixUnique))
            continue;
        const QList<SortKey> keys = sortKeys(index.fields, index.options & ixCaseInsensitive);
        for (const Row &row : m_rows)
            if (row.id != ownId && compareRows(values, row.values, keys) == 0)
                throw EDatabaseError(
                    u"Key violation: another row has the same %1"_s.arg(index.fields));
    }
}

void TClientDataSet::Post()
{
    requireActive();
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    // Works on a copy, so if checkUniqueIndexes throws, the buffer and the Edit or Insert state
    // survive for another try.
    QList<QVariant> values = m_buffer;
    for (int f = 0; f < m_fields.size(); ++f) {
        const TFieldDef &def = m_fields.at(f);
        // Trailing blanks are cut from sized text, and text left empty becomes null.
        if (m_trimTrailingBlanks && isSizedText(def.type) && !values.at(f).isNull()) {
            QString text = values.at(f).toString();
            while (text.endsWith(QLatin1Char(' ')))
                text.chop(1);
            values[f] = text.isEmpty() ? QVariant() : QVariant(text);
        }
        // A null AutoInc becomes one more than the highest value in all stored rows. For example,
        // rows holding 3 and 7 give 8, and an empty table gives 1.
        if (def.type == TFieldType::AutoInc && values.at(f).isNull()) {
            int highest = 0;
            for (const Row &row : m_rows)
                highest = std::max(highest, row.values.at(f).toInt());
            values[f] = highest + 1;
        }
    }
    RowValues stored(values);
    checkUniqueIndexes(stored, m_editId);
    // A row appended, or edited where the cursor stands, takes its place in
    // the view by a binary search; only a row inserted among the stored ones
    // moves the others and makes the view be built again.
    const qsizetype editedAt = m_state == TDataSetState::Edit && m_pos >= 0 &&
                                       m_pos < m_view.size() &&
                                       m_rows.at(m_view.at(m_pos)).id == m_editId
                                   ? m_pos
                                   : -1;
    quint64 keepId = m_editId;
    qsizetype placed = -1;
    if (m_state == TDataSetState::Insert) {
        keepId = m_nextId++;
        // If the row to insert before is gone, or there was none, the new row is appended.
        const qsizetype before = m_insertBeforeId ? storageIndexOf(m_insertBeforeId) : -1;
        if (before < 0) {
            m_rows.append(Row{keepId, std::move(stored)});
            placed = m_rows.size() - 1;
        } else {
            // placed stays -1, because the stored indexes after this point have shifted and the
            // view must be rebuilt.
            m_rows.insert(before, Row{keepId, std::move(stored)});
        }
    } else if (editedAt >= 0) {
        // The row keeps its storage index. It is taken out of the view and placed again, in case
        // its keys moved it.
        placed = m_view.at(editedAt);
        m_rows[placed].values = std::move(stored);
        m_view.remove(editedAt);
    } else {
        m_rows[storageIndexOf(m_editId)].values = std::move(stored);
    }
    m_state = TDataSetState::Browse;
    m_buffer.clear();
    m_modified = false;
    m_changed = true;
    if (placed >= 0)
        placeInView(placed);
    else
        rebuildView(keepId);
    // Any posted row that is visible is current, so both flags are cleared unless the view is
    // empty.
    m_bof = m_eof = m_view.isEmpty();
}

void TClientDataSet::Cancel()
{
    // Does nothing in browse state; the stored row was never touched, so dropping the buffer is
    // enough.
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    m_state = TDataSetState::Browse;
    m_buffer.clear();
    m_modified = false;
}

void TClientDataSet::Delete()
{
    requireActive();
    // Deleting during an insert just abandons the new row, which was never stored.
    if (m_state == TDataSetState::Insert) {
        Cancel();
        return;
    }
    // A pending edit is dropped before the current row is removed.
    Cancel();
    if (m_view.isEmpty())
        throw EDatabaseError(u"Cannot delete from an empty table"_s);
    const bool wasLast = m_pos == m_view.size() - 1;
    m_rows.removeAt(m_view.at(m_pos));
    m_changed = true;
    // rebuildView(0) keeps the cursor's index, so the row that followed becomes current. When the
    // last row goes, the cursor clamps to the new last row; for example, deleting row 5 of 5
    // leaves the cursor on row 4 with the end flag set.
    rebuildView(0);
    m_bof = m_view.isEmpty();
    m_eof = m_view.isEmpty() || wasLast;
}

void TClientDataSet::EmptyDataSet()
{
    requireActive();
    Cancel();
    m_rows.clear();
    m_changed = true;
    rebuildView(0);
}

// --- Indexes and filter ---------------------------------------------------------------

void TClientDataSet::AddIndex(const QString &name, const QString &fields, TIndexOptions options)
{
    // Index names are unique regardless of case.
    for (const TIndexDef &index : m_indexes)
        if (rtl::SameText(index.name, name))
            throw EDatabaseError(u"Index \"%1\" already exists"_s.arg(name));
    // Fields are checked only once a structure exists; otherwise an unknown field surfaces when
    // the index is first used.
    if (!m_fields.isEmpty())
        sortKeys(fields, false); // every field must exist
    m_indexes.append(TIndexDef{name, fields, options});
}

void TClientDataSet::DeleteIndex(const QString &name)
{
    // Removing the active index returns the view to storage order.
    m_indexes.removeIf([&](const TIndexDef &index) { return rtl::SameText(index.name, name); });
    if (rtl::SameText(m_indexName, name))
        SetIndexName(QString());
}

void TClientDataSet::ClearIndexDefs()
{
    m_indexes.clear();
    if (!m_indexName.isEmpty())
        SetIndexName(QString());
}

void TClientDataSet::SetIndexName(const QString &name)
{
    setOrder(name, QString());
}

void TClientDataSet::SetIndexFieldNames(const QString &fields)
{
    setOrder(QString(), fields);
}

void TClientDataSet::setOrder(const QString &indexName, const QString &indexFieldNames)
{
    // Pending edits are settled before the order changes, so the buffer is posted against the old
    // view.
    if (Active())
        checkBrowseMode();
    const QString oldName = m_indexName;
    const QString oldFields = m_indexFieldNames;
    m_indexName = indexName;
    m_indexFieldNames = indexFieldNames;
    if (!Active())
        return;
    // activeSortKeys runs before the view is replaced, so a throw leaves the view unchanged.
    // Restoring both names keeps the table's order settings consistent with that view.
    try {
        rebuildView(currentId());
    } catch (...) {
        m_indexName = oldName;
        m_indexFieldNames = oldFields;
        throw;
    }
}

void TClientDataSet::SetFilter(TFilterFunction filter)
{
    if (Active())
        checkBrowseMode();
    m_filter = std::move(filter);
    if (!Active())
        return;
    // The filter applies to the whole view, and the cursor goes to the first accepted row.
    rebuildView(0);
    First();
}
