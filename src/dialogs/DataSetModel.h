#pragma once

// A table's rows as a grid sees them: one row of the grid per row of the
// table's view (its filter and order), one column per chosen field. Edits in
// the grid are posted at once; a row the table refuses (a key it already
// holds, a value its field cannot take) is reported and left as it was.

#include "platform/ClientDataSet.h"

#include <QAbstractTableModel>

#include <functional>

class TDataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Every field of the table, or the ones named (in that order).
    explicit TDataSetModel(TClientDataSet &table, QStringList fields = {},
                           QObject *parent = nullptr);

    // Runs on the row being edited before each post: the place for rules
    // that complete a row.
    std::function<void(TClientDataSet &)> BeforePost;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // A new row at the end of the table, with the values given by field
    // name; its grid row, or -1 when the table refused it.
    int AppendRow(const QList<std::pair<QString, QVariant>> &values = {});
    // Deletes the grid's row from the table.
    void DeleteRow(int row);
    // The table changed under the grid (load, filter, navigation).
    void Refresh();
    // The grid row of the table's current row; -1 for an empty view.
    int CurrentRow() const;
    TClientDataSet &Table() { return fTable; }

private:
    QString fieldName(int column) const;
    bool post(const std::function<void()> &change);

    TClientDataSet &fTable;
    QStringList fFields;
};
