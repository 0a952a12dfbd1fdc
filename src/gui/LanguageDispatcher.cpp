/*
 * Holds the one translation table, sorted by window and id, and the windows that follow the active
 * language. Parse turns file bytes into that sorted table with one row per window and id; Find and
 * rowsOf search it by binary search, which relies on that order. Apply maps a window's rows onto
 * its controls by object name, and SetActiveLanguage, LoadFromFile and Register call it for the
 * windows in m_windows. TranslateMessage matches English messages against the rows of the window
 * "Messages".
 */
#include "gui/LanguageDispatcher.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTableWidget>
#include <QTranslator>
#include <QWidget>

#include <algorithm>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

QString unescaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash at the very end has nothing after it and is kept as it is.
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        // A backslash before any character other than t, n or a backslash keeps both characters.
        const QChar next = text.at(++i);
        if (next == u't')
            out += u'\t';
        else if (next == u'n')
            out += u'\n';
        else if (next == u'\\')
            out += u'\\';
        else
            out += c, out += next;
    }
    return out;
}

// The tab widget whose page this widget is, if any.
QTabWidget *tabOfPage(QWidget *page, int &index)
{
    // A tab page sits in the tab widget's internal QStackedWidget, so its tab widget is the
    // stack's parent.
    auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget());
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    index = tabs ? tabs->indexOf(page) : -1;
    return index >= 0 ? tabs : nullptr;
}

void setControlText(QObject *control, const QString &text)
{
    // QAction and QMenu are tested before the generic widget case; a plain widget gets the text
    // only when it is a tab page, otherwise the text is dropped.
    if (auto *action = qobject_cast<QAction *>(control)) {
        action->setText(text);
    } else if (auto *menu = qobject_cast<QMenu *>(control)) {
        menu->setTitle(text);
    } else if (auto *group = qobject_cast<QGroupBox *>(control)) {
        group->setTitle(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        button->setText(text);
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        label->setText(text);
    } else if (auto *widget = qobject_cast<QWidget *>(control)) {
        int index = -1;
        if (QTabWidget *tabs = tabOfPage(widget, index))
            tabs->setTabText(index, text);
    }
}

// A combo box's items, one a line. The chosen item stays chosen; a text
// typed into an editable combo that is none of its items stays as typed.
void setComboItems(QComboBox *combo, const QString &text)
{
    const int index = combo->currentIndex();
    const QString typed = combo->currentText();
    const bool wasItem = index >= 0 && combo->itemText(index) == typed;
    // Signals are blocked while the combo is rebuilt, so clearing and refilling report no change
    // of selection.
    const QSignalBlocker quiet(combo);
    combo->clear();
    combo->addItems(text.split(u'\n'));
    // The old index is kept when it still exists; index 4 with three new items leaves nothing
    // chosen.
    combo->setCurrentIndex(index < combo->count() ? index : -1);
    if (combo->isEditable() && !wasItem)
        combo->setEditText(typed);
}

void setControlHint(QObject *control, const QString &text)
{
    if (auto *action = qobject_cast<QAction *>(control))
        action->setToolTip(text);
    else if (auto *widget = qobject_cast<QWidget *>(control))
        widget->setToolTip(text);
}

} // namespace

TLanguageDispatcher &TLanguageDispatcher::Instance()
{
    static TLanguageDispatcher dispatcher;
    return dispatcher;
}

TLanguageDispatcher::TLanguageDispatcher()
{
    UnloadFile();
}

TLanguageDispatcher::~TLanguageDispatcher() = default;

void TLanguageDispatcher::UnloadFile()
{
    QFile builtIn(u":/halvik.sib"_s);
    Table table;
    // When the resource cannot be read or parsed, the table is emptied: Apply then changes nothing
    // and Text gives empty strings.
    if (builtIn.open(QIODevice::ReadOnly) && Parse(builtIn.readAll(), table))
        m_table = std::move(table);
    else
        m_table.clear();
    m_fileLoaded = false;
}

namespace {

bool before(const TLanguageDispatcher::Row &a, const TLanguageDispatcher::Row &b)
{
    // The table's sort order: window first, then id, both compared case-sensitively.
    const int byWindow = a.window.compare(b.window);
    return byWindow < 0 || (byWindow == 0 && a.id < b.id);
}

// The rows of one window, in the order of their ids.
std::pair<TLanguageDispatcher::Table::const_iterator, TLanguageDispatcher::Table::const_iterator>
rowsOf(const TLanguageDispatcher::Table &table, const QString &windowName)
{
    // The comparator is called with the QString on either side, so it checks which argument is the
    // window name; the search needs the table sorted by window, as Parse leaves it.
    return std::equal_range(table.cbegin(), table.cend(), windowName,
                            [](const auto &a, const auto &b) {
                                if constexpr (std::is_same_v<std::decay_t<decltype(a)>, QString>)
                                    return a < b.window;
                                else
                                    return a.window < b;
                            });
}

// Each object name under the window, as findChild would find it first:
// all the children of a level before those of the next.
void collectNames(QObject *parent, QHash<QString, QObject *> &names)
{
    // A name already in the hash is kept, so the first object met with that name wins over later
    // ones.
    const QObjectList &children = parent->children();
    for (QObject *child : children)
        if (!child->objectName().isEmpty() && !names.contains(child->objectName()))
            names.insert(child->objectName(), child);
    for (QObject *child : children)
        collectNames(child, names);
}

} // namespace

bool TLanguageDispatcher::Parse(const QByteArray &bytes, Table &table, QString *why)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    // Stateless decoding of the whole buffer; any invalid byte sequence sets hasError.
    if (decoder.hasError()) {
        if (why)
            *why = u"the translation file is not UTF-8 text"_s;
        return false;
    }
    Table rows;
    QString window;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // Lines ending in CR LF lose the CR.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QList<QStringView> fields = line.split(u'\t');
        // Lines without exactly five fields, or with an empty window or id, are dropped without a
        // reason.
        if (fields.size() != 5 || fields.at(0).isEmpty() || fields.at(1).isEmpty())
            continue;
        // Successive rows of one window reuse the same QString instead of a new copy each.
        if (fields.at(0) != window)
            window = fields.at(0).toString();
        rows.append(
            Row{window,
                fields.at(1).toString(),
                {unescaped(fields.at(2)), unescaped(fields.at(3)), unescaped(fields.at(4))}});
    }
    if (rows.isEmpty()) {
        if (why)
            *why = u"the translation file holds no row"_s;
        return false;
    }
    // A window and id given twice: the later row counts.
    std::stable_sort(rows.begin(), rows.end(), before);
    // The stable sort keeps file order among equal pairs, so when equal keys meet here the later
    // row overwrites the kept one. Example: rows (W, a, x) then (W, a, y): at i 1, before fails,
    // so row 0 becomes the y row and kept stays 1.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (kept > 0 && !before(rows.at(kept - 1), rows.at(i)))
            rows[kept - 1] = std::move(rows[i]);
        else if (kept++ != i)
            rows[kept - 1] = std::move(rows[i]);
    }
    rows.resize(kept);
    table = std::move(rows);
    return true;
}

const TLanguageDispatcher::Row *
TLanguageDispatcher::Find(const Table &table, const QString &windowName, const QString &id)
{
    const auto [first, last] = rowsOf(table, windowName);
    // Within the window's range the rows are ordered by id, so a lower_bound on id finds the only
    // candidate.
    const auto row =
        std::lower_bound(first, last, id, [](const Row &r, const QString &i) { return r.id < i; });
    return row != last && row->id == id ? &*row : nullptr;
}

bool TLanguageDispatcher::LoadFromFile(const QString &fileName, QString *why)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    // Read up to the limit and one byte more: a pipe tells no size.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    // More than MaxFileBytes read means the file is larger; shifting by 20 reports the limit in
    // whole megabytes, 4 here.
    if (bytes.size() > MaxFileBytes) {
        if (why)
            *why = u"the translation file is larger than %1 MB"_s.arg(MaxFileBytes >> 20);
        return false;
    }
    Table table;
    // Parse writes table only on success, so on failure m_table and m_fileLoaded stay as they
    // were.
    if (!Parse(bytes, table, why))
        return false;
    m_table = std::move(table);
    m_fileLoaded = true;
    // Destroyed windows are skipped by the null check; a window with no rows in the new table
    // keeps its current texts, since Apply then returns at once.
    for (const auto &[window, name] : std::as_const(m_windows))
        if (window)
            Apply(window, name);
    return true;
}

void TLanguageDispatcher::SetActiveLanguage(int language)
{
    // Texts are indexed by language minus one, so only 1 to 3 are accepted.
    if (language < French || language > German)
        return;
    m_language = language;
    // Qt's translator is replaced before the windows are renamed, and languageChanged is emitted
    // last, after every live window has the new texts.
    LoadQtTranslations();
    m_windows.removeIf([](const auto &entry) { return entry.first.isNull(); });
    for (const auto &[window, name] : std::as_const(m_windows))
        Apply(window, name);
    Q_EMIT languageChanged(language);
}

void TLanguageDispatcher::LoadQtTranslations()
{
    // Qt's own windows (file dialogs, the buttons of message boxes) speak
    // the same language; English is Qt's own.
    if (m_qtTranslator) {
        // The old translator is uninstalled before it is freed.
        QCoreApplication::removeTranslator(m_qtTranslator.get());
        m_qtTranslator.reset();
    }
    if (m_language == English || !QCoreApplication::instance())
        return;
    auto translator = std::make_unique<QTranslator>();
    // When the Qt catalogue cannot be loaded or installed, the unique_ptr frees it and Qt's own
    // texts stay English.
    if (translator->load(m_language == French ? u"qtbase_fr"_s : u"qtbase_de"_s,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator.get()))
        m_qtTranslator = std::move(translator);
}

void TLanguageDispatcher::Register(QWidget *window, const QString &windowName)
{
    // Entries of destroyed windows are pruned here, so m_windows does not grow with every closed
    // window.
    m_windows.removeIf([](const auto &entry) { return entry.first.isNull(); });
    m_windows.append({window, windowName});
    Apply(window, windowName);
}

void TLanguageDispatcher::Apply(QWidget *window, const QString &windowName) const
{
    const auto [first, last] = rowsOf(m_table, windowName);
    if (first == last)
        return;
    // The window's controls by name, found once for all its rows.
    QHash<QString, QObject *> controls;
    collectNames(window, controls);
    for (auto row = first; row != last; ++row) {
        const QString &id = row->id;
        // The active language picks the column: French 0, English 1, German 2.
        const QString &text = row->texts.at(m_language - 1);
        if (id == u"Caption"_s) {
            window->setWindowTitle(text);
            continue;
        }
        // IDS_ rows are for Text() only and name no control.
        if (id.startsWith(u"IDS_"_s))
            continue;
        if (id.endsWith(u".Items"_s)) {
            // Chopping the six characters of ".Items" leaves the object name; "cbKind.Items" gives
            // "cbKind".
            const QString name = id.chopped(6);
            auto *combo = qobject_cast<QComboBox *>(controls.value(name));
            if (!combo && controls.contains(name)) // another control of that name came first
                combo = window->findChild<QComboBox *>(name);
            if (combo)
                setComboItems(combo, text);
            continue;
        }
        if (id.endsWith(u".Columns"_s)) {
            // ".Columns" is eight characters; each line of the text is one column caption.
            if (auto *grid = qobject_cast<QTableWidget *>(controls.value(id.chopped(8))))
                grid->setHorizontalHeaderLabels(text.split(u'\n'));
            continue;
        }
        const bool hint = id.endsWith(u".Hint"_s);
        // ".Hint" is five characters; without that suffix the id itself is the object name.
        QObject *control = controls.value(hint ? id.chopped(5) : id);
        if (!control)
            continue;
        if (hint)
            setControlHint(control, text);
        else
            setControlText(control, text);
    }
}

QString TLanguageDispatcher::Text(const QString &windowName, const QString &id) const
{
    const Row *row = Find(m_table, windowName, id);
    // A missing row gives a null QString.
    return row ? row->texts.at(m_language - 1) : QString();
}

QString TLanguageDispatcher::TranslateMessage(const QString &message) const
{
    // The table's English column is the message form itself, so English needs no lookup.
    if (m_language == English)
        return message;
    const auto [first, last] = rowsOf(m_table, u"Messages"_s);
    const Row *best = nullptr;
    QString argument;
    for (auto row = first; row != last; ++row) {
        const QString &english = row->texts.at(English - 1);
        // Rows whose English form is no longer than the best so far are skipped, so the longest
        // match wins and, at equal length, the first in id order.
        if (best && english.size() <= best->texts.at(English - 1).size())
            continue;
        const qsizetype hole = english.indexOf(u"%1"_s);
        // A form without "%1" must equal the whole message.
        if (hole < 0) {
            if (english == message)
                best = &*row, argument.clear();
            continue;
        }
        const QStringView before = QStringView(english).left(hole);
        const QStringView after = QStringView(english).mid(hole + 2);
        // The length check keeps prefix and suffix from overlapping. Example: form "Cannot open
        // %1." and message "Cannot open a.txt." give the prefix "Cannot open ", the suffix "." and
        // the argument "a.txt".
        if (message.size() >= before.size() + after.size() && message.startsWith(before) &&
            message.endsWith(after)) {
            best = &*row;
            argument = message.mid(before.size(), message.size() - before.size() - after.size());
        }
    }
    if (!best)
        return message;
    const QString &local = best->texts.at(m_language - 1);
    // The argument is put in as it is: a "%" in it is not read again.
    const qsizetype hole = local.indexOf(u"%1"_s);
    // Only the first "%1" of the local form is replaced; a local form without one is returned as
    // it stands.
    return hole < 0 ? local : local.left(hole) + argument + local.mid(hole + 2);
}
