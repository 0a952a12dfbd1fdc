#pragma once

// The label-change editor of the configuration window: builds the lines of a
// site profile's "LabelsToChange" column from fields instead of by hand. A
// line reads "245 1 =246 ##*a=b%x@gx": the old tag and indicators ("#" any),
// the new tag and indicators ("#" keeps the record's, a blank removes it),
// then the subfield renames, the subfields deleted and the codes whose "$"
// marks go while their data stays. Every change is handed on at once
// (LinesChanged), for the profile row being edited.

#include <QDialog>

#include "gui/TestAccess.h"
#include "ui_uLabelsToChange.h"

// One line of the column, by its parts.
struct TLabelChange
{
    QString oldTag, oldI1, oldI2;
    QString newTag, newI1, newI2;
    QStringList pairs;   // "x=9", one rename each
    QString deleteCodes; // codes of the subfields removed with their data
    QString dollarCodes; // codes whose "$" marks are removed

    bool operator==(const TLabelChange &) const = default;
};

class TfLabelsToChange : public QDialog
{
    Q_OBJECT

public:
    // The editor of a profile's column, given as its text.
    explicit TfLabelsToChange(const QString &column, QWidget *parent = nullptr);

    // The column's line of a change; an empty indicator is written as a blank.
    static QString LabelLine(const TLabelChange &change);
    // A line split at its first "*", "%" and "@"; blank indicators read as
    // empty.
    static TLabelChange ReadLabelLine(const QString &line);

    // The change the fields describe.
    TLabelChange FieldsChange() const;

    // The lines of the list.
    QStringList Lines() const;

    void done(int result) override;

Q_SIGNALS:
    // The list after an addition, a change or a deletion.
    void LinesChanged(const QStringList &lines);

private:
    friend struct TestAccess;
    Ui::TfLabelsToChange ui;
    QString Text(const QString &id, const QString &fallback) const;
    // Both tags of three characters, else a message and false.
    bool TagsAreValid();
    void AddClick();
    void ModifyClick();
    void DeleteClick();
    void LineClick();
    void ResetFields();
    void UpdateButtons();
    // The list handed on, then the fields reset.
    void WriteBack();
};
