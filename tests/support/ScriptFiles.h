/*
 * Writes a transformation script file: each ScriptRow becomes one appended record of a
 * TClientDataSet laid out by ScriptFieldDefs, and the whole set is saved at the end. A caller
 * fills only the members a row needs; the rest stay empty, or "#" for the indicators.
 */
#pragma once

// Transformation scripts written as the script editor saves them, from rows
// given by their values.

#include "platform/ClientDataSet.h"
#include "search/uZ3950compo_transform.h"

#include <QList>
#include <QString>

namespace testsupport {

// A row of a script; the indicators default to "#" (any).
struct ScriptRow
{
    QString Action;
    QString ActionZone = {};
    QString ActionValue = {};
    QString ActionCode = {};
    QString ConditionZone = {};
    QString ConditionOperator = {};
    QString ConditionValue = {};
    QString ConditionI1 = QStringLiteral("#");
    QString ConditionI2 = QStringLiteral("#");
    QString ActionI1 = QStringLiteral("#");
    QString ActionI2 = QStringLiteral("#");
    QString NewZone = {};
    QString NewValue = {};
};

// Writes the rows, numbered 1, 2, ... (id and Sequence) in their order.
inline void WriteScript(const QString &fileName, const QList<ScriptRow> &rows)
{
    using namespace Qt::StringLiterals;
    // Fields must be declared and the data set created before any row is appended.
    TClientDataSet script;
    script.DeclareFields(ScriptFieldDefs());
    script.CreateDataSet();
    int n = 0;
    for (const ScriptRow &r : rows) {
        script.Append();
        // Writes into the row that Append just opened, by field name.
        const auto set = [&script](const QString &field, const QString &value) {
            script.FieldByName(field).SetAsString(value);
        };
        set(u"Action"_s, r.Action);
        set(u"ActionZone"_s, r.ActionZone);
        set(u"ActionI1"_s, r.ActionI1);
        set(u"ActionI2"_s, r.ActionI2);
        set(u"ActionCode"_s, r.ActionCode);
        set(u"ActionValue"_s, r.ActionValue);
        set(u"NewZone"_s, r.NewZone);
        set(u"NewValue"_s, r.NewValue);
        set(u"NewI1"_s, u"#"_s);
        set(u"NewI2"_s, u"#"_s);
        set(u"ConditionZone"_s, r.ConditionZone);
        set(u"ConditionI1"_s, r.ConditionI1);
        set(u"ConditionI2"_s, r.ConditionI2);
        set(u"ConditionOperator"_s, r.ConditionOperator);
        set(u"ConditionValue"_s, r.ConditionValue);
        // NewI1 and NewI2 are always written as "#" and take no value from the row.
        ++n;
        // id and Sequence both hold the row's 1-based position: the third row gets 3 in each.
        script.FieldByName(u"id"_s).SetAsInteger(n);
        script.FieldByName(u"Sequence"_s).SetAsInteger(n);
        // Posts the row before the next Append opens another.
        script.Post();
    }
    // Saved once, after every row is posted.
    script.SaveToFile(fileName);
}

} // namespace testsupport
