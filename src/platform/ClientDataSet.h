#pragma once

// The program's one in-memory table: site profiles, mapping tables, scripts
// and headings all live in it. The code that uses these tables was written
// against the original class library's client dataset (FieldByName, Locate,
// First/Next/Eof, Append/Edit/Post, IndexFieldNames), so the class keeps that
// name and those operations: a caller reads the same as the code it replaces.
//
// Storage is the XML datapacket in UTF-8, also for files named ".cds":
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?><DATAPACKET Version="2.0">
//   <METADATA><FIELDS><FIELD attrname=.. fieldtype=.. WIDTH=../>..</FIELDS><PARAMS/>
//   </METADATA><ROWDATA><ROW name="value" ../>..</ROWDATA></DATAPACKET>
// written on one line. Values keep trailing blanks; CR, LF and TAB are written
// as character references so that they survive XML's attribute normalisation;
// an empty or null value is left out of its ROW. The binary datapacket form is
// not read. Saves go through a temporary file and a rename, and a file written
// here is written again byte for byte after a load.
//
// One object is used by one thread at a time. A copy is cheap (rows are shared
// until one side changes them) and independent, cursor included: a table read
// once can be shared read-only and copied by each thread that walks it.

#include "platform/MessageError.h"
#include "platform/PlainFile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <utility>

// An error of the table: a file that cannot be read or written, a field that
// does not exist, an operation in the wrong state, a key violation.
class EDatabaseError : public EMessageError
{
public:
    using EMessageError::EMessageError;
};

// Field types, with their datapacket names.
enum class TFieldType {
    String,     // "string", WIDTH characters
    WideString, // "string.uni", WIDTH bytes (two per character)
    Memo,       // "bin.hex" SUBTYPE="Text"
    WideMemo,   // "bin.hex" SUBTYPE="WideText"
    SmallInt,   // "i2"
    Integer,    // "i4"
    LargeInt,   // "i8"
    AutoInc,    // "i4" SUBTYPE="Autoinc": a new row gets the highest value plus one
    Boolean,    // "boolean", "TRUE" / "FALSE"
    Float,      // "r8"
    BCD,        // "fixed", WIDTH digits with DECIMALS after the point
    Date,       // "date", yyyymmdd
    Time,       // "time", hh:mm:sszzz
    DateTime,   // "dateTime", yyyymmddThh:mm:sszzz
};

struct TFieldDef
{
    QString name;
    TFieldType type = TFieldType::String;
    // Characters for String and WideString (0: no limit; a longer text is cut
    // when it is set), decimals for BCD.
    int size = 0;
    // Digits of a BCD.
    int precision = 0;

    bool operator==(const TFieldDef &) const = default;
};

class TClientDataSet;

// A handle on one column of a table, to use while the table keeps its fields
// (like the original's fields, it does not outlive a load or a close). Reads
// give the value of the current row (or of the row being edited); writes need
// the table in edit or insert state. A null value reads as "", 0, false or an
// invalid date.
class TField
{
public:
    TField() = default;
    // False for the handle FindField gives when there is no such field.
    explicit operator bool() const { return m_dataSet != nullptr; }

    QString FieldName() const;
    TFieldType DataType() const;
    int Size() const;
    int Index() const { return m_index; }

    bool IsNull() const;
    QVariant Value() const;
    QString AsString() const;
    // A text field's value is read as a number: EConvertError when it is not
    // one (an empty text reads 0).
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    // A text reads as true when it begins with T or Y (either case).
    bool AsBoolean() const;
    // Dates and times carry no zone: the wall-clock value, as a QDateTime in
    // UTC (a time alone on 30 December 1899, the original's day zero).
    QDateTime AsDateTime() const;

    // An empty text makes the value null; a text that the field's type cannot
    // take throws EConvertError.
    void SetAsString(const QString &value) const;
    void SetAsInteger(qint64 value) const;
    void SetAsFloat(double value) const;
    void SetAsBoolean(bool value) const;
    void SetAsDateTime(const QDateTime &value) const;
    void SetValue(const QVariant &value) const;
    void Clear() const;

private:
    friend class TClientDataSet;
    TField(TClientDataSet *dataSet, int index, bool readOnly)
        : m_dataSet(dataSet)
        , m_index(index)
        , m_readOnly(readOnly)
    {}
    const TFieldDef &def() const;

    TClientDataSet *m_dataSet = nullptr;
    int m_index = -1;
    bool m_readOnly = false;
};

class TClientDataSet
{
public:
    enum class TDataSetState { Inactive, Browse, Edit, Insert };

    enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
    using TLocateOptions = int;

    enum TIndexOption { ixPrimary = 1, ixUnique = 2, ixCaseInsensitive = 4 };
    using TIndexOptions = int;

    struct TIndexDef
    {
        QString name;
        QString fields; // field names separated by ";"
        TIndexOptions options = 0;
    };

    // Decides whether a row belongs to the filtered view. The table it gets
    // reads the row being tested through FieldByName.
    using TFilterFunction = std::function<bool(const TClientDataSet &)>;

    TClientDataSet() = default;

    // --- Structure ------------------------------------------------------
    // Declares the fields the program expects. CreateDataSet makes an empty
    // table of them; loading a file then checks that each is there with the
    // same type and size (or fails naming it), and puts them first.
    void DeclareFields(const QList<TFieldDef> &defs);
    const QList<TFieldDef> &DeclaredFields() const { return m_declared; }
    // Opens an empty table with the declared fields (it counts as changed).
    void CreateDataSet();

    // The fields of the open table, in order.
    const QList<TFieldDef> &FieldDefs() const { return m_fields; }
    int FieldCount() const { return int(m_fields.size()); }
    TField Fields(int index);
    TField Fields(int index) const; // a handle that only reads
    // Field names are compared without regard to case. FieldByName throws
    // EDatabaseError when there is no such field; FindField gives an empty handle.
    TField FieldByName(const QString &name);
    TField FieldByName(const QString &name) const;
    TField FindField(const QString &name);
    TField FindField(const QString &name) const;
    // The text of a field in the current row; empty when there is no such
    // field (profile tables of older versions lack some columns).
    QString FieldText(const QString &name) const;

    // --- Files ----------------------------------------------------------
    // The file the table is bound to: Open reads it, Close writes it when the
    // table was changed.
    const QString &FileName() const { return m_fileName; }
    void SetFileName(const QString &fileName) { m_fileName = fileName; }
    void Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::Inactive; }

    // Replace the table's structure and rows and open it on the first row. On
    // failure (a missing file, a binary datapacket, bad XML, a value that its
    // field cannot hold) EDatabaseError names the file and the table is left
    // as it was.
    void LoadFromFile(const QString &fileName);
    void SetXMLData(const QString &xml);
    // Posts a pending edit, then writes every row in stored order (filters and
    // indexes do not matter). A text holding a character that XML cannot carry
    // (a control character other than CR, LF and TAB) is refused with
    // EDatabaseError naming the field and the row; nothing is written then.
    // The file is replaced whole or not at all (a full disk leaves the old
    // one); a table that holds a secret is saved for its owner's eyes only.
    void SaveToFile(const QString &fileName, plainfile::Access access = plainfile::Access::Kept);
    QString XMLData() const;

    // --- Navigation -----------------------------------------------------
    // The view is the rows that pass the filter, in the order of the current
    // index (stored order without one). Moving posts a pending edit first; a
    // row in edit that no field was set on is dropped instead.
    void First();
    void Last();
    void Next();  // on the last row: Eof becomes true and the row stays
    void Prior(); // on the first row: Bof becomes true and the row stays
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    // 1-based position in the view; 0 when the view is empty.
    int RecNo() const { return int(m_pos + 1); }
    void SetRecNo(int recNo);
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }

    // Moves to the first row of the view whose fields (names separated by
    // ";") hold the values; true when found, else the row stays. Text fields
    // compare by the options; other fields by value.
    bool Locate(const QString &keyFields, const QVariantList &keyValues,
                TLocateOptions options = 0);
    bool Locate(const QString &keyFields, const QVariant &keyValue, TLocateOptions options = 0);

    // --- Editing --------------------------------------------------------
    TDataSetState State() const { return m_state; }
    void Append(); // a new row, stored at the end
    void Insert(); // a new row, stored before the current one
    void Edit();   // on an empty table: Insert
    // Stores the row being edited. A unique index that already holds its key
    // throws EDatabaseError and leaves the row in edit.
    void Post();
    void Cancel();
    void Delete(); // the next row becomes current (the previous at the end)
    void EmptyDataSet();

    // True when rows were posted, deleted or emptied since the table was
    // loaded, created or saved to its own file.
    bool Changed() const { return m_changed; }
    void ClearChanged() { m_changed = false; }

    // Off by default: text values keep their trailing blanks. On, a posted
    // String or WideString value loses its trailing blanks.
    void SetTrimTrailingBlanks(bool on) { m_trimTrailingBlanks = on; }
    bool TrimTrailingBlanks() const { return m_trimTrailingBlanks; }

    // --- Indexes --------------------------------------------------------
    // Indexes belong to the object and stay through loads. A unique index
    // refuses a posted row whose key another row holds (rows loaded from a
    // file are taken as they are).
    void AddIndex(const QString &name, const QString &fields, TIndexOptions options = 0);
    void DeleteIndex(const QString &name);
    void ClearIndexDefs();
    const QList<TIndexDef> &IndexDefs() const { return m_indexes; }
    // Orders the view by a declared index ("" for stored order).
    void SetIndexName(const QString &name);
    const QString &IndexName() const { return m_indexName; }
    // Orders the view by fields, with regard to case ("" for stored order).
    void SetIndexFieldNames(const QString &fields);
    const QString &IndexFieldNames() const { return m_indexFieldNames; }

    // --- Filter ---------------------------------------------------------
    // Restricts the view to the rows the function accepts and goes to the
    // first of them; an empty function shows every row again.
    void SetFilter(TFilterFunction filter);
    bool Filtered() const { return bool(m_filter); }

private:
    friend class TField;

    // A field and its value, as a row keeps it.
    using Cell = std::pair<int, QVariant>;
    // The values of one stored row, ordered by field; a field without a cell
    // reads as null. A row costs what its values cost, so that a table of
    // many fields and sparse rows takes memory in proportion to its data.
    class RowValues
    {
    public:
        RowValues() = default;
        explicit RowValues(const QList<QVariant> &values);
        // Cells in any order; where a field comes twice the last one counts,
        // and null values are left out.
        static RowValues fromCells(QList<Cell> cells);
        const QVariant &at(int field) const;
        QList<QVariant> toList(int fieldCount) const;
        const QList<Cell> &cells() const { return m_cells; }

    private:
        QList<Cell> m_cells;
    };

    struct Row
    {
        quint64 id = 0;
        RowValues values;
    };
    struct SortKey
    {
        int field = -1;
        bool caseInsensitive = false;
    };
    void requireActive() const;
    void checkBrowseMode();
    void setStructure(const QList<TFieldDef> &fields);
    void takePacket(const QList<TFieldDef> &fields, const QList<QList<Cell>> &rows,
                    const QString &source);
    QByteArray dataPacket() const;
    QList<SortKey> sortKeys(const QString &fields, bool caseInsensitive) const;
    QList<SortKey> activeSortKeys() const;
    void setOrder(const QString &indexName, const QString &indexFieldNames);
    int compareRows(const RowValues &a, const RowValues &b, const QList<SortKey> &keys) const;
    void rebuildView(quint64 keepId);
    // Whether the filter lets the stored row through.
    bool accepts(qsizetype storage) const;
    // Puts the stored row, not in the view yet, where the order puts it; the
    // cursor goes to it, or stays near when the filter hides it.
    void placeInView(qsizetype storage);
    // The cursor at view position pos, or near where it was when pos < 0.
    void settle(qsizetype pos);
    quint64 currentId() const;
    qsizetype storageIndexOf(quint64 id) const;
    void startNewRow(bool atEnd);
    void checkUniqueIndexes(const RowValues &values, quint64 ownId) const;
    bool matches(const RowValues &values, const QList<int> &fields, const QVariantList &keys,
                 TLocateOptions options) const;

    // For TField.
    QVariant currentValue(int field) const;
    QVariant &writeValue(int field);
    void requireEditing() const;

    QList<TFieldDef> m_declared;
    QList<TFieldDef> m_fields;
    QHash<QString, int> m_fieldByUpperName;
    QList<Row> m_rows;       // stored order
    QList<qsizetype> m_view; // indexes into m_rows
    qsizetype m_pos = -1;    // index into m_view
    bool m_bof = true;
    bool m_eof = true;
    TDataSetState m_state = TDataSetState::Inactive;
    bool m_modified = false;      // a field of the edited row was set
    QList<QVariant> m_buffer;     // the row being edited or inserted
    quint64 m_editId = 0;         // the row being edited (0 when inserting)
    quint64 m_insertBeforeId = 0; // where an inserted row goes (0: at the end)
    quint64 m_nextId = 1;
    mutable const RowValues *m_filterRow = nullptr; // the row a filter is testing
    QString m_fileName;
    bool m_changed = false;
    bool m_trimTrailingBlanks = false;
    QList<TIndexDef> m_indexes;
    QString m_indexName;
    QString m_indexFieldNames;
    TFilterFunction m_filter;
};
