/*
 * Adapts a TClientDataSet to Qt's item views, with one grid row per record (record number = grid
 * row + 1) and one column per field, either every field or the names given. Reads go through a
 * copy of the table, while setData, AppendRow and DeleteRow move the real cursor and end in a
 * model reset so views read everything again. Every write passes through post, which runs the
 * change, then BeforePost, then Post, and turns an EMessageError into a cancel, a message and
 * false.
 */
#include "dialogs/DataSetModel.h"

#include "gui/LanguageDispatcher.h"
#include "platform/MessageSink.h"

using namespace Qt::StringLiterals;

TDataSetModel::TDataSetModel(TClientDataSet &table, QStringList fields, QObject *parent)
    : QAbstractTableModel(parent)
    , fTable(table)
    , fFields(std::move(fields))
{
    // Captions come from the language texts, so a language switch makes views ask for every
    // horizontal header again; with no columns the range would run from 0 to -1, so nothing is
    // sent.
    connect(&TLanguageDispatcher::Instance(), &TLanguageDispatcher::languageChanged, this, [this] {
        if (columnCount() > 0)
            Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    });
}

QString TDataSetModel::fieldName(int column) const
{
    // With named fields the column indexes that list, and past its end value gives an empty name;
    // otherwise the table's own field definitions are used.
    if (!fFields.isEmpty())
        return fFields.value(column);
    return column < fTable.FieldCount() ? fTable.FieldDefs().at(column).name : QString();
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !fTable.Active())
        return 0;
    return fTable.RecordCount();
}

int TDataSetModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return fFields.isEmpty() ? fTable.FieldCount() : int(fFields.size());
}

QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // Read in a copy: the grid paints without moving the table's cursor.
    TClientDataSet rows = fTable;
    // Record numbers are 1-based: grid row 0 is record 1.
    rows.SetRecNo(index.row() + 1);
    // A name the table lacks gives an empty field, shown as an empty cell.
    const TField field = rows.FindField(fieldName(index.column()));
    return field ? field.AsString() : QString();
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // The column's caption in the user's language; the field's own name
    // where the table has none.
    const QString name = fieldName(section);
    const QString caption = TLanguageDispatcher::Instance().Text(u"Columns"_s, name);
    return caption.isEmpty() ? name : caption;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool TDataSetModel::post(const std::function<void()> &change)
{
    // The reset spans both the change and its outcome, so views read the table again whether the
    // row was posted or cancelled.
    beginResetModel();
    bool posted = true;
    try {
        change();
        if (BeforePost)
            BeforePost(fTable);
        fTable.Post();
    } catch (const EMessageError &e) {
        // Only EMessageError is caught here; a failed change or post can leave the table in edit
        // or insert state, and Cancel drops that pending row.
        if (fTable.State() != TClientDataSet::TDataSetState::Browse)
            fTable.Cancel();
        ShowMessage(e.message());
        posted = false;
    }
    endResetModel();
    return posted;
}

bool TDataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString name = fieldName(index.column());
    return post([&] {
        fTable.SetRecNo(index.row() + 1);
        fTable.Edit();
        fTable.FieldByName(name).SetAsString(value.toString());
    });
}

int TDataSetModel::AppendRow(const QList<std::pair<QString, QVariant>> &values)
{
    const bool posted = post([&] {
        fTable.Append();
        for (const auto &[name, value] : values)
            fTable.FieldByName(name).SetValue(value);
    });
    // CurrentRow reads the table's record number as the post left it.
    return posted ? CurrentRow() : -1;
}

void TDataSetModel::DeleteRow(int row)
{
    // rowCount is 0 for an inactive table, so every row is refused then.
    if (row < 0 || row >= rowCount())
        return;
    beginResetModel();
    fTable.SetRecNo(row + 1);
    fTable.Delete();
    endResetModel();
}

void TDataSetModel::Refresh()
{
    beginResetModel();
    endResetModel();
}

int TDataSetModel::CurrentRow() const
{
    // RecNo 1 becomes grid row 0.
    return fTable.Active() && !fTable.IsEmpty() ? fTable.RecNo() - 1 : -1;
}
