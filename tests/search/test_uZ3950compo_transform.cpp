// The transformation rule engine: every action and condition operator on
// small records, run through script rows in the drivers' calling order; the
// import's script driver on fixture scripts and profiles.

#include "search/uZ3950compo.h"

#include "platform/ClientDataSet.h"
#include "platform/ConvertError.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "search/uZ3950compo_transform.h"
#include "support/HostileInputs.h"
#include "support/PrintQt.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// One script row as the editor writes it: "#" in every indicator column.
struct Row
{
    // Two-character action code; one-letter actions carry a trailing space ('D ', 'A ', 'M ', 'S
    // '), and runRows trims the code before checking for 'LD'.
    QString Action = {};
    QString ActionZone = {};
    // For LD and MP rows the two indicator columns are read as positions: in the LD case below, 0
    // and 6 add up to leader position 6, the 'a' of '00000nam' that becomes 'c'.
    QString ActionI1 = u"#"_s;
    QString ActionI2 = u"#"_s;
    QString ActionCode = {};
    QString ActionValue = {};
    // The target side of moving, copying and retagging actions (M, MV, CF, KL); a set indicator
    // replaces the field's and '#' keeps it, as in 'M retags': a 650 with NewI1 '1' gives '600
    // 17'.
    QString NewZone = {};
    QString NewI1 = u"#"_s;
    QString NewI2 = u"#"_s;
    QString NewCode = {};
    QString NewValue = {};
    // The condition side; with '#' indicators the filter accepts any indicator, while a digit such
    // as '0' rejects '245 10'.
    QString ConditionZone = {};
    QString ConditionI1 = u"#"_s;
    QString ConditionI2 = u"#"_s;
    // The operators the cases exercise: '%', '=', '<>', '+', '-' and empty; '%' folds case and
    // accents.
    QString ConditionOperator = {};
    QString ConditionValue = {};
};

// The script columns, as the editor declares them.
TClientDataSet scriptOf(const QList<Row> &rows)
{
    // Builds an in-memory script table with the editor's columns, one record per Row, numbered 1,
    // 2, 3 and on in the Sequence column in list order.
    TClientDataSet script;
    script.DeclareFields(ScriptFieldDefs());
    script.CreateDataSet();
    int n = 0;
    for (const Row &r : rows) {
        script.Append();
        // Writes one column of the row being appended; the names must match ScriptFieldDefs, since
        // FieldByName looks each one up by name.
        const auto set = [&script](const char16_t *name, const QString &value) {
            script.FieldByName(QString::fromUtf16(name)).SetAsString(value);
        };
        set(u"Action", r.Action);
        set(u"ActionZone", r.ActionZone);
        set(u"ActionI1", r.ActionI1);
        set(u"ActionI2", r.ActionI2);
        set(u"ActionCode", r.ActionCode);
        set(u"ActionValue", r.ActionValue);
        set(u"NewZone", r.NewZone);
        set(u"NewI1", r.NewI1);
        set(u"NewI2", r.NewI2);
        set(u"NewCode", r.NewCode);
        set(u"NewValue", r.NewValue);
        set(u"ConditionZone", r.ConditionZone);
        set(u"ConditionI1", r.ConditionI1);
        set(u"ConditionI2", r.ConditionI2);
        set(u"ConditionOperator", r.ConditionOperator);
        set(u"ConditionValue", r.ConditionValue);
        script.FieldByName(u"Sequence"_s).SetAsInteger(++n);
        script.Post();
    }
    return script;
}

// The leader every case starts from unless it gives its own; position 6 is 'a' and position 7 is
// 'm', which the leader conditions and the LD case test.
const QString kLeader = u"00000nam a2200000 a 4500"_s;
// A full 008 whose data begin '850101s1985': positions 7 to 10 hold the year 1985 and 35 to 37 the
// 'fre' that the M case turns into 'gre'.
const QString k008 = u"008 850101s1985    fr a          000 0 fre d"_s;
// The FE, FS and RA cases wrap text in these two marks.
const QString NSB(QChar(0x98)); // non-sort start
const QString NSE(QChar(0x9C)); // non-sort end

// What one runRows call leaves: the sorted lines, the leader as ModifyLeader left it, whether a
// row refused the record, and the messages shown meanwhile.
struct Outcome
{
    QStringList lines;
    QString leader;
    bool canceled = false;
    QStringList messages;
};

// The drivers' calling order for one record: Clear, Load, then ModifyLeader
// for "LD" and Transform for the others; a refusal stops; the lines are
// sorted after each row.
Outcome runRows(const QList<Row> &rows, const QStringList &input, const QString &leader = kLeader,
                const std::function<void(TZ3950 &)> &setup = {})
{
    // Created first so it records every message the engine shows during this run; its list is
    // copied into the Outcome.
    RecordingMessageSink sink;
    TZ3950 z;
    // The fixture folder, where AC rows look up index files such as ac_codes.txt.
    z.CfgFilePath = dataPath(u"search"_s);
    // Case-specific state on the component, set before any row runs.
    if (setup)
        setup(z);
    TClientDataSet script = scriptOf(rows);
    TTransform t;
    t.Source = input;
    t.Leader = leader;
    TRecord rec;
    // The record whose leader LD rows change; its leader starts equal to t.Leader.
    rec.setLeader(leader);
    for (script.First(); !script.Eof(); script.Next()) {
        // Clear before each Load resets only the row's fields; Source, Leader and counters such as
        // PKey run on from row to row, as ClearAndLoad checks.
        t.Clear();
        t.Load(script);
        // LD rows change the leader through ModifyLeader; every other code works on Source through
        // Transform.
        if (rtl::Trim(t.Action) == u"LD"_s)
            t.ModifyLeader(rec, script);
        else
            t.Transform(z, z.SiteName, z.HostName);
        // In the PP case below, the DR row after the refusal never runs, so the record keeps its
        // lines.
        if (t.Canceled)
            break;
        // Sorting keeps the lines in tag order, which ApplyChanges needs: its scan stops at the
        // first tag that sorts after the condition's.
        SortLines(t.Source, false);
    }
    return {t.Source, t.Leader, t.Canceled, sink.messages()};
}

// One table-driven case; the defaults let most entries give just name, rows, input and expected,
// with no messages, no refusal and the standard leader in and out.
struct Case
{
    const char *name;
    QList<Row> rows;
    QStringList input;
    QStringList expected;
    QStringList messages = {};
    bool canceled = false;
    QString leader = kLeader;
    QString expectedLeader = kLeader;
    std::function<void(TZ3950 &)> setup = {};
};

} // namespace

// Every action, every condition operator, and the edge cases that matter.
TEST(TTransform, ActionsOnSmallRecords)
{
    // The result of padding '850101s1985' to write position 15: spaces fill 11 to 14, 'x' goes at
    // 15, then 23 more spaces and 'd', 40 characters in all.
    const QString short008 = u"008 850101s1985    x"_s + QString(23, u' ') + u"d"_s;
    // Deletes 650 fields holding 'Histoire' when a 650 contains 'histoire'; the lowercase
    // condition value matches because '%' folds case.
    const Row deleteHistoire{.Action = u"D "_s,
                             .ActionZone = u"650"_s,
                             .ActionValue = u"Histoire"_s,
                             .ConditionZone = u"650"_s,
                             .ConditionOperator = u"%"_s,
                             .ConditionValue = u"histoire"_s};
    // Adds a 590 when the condition holds.
    const auto addIf = [](const QString &zone, const QString &i1, const QString &i2,
                          const QString &op, const QString &value) {
        // A row adding '590    $a X' under the given condition, so a case passes exactly when the
        // 590 appears or stays absent as expected.
        return Row{.Action = u"A "_s,
                   .ActionZone = u"590"_s,
                   .ActionValue = u"$a X"_s,
                   .ConditionZone = zone,
                   .ConditionI1 = i1,
                   .ConditionI2 = i2,
                   .ConditionOperator = op,
                   .ConditionValue = value};
    };
    // Writes the value into the 008 at the position the two indicator columns spell as digits: '3'
    // and '5' give 35, while 'x' and '5' read as 'x5', which is not a number.
    const auto modify008 = [](const QString &i1, const QString &i2, const QString &value) {
        return Row{.Action = u"M "_s,
                   .ActionZone = u"008"_s,
                   .NewZone = u"008"_s,
                   .NewI1 = i1,
                   .NewI2 = i2,
                   .NewValue = value};
    };
    // Moves the 260 $c year into the 008 at the sum of the two digits: 0 and 7 give 7, turning
    // '850101suuuu' into '850101s1985'; 1 and 1 give 2, making '851985suuuu'.
    const auto yearTo008 = [](const QString &i1, const QString &i2) {
        return Row{.Action = u"MV"_s,
                   .ActionZone = u"260"_s,
                   .ActionCode = u"c"_s,
                   .NewZone = u"008"_s,
                   .NewI1 = i1,
                   .NewI2 = i2};
    };
    // runRows makes a new component and engine for each case, so the cases do not depend on one
    // another's order.
    const QList<Case> cases = {
        // --- conditions ---
        {"no condition always applies",
         {{.Action = u"A "_s, .ActionZone = u"005"_s, .ActionValue = u"20240101120000.0"_s}},
         {u"001 R1"_s, u"245 10 $a T"_s},
         {u"001 R1"_s, u"005 20240101120000.0"_s, u"245 10 $a T"_s}},
        {"'%' with an empty value never applies",
         {addIf(u"245"_s, u"#"_s, u"#"_s, u"%"_s, {})},
         {u"245 10 $a T"_s},
         {u"245 10 $a T"_s}},
        {"'<>' with an empty value holds on a field of the tag",
         {addIf(u"245"_s, u"#"_s, u"#"_s, u"<>"_s, {})},
         {u"245 10 $a T"_s},
         {u"245 10 $a T"_s, u"590    $a X"_s}},
        {"'<>' with an empty value fails without a field passing the indicator filter",
         {addIf(u"245"_s, u"0"_s, u"#"_s, u"<>"_s, {})},
         {u"245 10 $a T"_s},
         {u"245 10 $a T"_s}},
        {"'-' on a tag the record has fails",
         {addIf(u"500"_s, u"#"_s, u"#"_s, u"-"_s, {})},
         {u"245 10 $a T"_s, u"500    $a N"_s},
         {u"245 10 $a T"_s, u"500    $a N"_s}},
        {"leader condition at 0 and 6 with '='",
         {addIf(u"LD"_s, u"0"_s, u"6"_s, u"="_s, u"a"_s),
          addIf(u"LDR"_s, u"#"_s, u"6"_s, u"="_s, u"c"_s)},
         {u"245 10 $a T"_s},
         {u"245 10 $a T"_s, u"590    $a X"_s}},
        {"leader position that is not a number",
         {addIf(u"LD"_s, u"x"_s, u"#"_s, u"="_s, u"a"_s)},
         {u"245 10 $a T"_s},
         {u"245 10 $a T"_s},
         {u"Leader error. Wrong position : 'x' is not a valid integer value"_s}},
        // --- actions ---
        {"A: a data field, '#' indicators blank, the value as written",
         {{.Action = u"A "_s, .ActionZone = u"500"_s, .ActionValue = u"$a No #1"_s}},
         {u"245 10 $a T"_s},
         {u"245 10 $a T"_s, u"500    $a No #1"_s}},
        {"AB: the trailing colon is not part of the first value",
         {{.Action = u"AB"_s, .ActionZone = u"260"_s, .ActionCode = u"a"_s, .ActionValue = u"["_s}},
         {u"260    $a Paris : $b Gallimard"_s},
         {u"260    $a [Paris : $b Gallimard"_s}},
        {"AB: only lines where a '%' condition holds",
         {{.Action = u"AB"_s,
           .ActionZone = u"260"_s,
           .ActionCode = u"a"_s,
           .ActionValue = u"["_s,
           .ConditionZone = u"260"_s,
           .ConditionOperator = u"%"_s,
           .ConditionValue = u"PARÍS"_s}},
         {u"260    $a Lyon"_s, u"260    $a Paris"_s},
         {u"260    $a Lyon"_s, u"260    $a [Paris"_s}},
        {"AE",
         {{.Action = u"AE"_s, .ActionZone = u"260"_s, .ActionCode = u"b"_s, .ActionValue = u"]"_s}},
         {u"260    $a Paris $b Gallimard"_s},
         {u"260    $a Paris $b Gallimard]"_s}},
        {"AL with a code: only inside the subfield's value",
         {{.Action = u"AL"_s,
           .ActionZone = u"245"_s,
           .ActionCode = u"a"_s,
           .ActionValue = u"Titel"_s,
           .NewValue = u"Title"_s}},
         {u"245 10 $a Der Titel $c Titel"_s},
         {u"245 10 $a Der Title $c Titel"_s}},
        {"AL with a tag: every occurrence in lines of the tag",
         {{.Action = u"AL"_s,
           .ActionZone = u"500"_s,
           .ActionValue = u"ca."_s,
           .NewValue = u"circa"_s}},
         {u"245 10 $a ca. 1900"_s, u"500    $a ca. 1900 ca."_s},
         {u"245 10 $a ca. 1900"_s, u"500    $a circa 1900 circa"_s}},
        {"AL with neither: the whole text",
         {{.Action = u"AL"_s, .ActionValue = u"&amp;"_s, .NewValue = u"&"_s}},
         {u"245 10 $a A &amp; B"_s, u"500    $a C &amp; D"_s},
         {u"245 10 $a A & B"_s, u"500    $a C & D"_s}},
        {"AS: not where the subfield is already",
         {{.Action = u"AS"_s,
           .ActionZone = u"650"_s,
           .ActionCode = u"2"_s,
           .ActionValue = u"rameau"_s}},
         {u"650  7 $a A $2 rameau"_s, u"650  7 $a B"_s},
         {u"650  7 $a A $2 rameau"_s, u"650  7 $a B $2 rameau"_s}},
        {"CF 700 to 100 twice adds the line once",
         {{.Action = u"CF"_s, .ActionZone = u"700"_s, .NewZone = u"100"_s, .NewI1 = u"1"_s},
          {.Action = u"CF"_s, .ActionZone = u"700"_s, .NewZone = u"100"_s, .NewI1 = u"1"_s}},
         {u"245 10 $a T"_s, u"700 1  $a Martin, Paul"_s},
         {u"100 1  $a Martin, Paul"_s, u"245 10 $a T"_s, u"700 1  $a Martin, Paul"_s}},
        {"CF copies every source field, also those that new lines push down",
         {{.Action = u"CF"_s,
           .ActionZone = u"700"_s,
           .NewZone = u"600"_s,
           .NewI1 = u"1"_s,
           .NewI2 = u"0"_s}},
         {u"245 10 $a T"_s, u"700 1  $a B"_s, u"700 1  $a C"_s},
         {u"245 10 $a T"_s, u"600 10 $a B"_s, u"600 10 $a C"_s, u"700 1  $a B"_s,
          u"700 1  $a C"_s}},
        {"CF a subfield into the fields of another tag",
         {{.Action = u"CF"_s,
           .ActionZone = u"020"_s,
           .ActionCode = u"a"_s,
           .NewZone = u"776"_s,
           .NewCode = u"z"_s}},
         {u"020    $a 2070368228"_s, u"776 08 $t Other"_s},
         {u"020    $a 2070368228"_s, u"776 08 $t Other $z 2070368228"_s}},
        {"CI with a main entry",
         {{.Action = u"CI"_s, .ActionZone = u"245"_s}},
         {u"100 1  $a Dupont"_s, u"245 00 $a Histoire"_s},
         {u"100 1  $a Dupont"_s, u"245 10 $a Histoire"_s}},
        {"CI without a main entry",
         {{.Action = u"CI"_s, .ActionZone = u"245"_s}},
         {u"245 10 $a Histoire"_s},
         {u"245 00 $a Histoire"_s}},
        {"CR",
         {{.Action = u"CR"_s}},
         {u"100 1  $a Dupont, Jean"_s, u"245 10 $a Titre"_s, u"700 1  $a Martin, Paul"_s},
         {u"100 1  $a Dupont, Jean"_s, u"245 10 $a Titre / $c Jean Dupont ; Paul Martin"_s,
          u"700 1  $a Martin, Paul"_s}},
        {"D without a condition: every field of the tag, whatever the value",
         {{.Action = u"D "_s, .ActionZone = u"650"_s, .ActionValue = u"ignored"_s}},
         {u"245 10 $a T"_s, u"650  0 $a B"_s, u"650  7 $a A"_s},
         {u"245 10 $a T"_s}},
        {"D with an indicator filter",
         {{.Action = u"D "_s, .ActionZone = u"650"_s, .ActionI2 = u"7"_s}},
         {u"245 10 $a T"_s, u"650  0 $a B"_s, u"650  7 $a A"_s},
         {u"245 10 $a T"_s, u"650  0 $a B"_s}},
        {"D with a condition: each line that meets it removes the first field of the tag "
         "when that one holds the value",
         {deleteHistoire},
         {u"245 10 $a T"_s, u"650  0 $a Histoire"_s, u"650  7 $a Paris $x Histoire"_s},
         {u"245 10 $a T"_s}},
        {"D with a condition that no longer holds after the first step",
         {deleteHistoire},
         {u"245 10 $a T"_s, u"650  0 $a Histoire"_s, u"650  7 $a Paris"_s},
         {u"245 10 $a T"_s, u"650  7 $a Paris"_s}},
        {"D with a condition: the first field of the tag lacks the value, so the second step "
         "takes them all",
         {deleteHistoire},
         {u"245 10 $a T"_s, u"650  7 $a Geographie"_s, u"650  7 $a Histoire"_s},
         {u"245 10 $a T"_s}},
        {"D with '+': every field of the tag",
         {{.Action = u"D "_s,
           .ActionZone = u"500"_s,
           .ConditionZone = u"245"_s,
           .ConditionOperator = u"+"_s}},
         {u"245 10 $a T"_s, u"500    $a A"_s, u"500    $a B"_s},
         {u"245 10 $a T"_s}},
        {"DC: the record object's fields lose their end characters",
         {{.Action = u"DC"_s}},
         {u"245 10 $a Titre /"_s, u"500    $a Note."_s},
         {u"245 10 $a Titre"_s, u"500    $a Note."_s},
         {},
         false,
         kLeader,
         kLeader,
         [](TZ3950 &z) { z.Notice->ZonesToDeleteEndChar = {u"245"_s}; }},
        {"DD: lines that differ only in case are kept once",
         {{.Action = u"DD"_s}},
         {u"650  7 $a Histoire"_s, u"650  7 $a HISTOIRE"_s},
         {u"650  7 $a Histoire"_s}},
        {"DN: the second $0",
         {{.Action = u"DN"_s, .ActionZone = u"650"_s, .ActionCode = u"0"_s, .ActionValue = u"2"_s}},
         {u"650  7 $a H $0 (A)1 $0 (B)2"_s},
         {u"650  7 $a H $0 (A)1"_s}},
        {"DN ends at the first field with fewer such subfields",
         {{.Action = u"DN"_s, .ActionZone = u"650"_s, .ActionCode = u"0"_s, .ActionValue = u"2"_s}},
         {u"650  7 $a A $0 x"_s, u"650  7 $a B $0 y $0 z"_s},
         {u"650  7 $a A $0 x"_s, u"650  7 $a B $0 y $0 z"_s}},
        {"DN with a count that is not a number",
         {{.Action = u"DN"_s, .ActionZone = u"650"_s, .ActionCode = u"0"_s, .ActionValue = u"x"_s}},
         {u"650  7 $a H $0 1"_s},
         {u"650  7 $a H $0 1"_s},
         {u"Error: 'x' is not a valid integer value"_s}},
        {"DR",
         {{.Action = u"DR"_s,
           .ConditionZone = u"245"_s,
           .ConditionOperator = u"%"_s,
           .ConditionValue = u"delete me"_s}},
         {u"001 R"_s, u"245 10 $a Delete me"_s},
         {}},
        {"DS: a line left ending in '/' loses it",
         {{.Action = u"DS"_s, .ActionZone = u"245"_s, .ActionCode = u"c"_s}},
         {u"245 10 $a Titre / $c Auteur"_s},
         {u"245 10 $a Titre"_s}},
        {"DS: a field left without subfields goes",
         {{.Action = u"DS"_s, .ActionZone = u"500"_s, .ActionCode = u"a"_s}},
         {u"245 10 $a T"_s, u"500    $a Note"_s},
         {u"245 10 $a T"_s}},
        {"DS by value, whatever the code",
         {{.Action = u"DS"_s, .ActionZone = u"650"_s, .ActionValue = u"(IDREF)"_s}},
         {u"650  7 $a A $0 (IDREF)1 $2 rameau"_s},
         {u"650  7 $a A $2 rameau"_s}},
        {"FE: every non-sort mark",
         {{.Action = u"FE"_s}},
         {u"245 10 $a "_s + NSB + u"Le "_s + NSE + u"titre"_s, u"500    $a x"_s + NSB + u"y"_s},
         {u"245 10 $a Le titre"_s, u"500    $a xy"_s}},
        {"FS: marks kept where they open the value",
         {{.Action = u"FS"_s, .ActionZone = u"245"_s}},
         {u"245 10 $a "_s + NSB + u"Le "_s + NSE + u"titre $b un "_s + NSB + u"autre"_s + NSE},
         {u"245 10 $a "_s + NSB + u"Le "_s + NSE + u"titre $b un autre"_s}},
        {"another F code without a tag",
         {{.Action = u"FX"_s}},
         {u"500    $a a"_s + NSB + u"b"_s},
         {u"500    $a ab"_s}},
        {"GM",
         {{.Action = u"GM"_s, .ActionZone = u"245"_s, .ActionValue = u"[texte imprimé]"_s}},
         {u"245 10 $a Titre"_s},
         {u"245 10 $a Titre $h [texte imprimé]"_s}},
        {"KL moves a non-Latin field of the tag",
         {{.Action = u"KL"_s, .ActionZone = u"245"_s, .NewZone = u"880"_s}},
         {u"245 10 $a Война и мир"_s, u"246 1  $a Voina i mir"_s, u"500    $a Примечание"_s},
         {u"246 1  $a Voina i mir"_s, u"500    $a Примечание"_s, u"880 10 $a Война и мир"_s}},
        {"KL without a tag deletes every non-Latin field",
         {{.Action = u"KL"_s}},
         {u"245 10 $a Война и мир"_s, u"246 1  $a Voina i mir"_s, u"500    $a Примечание"_s},
         {u"246 1  $a Voina i mir"_s}},
        {"LD",
         {{.Action = u"LD"_s,
           .ActionZone = u"LDR"_s,
           .ActionI1 = u"0"_s,
           .ActionI2 = u"6"_s,
           .ActionValue = u"c"_s,
           .ConditionZone = u"LD"_s,
           .ConditionI1 = u"0"_s,
           .ConditionI2 = u"7"_s,
           .ConditionOperator = u"="_s,
           .ConditionValue = u"m"_s}},
         {u"245 10 $a T"_s},
         {u"245 10 $a T"_s},
         {},
         false,
         kLeader,
         u"00000ncm a2200000 a 4500"_s},
        {"M retags and sets an indicator",
         {{.Action = u"M "_s, .ActionZone = u"650"_s, .NewZone = u"600"_s, .NewI1 = u"1"_s}},
         {u"650  7 $a X"_s},
         {u"600 17 $a X"_s}},
        {"M on the fields that hold the value",
         {{.Action = u"M "_s,
           .ActionZone = u"500"_s,
           .ActionValue = u"Bibliogr."_s,
           .NewZone = u"504"_s,
           .NewValue = u"Bibliographie"_s}},
         {u"500    $a Bibliogr. p. 3"_s, u"500    $a Index"_s},
         {u"500    $a Index"_s, u"504    $a Bibliographie p. 3"_s}},
        {"M without a new tag keeps the field's tag",
         {{.Action = u"M "_s,
           .ActionZone = u"500"_s,
           .ActionValue = u"foo"_s,
           .NewValue = u"bar"_s}},
         {u"500    $a foo"_s},
         {u"500    $a bar"_s}},
        {"M on an 008 position (the two digits)",
         {modify008(u"3"_s, u"5"_s, u"g"_s)},
         {k008},
         {u"008 850101s1985    fr a          000 0 gre d"_s}},
        {"M on a short 008",
         {modify008(u"1"_s, u"5"_s, u"x"_s)},
         {u"008 850101s1985"_s},
         {short008}},
        {"M on an 008 position that is not a number",
         {modify008(u"x"_s, u"5"_s, u"g"_s)},
         {k008},
         {k008},
         {u"TI1 or TI2 error : 'x5' is not a valid integer value"_s}},
        {"MP in a 007 keeps the tag 007",
         {{.Action = u"MP"_s,
           .ActionI1 = u"1"_s,
           .ActionI2 = u"2"_s,
           .NewZone = u"007"_s,
           .NewI1 = u"1"_s,
           .NewI2 = u"0"_s}},
         {u"007 cr bn ---auaua"_s, k008},
         {u"007    bn ---craua"_s, k008}},
        {"MV a year into the 008 at the sum of the digits 0 and 7",
         {yearTo008(u"0"_s, u"7"_s)},
         {u"008 850101suuuu    fr a          000 0 fre d"_s, u"260    $a Paris $c 1985."_s},
         {k008, u"260    $a Paris $c 1985."_s}},
        {"MV into the 008 at the sum of the digits 1 and 1",
         {yearTo008(u"1"_s, u"1"_s)},
         {u"008 850101suuuu    fr a          000 0 fre d"_s, u"260    $a Paris $c 1985."_s},
         {u"008 851985suuuu    fr a          000 0 fre d"_s, u"260    $a Paris $c 1985."_s}},
        {"MV a subfield to another field",
         {{.Action = u"MV"_s,
           .ActionZone = u"490"_s,
           .ActionCode = u"v"_s,
           .NewZone = u"830"_s,
           .NewCode = u"v"_s}},
         {u"490 1  $a Folio $v 12"_s, u"830  0 $a Folio"_s},
         {u"490 1  $a Folio"_s, u"830  0 $a Folio $v 12"_s}},
        {"MV without a new code leaves the subfield where it is",
         {{.Action = u"MV"_s, .ActionZone = u"490"_s, .ActionCode = u"v"_s, .NewZone = u"830"_s}},
         {u"490 1  $a Folio $v 12"_s, u"830  0 $a Folio"_s},
         {u"490 1  $a Folio $v 12"_s, u"830  0 $a Folio"_s}},
        {"NS: the last field gets the lowest number",
         {{.Action = u"NS"_s,
           .ActionZone = u"490"_s,
           .ActionCode = u"v"_s,
           .ActionValue = u"vol."_s}},
         {u"490 0  $a A"_s, u"490 0  $a B"_s, u"490 0  $a C"_s},
         {u"490 0  $a A $v vol.3"_s, u"490 0  $a B $v vol.2"_s, u"490 0  $a C $v vol.1"_s}},
        {"PK",
         {{.Action = u"PK"_s, .ActionValue = u"AB050"_s}},
         {u"245 10 $a T"_s},
         {u"001 AB050"_s, u"245 10 $a T"_s}},
        {"PP refuses the record when its condition holds",
         {{.Action = u"PP"_s,
           .ConditionZone = u"245"_s,
           .ConditionOperator = u"%"_s,
           .ConditionValue = u"refuse"_s},
          {.Action = u"DR"_s}},
         {u"245 10 $a Refuse me"_s},
         {u"245 10 $a Refuse me"_s},
         {},
         true},
        {"PP does nothing when its condition fails",
         {{.Action = u"PP"_s,
           .ConditionZone = u"245"_s,
           .ConditionOperator = u"%"_s,
           .ConditionValue = u"refuse"_s}},
         {u"245 10 $a Keep me"_s},
         {u"245 10 $a Keep me"_s}},
        {"RA: the article ends at the non-sort end mark",
         {{.Action = u"RA"_s, .ActionZone = u"245"_s, .ActionCode = u"a"_s}},
         {u"245 10 $a "_s + NSB + u"Le "_s + NSE + u"titre"_s},
         {u"245 10 $a Titre"_s}},
        {"RA: a bar ends the article",
         {{.Action = u"RA"_s, .ActionZone = u"245"_s, .ActionCode = u"a"_s}},
         {u"245 14 $a Les |misérables"_s},
         {u"245 14 $a Misérables"_s}},
        {"RA without a code",
         {{.Action = u"RA"_s, .ActionZone = u"245"_s}},
         {u"245 14 $a Les |misérables"_s},
         {u"245 14 $a Les |misérables"_s},
         {u"Zone 245 and code must be filled for RA Action"_s}},
        {"RP puts the table's punctuation before a subfield",
         {{.Action = u"RP"_s}},
         {u"245 10 $a Titre $b sous-titre"_s},
         {u"245 10 $a Titre : $b sous-titre"_s},
         {},
         false,
         kLeader,
         kLeader,
         [](TZ3950 &z) {
             // Static so the table outlives this lambda: the component keeps only a pointer to it
             // in Marc21Table, which the RP row uses later.
             static TClientDataSet marc21;
             // A minimal punctuation table: one row saying the 245 $b takes ':' before it, so RP
             // turns 'Titre $b' into 'Titre : $b'.
             marc21.DeclareFields({{u"zone"_s, TFieldType::String, 3, 0},
                                   {u"subfield"_s, TFieldType::String, 1, 0},
                                   {u"CharBefore"_s, TFieldType::String, 3, 0}});
             marc21.CreateDataSet();
             marc21.Append();
             marc21.FieldByName(u"zone"_s).SetAsString(u"245"_s);
             marc21.FieldByName(u"subfield"_s).SetAsString(u"b"_s);
             marc21.FieldByName(u"CharBefore"_s).SetAsString(u":"_s);
             marc21.Post();
             z.Notice->Marc21Table = &marc21;
         }},
        {"RU by hexadecimal value, everywhere",
         {{.Action = u"RU"_s, .ActionValue = u"$00A0"_s, .NewValue = u" "_s}},
         {u"245 10 $a A\u00a0B"_s, u"500    $a C\u00a0D"_s},
         {u"245 10 $a A B"_s, u"500    $a C D"_s}},
        {"RU by decimal value, in one tag",
         {{.Action = u"RU"_s, .ActionZone = u"245"_s, .ActionValue = u"160"_s, .NewValue = u"_"_s}},
         {u"245 10 $a A\u00a0B"_s, u"500    $a C\u00a0D"_s},
         {u"245 10 $a A_B"_s, u"500    $a C\u00a0D"_s}},
        {"S: the listed codes first, the others after in their order",
         {{.Action = u"S "_s, .ActionZone = u"245"_s, .ActionValue = u"ac"_s}},
         {u"245 10 $c X $b Y $a Z"_s},
         {u"245 10 $a Z $c X $b Y"_s}},
        {"S with a '+' condition",
         {{.Action = u"S "_s,
           .ActionZone = u"245"_s,
           .ActionValue = u"ab"_s,
           .ConditionZone = u"100"_s,
           .ConditionOperator = u"+"_s}},
         {u"100 1  $a A"_s, u"245 10 $b Y $a Z"_s},
         {u"100 1  $a A"_s, u"245 10 $a Z $b Y"_s}},
        {"WC joins a diaeresis written before its vowel",
         {{.Action = u"WC"_s}},
         {u"245 10 $a M\u0308uller \u0308Ober"_s},
         {u"245 10 $a M\u00FCller \u00D6ber"_s}},
        {"AC: a code from the index file",
         {{.Action = u"AC"_s,
           .ActionZone = u"650"_s,
           .ActionCode = u"a"_s,
           .ActionValue = u"ac_codes.txt"_s}},
         {u"650  7 $a Histoire"_s},
         {u"650  7 $a Histoire $3 H1"_s}},
        {"D0 keeps the chosen identifiers",
         {{.Action = u"D0"_s, .ActionValue = u"(DE-588)"_s}},
         {u"245 10 $a T $0 (IDREF)7"_s, u"650  7 $a A $0 (IDREF)1"_s,
          u"700 1  $a Martin $0 (DE-588)4711 $0 (IDREF)999"_s},
         {u"245 10 $a T $0 (IDREF)7"_s, u"650  7 $a A"_s, u"700 1  $a Martin $0 (DE-588)4711"_s}},
        {"a code the engine does not know",
         {{.Action = u"ZZ"_s, .ActionZone = u"245"_s}},
         {u"245 10 $a T"_s},
         {u"245 10 $a T"_s}},
    };
    // Every case checks all four outcomes, so a case that expects no message also fails when one
    // appears.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = runRows(c.rows, c.input, c.leader, c.setup);
        EXPECT_EQ(out.lines, c.expected);
        EXPECT_EQ(out.messages, c.messages);
        EXPECT_EQ(out.canceled, c.canceled);
        EXPECT_EQ(out.leader, c.expectedLeader);
    }
}

// The line a condition names, for each operator.
TEST(TTransform, ApplyChangesGivesTheMatchingLine)
{
    // In tag order, as ApplyChanges expects; the expected line numbers are indices 0 to 4 of this
    // list.
    const QStringList record = {u"001 R1"_s, u"245 10 $a Le titre $c Jean Dupont"_s,
                                u"650  7 $a Histoire"_s, u"700 1  $a Martin, Paul"_s,
                                u"700 2  $a Durand, Luc"_s};
    // One ApplyChanges check: the condition's fields, the one line to look at (-1 for all),
    // whether the condition holds, and which line it names (-1 for none).
    struct Test
    {
        const char *name;
        QString zone;
        QString i1;
        QString i2;
        QString op;
        QString value;
        int sourceLine;
        bool holds;
        int line;
    };
    const QList<Test> tests = {
        {"no condition", {}, u"#"_s, u"#"_s, {}, {}, -1, true, 0},
        {"'%' folds case and accents", u"245"_s, u"#"_s, u"#"_s, u" % "_s, u"TÍTRE"_s, -1, true, 1},
        {"'=' is the exact text from position 8", u"245"_s, u"1"_s, u"0"_s, u"="_s,
         u"$a Le titre $c Jean Dupont"_s, -1, true, 1},
        {"'=' does not fold", u"245"_s, u"#"_s, u"#"_s, u"="_s, u"$a le titre $c Jean Dupont"_s, -1,
         false, -1},
        {"'<>' with a value the field holds", u"245"_s, u"#"_s, u"#"_s, u"<>"_s, u"dupont"_s, -1,
         false, -1},
        {"a blank indicator filter wants a blank", u"650"_s, u" "_s, u"7"_s, u"%"_s, u"histoire"_s,
         -1, true, 2},
        {"an empty operator accepts the first field of the tag",
         u"700"_s,
         u"2"_s,
         u"#"_s,
         {},
         u"x"_s,
         -1,
         true,
         4},
        {"no tag: '=' is a contains", {}, u"#"_s, u"#"_s, u"="_s, u"martin"_s, -1, true, 3},
        {"no tag: '<>' takes the first line without the value",
         {},
         u"#"_s,
         u"#"_s,
         u"<>"_s,
         u"001"_s,
         -1,
         true,
         1},
        {"'+' names no line", u"650"_s, u"#"_s, u"7"_s, u"+"_s, {}, -1, true, -1},
        {"'+' looks at the first field of the tag only",
         u"700"_s,
         u"2"_s,
         u"#"_s,
         u"+"_s,
         {},
         -1,
         false,
         -1},
        {"'+' on a tag the record lacks", u"500"_s, u"#"_s, u"#"_s, u"+"_s, {}, -1, false, -1},
        {"'-' on a tag the record lacks", u"500"_s, u"#"_s, u"#"_s, u"-"_s, {}, -1, true, -1},
        {"one line: the one asked", {}, u"#"_s, u"#"_s, u"%"_s, u"martin"_s, 3, true, 3},
        {"one line: another one", {}, u"#"_s, u"#"_s, u"%"_s, u"martin"_s, 4, false, -1},
        {"one line of a tag that sorts before", u"650"_s, u"#"_s, u"#"_s, u"%"_s, u"histoire"_s, 1,
         false, -1},
        {"leader '<>'", u"ld"_s, u"0"_s, u"6"_s, u"<>"_s, u"a"_s, -1, false, -1},
        {"leader '%'", u"LD"_s, u"0"_s, u"7"_s, u"%"_s, u"m"_s, -1, true, -1},
        {"leader with another operator", u"LD"_s, u"0"_s, u"7"_s, u"+"_s, u"m"_s, -1, false, -1},
    };
    for (const Test &test : tests) {
        SCOPED_TRACE(test.name);
        TTransform t;
        t.Source = record;
        t.Leader = kLeader;
        // Clear runs before the condition is filled, so only these fields are set; Source and
        // Leader survive it.
        t.Clear();
        TCustomZone &c = t.ZoneLine.Condition;
        c.Zone = test.zone;
        // Only the first character is used; '#' and ' ' are different filters, as the
        // blank-indicator case shows.
        c.I1 = test.i1.at(0);
        c.I2 = test.i2.at(0);
        c.op = test.op;
        c.Value = test.value;
        // Starts at 99, so the checks show that line is written in every case, with -1 when no
        // line is named.
        int line = 99;
        EXPECT_EQ(t.ApplyChanges(line, test.sourceLine), test.holds);
        EXPECT_EQ(line, test.line);
    }

    // The scan ends at the first line whose tag sorts after the condition's.
    TTransform t;
    // Out of tag order: the 650 comes first, so the scan for a 500 stops there and never reaches
    // the note.
    t.Source = {u"650  7 $a A"_s, u"500    $a Note"_s};
    t.ZoneLine.Condition.Zone = u"500"_s;
    t.ZoneLine.Condition.op = u"%"_s;
    t.ZoneLine.Condition.Value = u"note"_s;
    int line = 0;
    EXPECT_FALSE(t.ApplyChanges(line, -1));
}

// Clear keeps what runs on from row to row; an empty indicator column keeps
// Clear's blank.
TEST(TTransform, ClearAndLoad)
{
    // Empty indicator columns sit next to '#' ones, so the loaded values show which become blank
    // and which keep '#'; '% ' keeps its trailing space.
    TClientDataSet script = scriptOf({{.Action = u"NS"_s,
                                       .ActionZone = u"490"_s,
                                       .ActionI1 = u""_s,
                                       .ActionI2 = u"4"_s,
                                       .ActionCode = u"v"_s,
                                       .ActionValue = u"vol. "_s,
                                       .NewZone = u"830"_s,
                                       .NewI1 = u""_s,
                                       .NewCode = u"x"_s,
                                       .NewValue = u"n "_s,
                                       .ConditionZone = u"490"_s,
                                       .ConditionI2 = u""_s,
                                       .ConditionOperator = u"% "_s,
                                       .ConditionValue = u"A"_s}});
    TTransform t;
    // Engine state set before Clear and Load, so the checks show that both leave it alone.
    t.Canceled = true;
    t.NumericSequence = 5;
    t.PKey = 3;
    t.Source = {u"490 0  $a A"_s};
    t.Leader = kLeader;
    t.Clear();
    t.Load(script);
    EXPECT_EQ(t.Action, u"NS"_s);
    const TZone &z = t.ZoneLine;
    EXPECT_EQ(z.Source.Zone, u"490"_s);
    // ActionI1 was empty in the script, so Clear's blank stays; a '#' column such as NewI2 or
    // ConditionI1 is loaded as '#'.
    EXPECT_EQ(z.Source.I1, u' ');
    EXPECT_EQ(z.Source.I2, u'4');
    EXPECT_EQ(z.Source.Code, u"v"_s);
    EXPECT_EQ(z.Source.Value, u"vol. "_s);
    EXPECT_EQ(z.NewSource.Zone, u"830"_s);
    EXPECT_EQ(z.NewSource.I1, u' ');
    EXPECT_EQ(z.NewSource.I2, u'#');
    EXPECT_EQ(z.NewSource.Value, u"n "_s);
    EXPECT_EQ(z.Condition.I1, u'#');
    EXPECT_EQ(z.Condition.I2, u' ');
    EXPECT_EQ(z.Condition.op, u"% "_s);
    EXPECT_TRUE(t.Canceled);
    EXPECT_EQ(t.NumericSequence, 5);
    EXPECT_EQ(t.PKey, 3);

    // A second Clear empties the three zone sides and blanks their indicators, but keeps Action,
    // Source and Leader.
    t.Clear();
    for (const TCustomZone *side : {&z.Source, &z.Condition, &z.NewSource}) {
        EXPECT_TRUE(side->Zone.isEmpty() && side->Code.isEmpty() && side->Value.isEmpty() &&
                    side->op.isEmpty());
        EXPECT_EQ(side->I1, u' ');
        EXPECT_EQ(side->I2, u' ');
    }
    EXPECT_EQ(t.Action, u"NS"_s);
    EXPECT_EQ(t.Source, QStringList{u"490 0  $a A"_s});
    EXPECT_EQ(t.Leader, kLeader);
}

// One engine for a whole result list numbers on; a new engine starts again.
TEST(TTransform, PrimaryKeyRunsOnAcrossRecords)
{
    // All three engines share this component, yet their numbers differ, so the count is kept by
    // each TTransform.
    TZ3950 z;
    TClientDataSet script = scriptOf({{.Action = u"PK"_s, .ActionValue = u"AB050"_s}});
    // One record through the PK row; after sorting, the generated 001 is the first line.
    const auto runOn = [&](TTransform &t, const QString &title) {
        t.Source = {title};
        t.Clear();
        t.Load(script);
        t.Transform(z, z.SiteName, z.HostName);
        SortLines(t.Source, false);
        return t.Source.first();
    };
    TTransform one;
    EXPECT_EQ(runOn(one, u"245 10 $a A"_s), u"001 AB050"_s);
    // The same engine numbers on: AB050, then AB051.
    EXPECT_EQ(runOn(one, u"245 10 $a B"_s), u"001 AB051"_s);
    TTransform other;
    EXPECT_EQ(runOn(other, u"245 10 $a C"_s), u"001 AB050"_s);

    // A value without a digit 1 to 9 has no number to count from.
    TTransform none;
    // Load itself throws EConvertError here, before any record is touched.
    EXPECT_THROW(none.Load(scriptOf({{.Action = u"PK"_s, .ActionValue = u"AB000"_s}})),
                 EConvertError);
}

// Rows that each turn "x" into five hundred (the widest value a row holds):
// the engine itself stops the row
// that would grow the record past what one ISO 2709 record adds to it,
// whoever drives it and whether or not the driver began the record.
TEST(TTransform, ARecordGrowsOnlyByOneRecordsLength)
{
    TZ3950 z;
    // Each row replaces every 'x' with 500 of them: 1 becomes 500, and the next row would give
    // 250,000.
    const Row grow{.Action = u"AL"_s,
                   .ActionZone = u"245"_s,
                   .ActionValue = u"x"_s,
                   .NewValue = QString(500, u'x')};
    TClientDataSet script = scriptOf({grow, grow, grow, grow});
    const QStringList start{u"245 10 $a x"_s};
    // Run once with the driver calling StartRecord and once without, to show the engine sets its
    // bound either way.
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started);
        TTransform engine;
        if (started)
            engine.StartRecord(start);
        QStringList lines = start;
        int rows = 0;
        try {
            // rows counts up only after a row finishes, so a throw from the second row leaves it
            // at 1.
            for (script.First(); !script.Eof(); script.Next(), ++rows) {
                engine.RunRow(script, lines, z);
                // RunRow takes the lines as input, so each row's result is fed back to the next.
                lines = engine.Source;
            }
        } catch (const ETransformLimit &) {
        }
        EXPECT_EQ(rows, 1);
        EXPECT_EQ(lines.value(0).count(u'x'), 500);
        // The bound is the starting text's size plus 99999, fixed when the record starts and not
        // moved as the text grows.
        EXPECT_EQ(engine.TextLimit(), TTransform::TextSize(start) + 99999);
    }

    // The bound is the record's own: a new record takes its size.
    TTransform engine;
    engine.StartRecord(start);
    const QStringList big{u"245 10 $a "_s + QString(200000, u'y') + u'x'};
    // StartRecord on another record replaces the bound with the big record's size plus 99999, so
    // one more growing row fits.
    engine.StartRecord(big);
    script.First();
    EXPECT_NO_THROW(engine.RunRow(script, big, z));
    // The single 'x' becomes 500, so the line grows by exactly 499.
    EXPECT_EQ(engine.Source.value(0).size(), big.value(0).size() + 499);
}

// Numbers that cannot be read reach the driver.
TEST(TTransform, UnreadableNumbersRaise)
{
    // These four rows throw EConvertError out of the engine on an unreadable number, unlike the
    // DN, M 008 and leader-condition cases above, which show a message and go on.
    const QList<std::pair<const char *, Row>> rows = {
        {"RU", {.Action = u"RU"_s, .ActionValue = u"zz"_s, .NewValue = u"x"_s}},
        {"MP", {.Action = u"MP"_s, .ActionI1 = u"#"_s, .ActionI2 = u"2"_s, .NewZone = u"008"_s}},
        {"MV",
         {.Action = u"MV"_s,
          .ActionZone = u"260"_s,
          .ActionCode = u"c"_s,
          .NewZone = u"008"_s,
          .NewI1 = u"x"_s}},
        {"LD", {.Action = u"LD"_s, .ActionZone = u"LDR"_s, .ActionI1 = u"x"_s}},
    };
    for (const auto &[name, row] : rows) {
        SCOPED_TRACE(name);
        // runRows does not catch, so the exception reaches this check just as it would reach a
        // driver.
        EXPECT_THROW(runRows({row}, {k008, u"260    $a Paris $c 1985"_s}), EConvertError);
    }
}

// NFC as an independent implementation gives it, for text without a
// diaeresis before its vowel.
TEST(TTransform, ComposeIsNormalisationFormC)
{
    // Skipped, not failed, where python3 is absent.
    if (!haveProgram(u"python3"_s))
        GTEST_SKIP() << "python3 is not installed";
    const QStringList lines = {
        u"245 10 $a Cafe\u0301 de\u0301ja\u0300 vu"_s,
        u"246 1  $a A\u030Angstro\u0308m \u212B"_s,
        u"500    $a Vie\u0323\u0302t Nam, \u1100\u1161, e\u0301\u0327, q\u0307\u0323"_s,
        u"700 1  $a Mu\u0308ller, Ju\u0308rgen"_s,
    };
    // Python's unicodedata gives the reference NFC of the same lines, fed on stdin and read back
    // as UTF-8.
    const ProgramResult nfc =
        runProgram(u"python3"_s,
                   {u"-c"_s, u"import sys,unicodedata;"
                             u"sys.stdout.buffer.write(unicodedata.normalize('NFC',"
                             u"sys.stdin.buffer.read().decode('utf-8')).encode('utf-8'))"_s},
                   lines.join(u'\n').toUtf8());
    ASSERT_EQ(nfc.exitCode, 0) << nfc.err.toStdString();
    const QStringList expected = QString::fromUtf8(nfc.out).split(u'\n');
    // Guards the test: were the input already NFC, an engine that changed nothing would pass.
    ASSERT_NE(expected, lines);
    const Outcome out = runRows({{.Action = u"WC"_s}}, lines);
    EXPECT_EQ(out.lines, expected);
}

// Each index file is read once and kept under its own name; names are base
// names in the configuration folder.
TEST(TTransform, AddCodeIndexFiles)
{
    // An AC row for the 650 $a that looks its code up in the named index file.
    const auto ac = [](const QString &file) {
        return Row{
            .Action = u"AC"_s, .ActionZone = u"650"_s, .ActionCode = u"a"_s, .ActionValue = file};
    };
    // A heading both index files list, so each AC row adds its own $3.
    const QStringList geo = {u"650  7 $a Géographie"_s};
    // The second file is ANSI: its codes are not the first file's.
    EXPECT_EQ(runRows({ac(u"ac_codes.txt"_s), ac(u"ac_other.txt"_s)}, geo).lines,
              QStringList{u"650  7 $a Géographie $3 G1 $3 G9"_s});
    // Only the base name counts: a Windows path still finds ac_codes.txt in the configuration
    // folder.
    EXPECT_EQ(runRows({ac(u"C:\\Halvik\\ac_codes.txt"_s)}, geo).lines,
              QStringList{u"650  7 $a Géographie $3 G1"_s});
    // By base name, none of these is a file of the configuration folder, so each gives 'Wrong
    // file' and leaves the record as it was.
    for (const QString &name : {u"missing.txt"_s, u"../search/missing.txt"_s, u"/etc/hostname"_s}) {
        SCOPED_TRACE(name.toStdString());
        const Outcome out = runRows({ac(name)}, geo);
        EXPECT_EQ(out.lines, geo);
        EXPECT_EQ(out.messages, QStringList{u"Wrong file"_s});
    }
    // A record without the tag gets nothing.
    EXPECT_EQ(runRows({ac(u"ac_codes.txt"_s)}, {u"245 10 $a T"_s}).lines,
              QStringList{u"245 10 $a T"_s});
}

namespace {

// A configuration folder with the fixture scripts, and a script beside it,
// outside the folder.
class TransformScriptTest : public ::testing::Test
{
protected:
    // Builds a working cfg folder from the fixtures; existing copies are removed first because
    // QFile::copy does not overwrite.
    void SetUp() override
    {
        QDir().mkpath(u"cfg"_s);
        const QDir fixtures(dataPath(u"search"_s));
        for (const QString &name : fixtures.entryList(QDir::Files)) {
            QFile::remove(u"cfg/"_s + name);
            ASSERT_TRUE(QFile::copy(fixtures.filePath(name), u"cfg/"_s + name));
        }
        // A copy of T_second.xml placed in the working directory, outside cfg.
        QFile::remove(u"T_outside.xml"_s);
        ASSERT_TRUE(QFile::copy(fixtures.filePath(u"T_second.xml"_s), u"T_outside.xml"_s));
        // The scripts that the profiles name are looked up in this folder.
        z.CfgFilePath = QDir(u"cfg"_s).absolutePath();
        // The profile table whose rows name the scripts to run, found by HostName.
        z.Notice->CfgTable()->LoadFromFile(dataPath(u"search/transform_profiles.xml"_s));
    }

    QString run(const QString &host, const QString &text)
    {
        // The host's profile row must be current before the run.
        EXPECT_TRUE(z.Notice->CfgTable()->Locate(u"HostName"_s, host));
        // The record object gets the same lines; a refusal empties it, which the tests read
        // afterwards.
        z.Notice->TextMARC() = rtl::SplitListText(text);
        QString raw = text;
        QString leader = kLeader;
        z.TransformScript(raw, leader, z);
        // The script driver skips LD rows, so the leader never changes here.
        EXPECT_EQ(leader, kLeader);
        return raw;
    }

    TZ3950 z;
    // The 245's subfields are in c, b, a order, so a sorting row visibly reorders them.
    const QString record = u"001 R1\r\n245 10 $c X $b Y $a Titre"_s;
};

} // namespace

TEST_F(TransformScriptTest, RunsTheProfilesScriptsInTurn)
{
    // Rows run in the order the file stores them ("A" then "DS" on the 500),
    // "LD" rows are skipped, ": :" becomes ":", the second script (of the
    // older form) works on the first one's result.
    EXPECT_EQ(run(u"SCRIPTED"_s, record),
              u"001 R1\r\n245 10 $a Title $c X $b Y\r\n500    $a Note : fin\r\n"_s);
    // A path of another machine names a file of the configuration folder.
    EXPECT_EQ(run(u"WINPATH"_s, record), u"001 R1\r\n245 10 $a Titre $c X $b Y\r\n"_s);
}

TEST_F(TransformScriptTest, TextUnchangedWithoutARunnableScript)
{
    // None of these profiles gives the driver a script it can run; the text comes back unchanged
    // and the record object keeps its lines.
    for (const QString &host :
         {u"PLAIN"_s, u"MISSING"_s, u"NOTAPACKET"_s, u"NOTASCRIPT"_s, u"OUTSIDE"_s}) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_EQ(run(host, record), record);
        EXPECT_FALSE(z.Notice->TextMARC().isEmpty());
    }
}

TEST_F(TransformScriptTest, ARefusedRecordEmptiesTheRecordObject)
{
    // The rows before the refusal keep their effect; later rows and scripts
    // do not run.
    EXPECT_EQ(run(u"REFUSE"_s, record),
              u"001 R1\r\n245 10 $c X $b Y $a Titre\r\n590    $a added\r\n"_s);
    EXPECT_TRUE(z.Notice->TextMARC().isEmpty());
}

TEST_F(TransformScriptTest, AnErrorEndsOnlyItsScript)
{
    // The rows before the broken one keep their effect, adding '590 before' and sorting the 245,
    // and the record is not refused.
    EXPECT_EQ(run(u"BROKEN"_s, record),
              u"001 R1\r\n245 10 $a Titre $c X $b Y\r\n590    $a before\r\n"_s);
    EXPECT_FALSE(z.Notice->TextMARC().isEmpty());
}

// Rows that multiply a text stop their script at the row that would pass the
// limit: the record keeps its text from before that script, the log names
// the script and the row, and the next script runs.
TEST_F(TransformScriptTest, AScriptThatGrowsTheRecordPastTheLimitStops)
{
    // Each growing row multiplies the x in the 245 by 255: two rows give 255 × 255 = 65,025, under
    // the limit; with four, row 3 would reach 16,581,375 and is stopped, leaving the single x from
    // before the script.
    const struct
    {
        int rows;
        QString log;  // what the last log line holds; empty: nothing logged
        qsizetype xs; // the "x" of the 245 in the result
    } cases[] = {
        {2, QString(), 255 * 255},
        {4, u"Script T_grow.xml, row 3 (AL): the record would grow to "_s, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rows);
        // The script file is rewritten for each case with that many growing rows.
        writeFile(u"cfg/T_grow.xml"_s, hostile::growingScript(c.rows));
        TClientDataSet &profiles = *z.Notice->CfgTable();
        // The GROWS profile is appended only on the first case; the second finds it and reuses the
        // same two scripts.
        if (!profiles.Locate(u"HostName"_s, u"GROWS"_s)) {
            profiles.Append();
            profiles.FieldByName(u"HostName"_s).SetAsString(u"GROWS"_s);
            profiles.FieldByName(u"FieldsToAdd"_s)
                .SetAsString(u"#SCRIPTFILE=T_grow.xml\r\n#SCRIPTFILE=T_second.xml\r\n"_s);
            profiles.Post();
        }
        // Cleared so each case sees only its own log lines.
        z.LogMsg.clear();
        const QString result = run(u"GROWS"_s, u"001 R1\r\n245 10 $c x $b Y $a Titre"_s);
        // The second script sorted the 245's subfields.
        EXPECT_TRUE(result.startsWith(u"001 R1\r\n245 10 $a Titre $c x"_s))
            << result.left(60).toStdString();
        // No other 'x' is in the result text, so this count is the 245's.
        EXPECT_EQ(result.count(u'x'), c.xs);
        if (c.log.isEmpty()) {
            EXPECT_TRUE(z.LogMsg.isEmpty()) << z.LogMsg.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(z.LogMsg.size(), 1);
            EXPECT_TRUE(z.LogMsg.at(0).contains(c.log)) << z.LogMsg.at(0).toStdString();
            EXPECT_TRUE(z.LogMsg.at(0).endsWith(
                u"; the script was stopped and the record keeps its text from before it."_s));
        }
    }
}
