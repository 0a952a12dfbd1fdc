// The result list: its one order, equal keys, duplicates, and positions in a
// list that spans many blocks.

#include "search/uZ3950compo_recordlist.h"

#include "support/PrintQt.h"

#include <QCollator>
#include <QLocale>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<TRecord> entry(const QString &sort, int index = 0)
{
    auto rec = std::make_unique<TRecord>();
    rec->setSort(sort);
    rec->Index = index;
    return rec;
}

// Each line with the index of its entry, in the list's order.
QStringList content(const TRecordList &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out.append(list.Strings(i) + u'#' + QString::number(list.Objects(i)->Index));
    return out;
}

// Moves site into target with AddAll, and its lines one by one into
// expected, which holds what target holds: the two then hold the same
// entries in the same order, and go on alike.
void expectAddAllAsOneByOne(TRecordList &target, TRecordList &expected, TRecordList &site)
{
    for (int i = 0; i < site.Count(); ++i)
        expected.AddObject(site.Strings(i), entry(site.Strings(i), site.Objects(i)->Index));
    target.AddAll(std::move(site));
    EXPECT_TRUE(site.IsEmpty());
    ASSERT_EQ(content(target), content(expected));
    for (const QString &line : {u"B"_s, u"0"_s, u"d"_s, u"Histoire de la ville"_s}) {
        EXPECT_EQ(target.AddObject(line, entry(line, -1)),
                  expected.AddObject(line, entry(line, -1)));
    }
    EXPECT_EQ(content(target), content(expected));
    target.Delete(0);
    expected.Delete(0);
    EXPECT_EQ(content(target), content(expected));
}

TRecordList sortedList()
{
    TRecordList list;
    list.SetSorted(true);
    return list;
}

// Qt's collator for the locale in force (English for the C locale),
// case-insensitive: the order the list's keys must give.
QCollator qtCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator qt(locale);
    qt.setCaseSensitivity(Qt::CaseInsensitive);
    qt.setNumericMode(false);
    qt.setIgnorePunctuation(false);
    return qt;
}

} // namespace

TEST(CompareResultKeys, FixesTheOrderOfBlanksPunctuationDigitsAndLetters)
{
    // Each key sorts before the next.
    const QStringList ordered = {
        u"ABC"_s,     // a prefix first
        u"ABC DEF"_s, // blank
        u"ABC_DEF"_s, // underscore
        u"ABC-DEF"_s, // hyphen
        u"ABC$DEF"_s, // the separator of author and title
        u"ABC0"_s,    // digits
        u"ABC9"_s,
        u"ABCA"_s, // letters
        u"abcb"_s, // case does not count
        u"ABCC"_s,
    };
    for (qsizetype i = 0; i + 1 < ordered.size(); ++i) {
        SCOPED_TRACE(ordered[i].toStdString() + " < " + ordered[i + 1].toStdString());
        EXPECT_LT(CompareResultKeys(ordered[i], ordered[i + 1]), 0);
        EXPECT_GT(CompareResultKeys(ordered[i + 1], ordered[i]), 0);
    }
    EXPECT_EQ(CompareResultKeys(u"Zürich"_s, u"ZÜRICH"_s), 0);
}

// The order is Qt's collator's, case-insensitive, for the locale in force
// (English for the C locale): the list's keys are made by ICU directly.
TEST(CompareResultKeys, OrdersAsQtsCollatorDoes)
{
    const QCollator qt = qtCollator();

    const QStringList pieces = {
        u"a"_s,  u"A"_s,  u"é"_s,   u"E"_s, u"ß"_s, u"ss"_s, u"æ"_s,  u"ø"_s,  u"ł"_s, u"Ä"_s,
        u"ae"_s, u" "_s,  u"-"_s,   u"_"_s, u"$"_s, u"'"_s,  u"."_s,  u"0"_s,  u"9"_s, u"10"_s,
        u"́"_s,   u""_s, u"‏"_s, u"Ж"_s, u"ж"_s, u"Ω"_s,  u"中"_s, u"文"_s, u"ש"_s, u"𝄞"_s,
    };
    QRandomGenerator random(28);
    QStringList corpus = {QString(), u" "_s, u""_s};
    for (int i = 0; i < 600; ++i) {
        QString text;
        const int length = 1 + random.bounded(6);
        for (int c = 0; c < length; ++c)
            text += pieces[random.bounded(int(pieces.size()))];
        corpus.append(text);
    }
    const auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    for (qsizetype i = 0; i + 1 < corpus.size(); ++i) {
        const QString &a = corpus[i];
        const QString &b = corpus[i + 1];
        ASSERT_EQ(sign(CompareResultKeys(a, b)), sign(qt.compare(a, b)))
            << a.toStdString() << " / " << b.toStdString();
    }
    // The list orders by its keys as Qt's keys order.
    TRecordList list = sortedList();
    for (const QString &text : corpus)
        list.AddObject(text, entry(text));
    for (int i = 1; i < list.Count(); ++i)
        ASSERT_LE(qt.sortKey(list.Strings(i - 1)).compare(qt.sortKey(list.Strings(i))), 0)
            << list.Strings(i - 1).toStdString() << " / " << list.Strings(i).toStdString();
}

TEST(TRecordList, SortedListPutsALaterEqualKeyFirst)
{
    TRecordList list = sortedList();
    EXPECT_EQ(list.AddObject(u"B"_s, entry(u"B"_s, 1)), 0);
    EXPECT_EQ(list.AddObject(u"A"_s, entry(u"A"_s, 2)), 0);
    EXPECT_EQ(list.AddObject(u"b"_s, entry(u"b"_s, 3)), 1);
    EXPECT_EQ(list.AddObject(u"C"_s, entry(u"C"_s, 4)), 3);
    EXPECT_EQ(list.Lines(), (QStringList{u"A"_s, u"b"_s, u"B"_s, u"C"_s}));
    EXPECT_EQ(list.Objects(1)->Index, 3);
    int index = -1;
    EXPECT_TRUE(list.Find(u"B"_s, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.Find(u"BB"_s, index));
    EXPECT_EQ(index, 3);
}

TEST(TRecordList, IgnoringDuplicatesDropsAnEqualKey)
{
    for (const bool sorted : {true, false}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        TRecordList list;
        list.SetSorted(sorted);
        list.SetDuplicates(TRecordList::TDuplicates::dupIgnore);
        EXPECT_GE(list.AddObject(u"Key"_s, entry(u"Key"_s, 1)), 0);
        EXPECT_EQ(list.AddObject(u"KEY"_s, entry(u"KEY"_s, 2)), -1);
        EXPECT_GE(list.AddObject(u"Other"_s, entry(u"Other"_s, 3)), 0);
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(list.Objects(0)->Index, 1);
    }
}

TEST(TRecordList, UnsortedListKeepsItsOrderUntilSorted)
{
    TRecordList list;
    for (const QString &key : {u"C"_s, u"a"_s, u"B"_s, u"A"_s})
        list.AddObject(key, entry(key));
    EXPECT_EQ(list.Lines(), (QStringList{u"C"_s, u"a"_s, u"B"_s, u"A"_s}));
    list.SetSorted(true);
    // Equal keys keep their order among themselves.
    EXPECT_EQ(list.Lines(), (QStringList{u"a"_s, u"A"_s, u"B"_s, u"C"_s}));
    std::shared_ptr<TRecord> taken = list.Take(0);
    EXPECT_EQ(taken->Sort(), u"a"_s);
    EXPECT_EQ(list.Count(), 3);
}

// An entry is found by its serial wherever the list moved it, and not at all
// once it left the list, though another entry took its place; an entry held
// by two lists lives while one holds it.
TEST(TRecordList, AnEntryIsFoundByItsSerialOnlyWhileTheListHoldsIt)
{
    TRecordList list = sortedList();
    list.AddObject(u"M"_s, entry(u"M"_s));
    list.AddObject(u"N"_s, entry(u"N"_s));
    const quint64 m = list.Objects(0)->Serial();
    const quint64 n = list.Objects(1)->Serial();
    EXPECT_NE(m, n);
    EXPECT_EQ(list.IndexOf(m, 0), 0);
    EXPECT_EQ(list.IndexOf(n), 1);
    // Lines added before it: the place it had is another entry's now.
    for (int i = 0; i < 600; ++i)
        list.AddObject(u"A"_s + QString::number(i), entry(u"A"_s));
    EXPECT_EQ(list.IndexOf(m, 0), 600);
    EXPECT_EQ(list.Objects(600)->Sort(), u"M"_s);

    // A copy is another entry.
    TRecord copy;
    copy.Assign(*list.Objects(600));
    EXPECT_NE(copy.Serial(), m);
    EXPECT_EQ(list.IndexOf(copy.Serial()), -1);

    TRecordList basket = sortedList();
    basket.AddObject(u"M"_s, list.Shared(600));
    list.Delete(600);
    EXPECT_EQ(list.IndexOf(m, 600), -1);
    EXPECT_EQ(list.Objects(600)->Sort(), u"N"_s);
    ASSERT_EQ(basket.Count(), 1);
    EXPECT_EQ(basket.Objects(0)->Serial(), m);
    list.Clear();
    EXPECT_EQ(list.IndexOf(n), -1);
    EXPECT_EQ(list.IndexOf(0), -1);
}

TEST(TRecordList, AddAllMovesEveryLineAsAddObjectWouldAndEmptiesTheOther)
{
    for (const bool sorted : {true, false}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        TRecordList target;
        target.SetSorted(sorted);
        target.SetDuplicates(TRecordList::TDuplicates::dupIgnore);
        target.AddObject(u"b"_s, entry(u"b"_s, 1));
        TRecordList site;
        for (int i = 0; i < 3; ++i)
            site.AddObject(QStringList{u"c"_s, u"B"_s, u"a"_s}[i], entry(u"site"_s, 10 + i));
        TRecordList expected;
        expected.SetSorted(sorted);
        expected.SetDuplicates(TRecordList::TDuplicates::dupIgnore);
        expected.AddObject(u"b"_s, entry(u"b"_s, 1));
        for (const QString &line : {u"c"_s, u"B"_s, u"a"_s})
            expected.AddObject(line, entry(line));

        target.AddAll(std::move(site));
        EXPECT_TRUE(site.IsEmpty());
        EXPECT_EQ(target.Lines(), expected.Lines());
        // "B" equals "b", already there: its entry was dropped.
        ASSERT_EQ(target.Count(), 3);
        int index = -1;
        ASSERT_TRUE(target.Find(u"c"_s, index));
        EXPECT_EQ(target.Objects(index)->Index, 10);
    }
    // The keys a worker thread gave keep ordering in the shared list.
    TRecordList target = sortedList();
    target.AddObject(u"M"_s, entry(u"M"_s));
    TRecordList fromThread;
    std::thread([&] {
        for (const QString &line : {u"z"_s, u"A"_s, u"n"_s})
            fromThread.AddObject(line, entry(line));
    }).join();
    target.AddAll(std::move(fromThread));
    EXPECT_EQ(target.Lines(), (QStringList{u"A"_s, u"M"_s, u"n"_s, u"z"_s}));
}

// A site's list moved into an empty one (the hand-over of a search): the
// same lines and entries, in the same order, as adding them one by one,
// with runs of equal lines (differing in case) longer than a block and
// lying across blocks; the list then takes further lines as before.
TEST(TRecordList, AddAllIntoAnEmptyListGivesTheOrderOfOneByOne)
{
    const QStringList keys = {u"b"_s, u"B"_s, u"a"_s, u"c"_s, u"A"_s};
    struct Case
    {
        bool targetSorted;
        bool siteSorted;
    };
    for (const Case c :
         {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(u"target %1, site %2"_s.arg(c.targetSorted).arg(c.siteSorted).toStdString());
        TRecordList site;
        site.SetSorted(c.siteSorted);
        for (int i = 0; i < 700; ++i)
            site.AddObject(keys[i % keys.size()], entry(keys[i % keys.size()], i));
        // What one by one gives, in the site's order.
        TRecordList expected;
        expected.SetSorted(c.targetSorted);
        TRecordList target;
        target.SetSorted(c.targetSorted);
        expectAddAllAsOneByOne(target, expected, site);
        int found = -1;
        int wanted = -1;
        EXPECT_TRUE(target.Find(u"c"_s, found));
        expected.Find(u"c"_s, wanted);
        EXPECT_EQ(found, wanted);
    }
}

// Sites that end one after another into the sorted list that gathers them:
// lines equal to ones already there (differing in case, or longer than the
// key bytes kept), a site sorted as a worker's list is or in the order its
// records came, small or longer than a block.
TEST(TRecordList, AddAllIntoAFilledSortedListGivesTheOrderOfOneByOne)
{
    const QStringList keys = {u"b"_s,
                              u"B"_s,
                              u"a"_s,
                              u"Histoire de la ville de Gen\u00E8ve"_s,
                              u"HISTOIRE DE LA VILLE DE GENEVE"_s,
                              u"z"_s};
    struct Case
    {
        const char *name;
        bool siteSorted;
        int siteSize;
    };
    for (const Case c : {Case{"sorted site", true, 300}, Case{"unsorted site", false, 300},
                         Case{"one line", false, 1}, Case{"empty site", true, 0}}) {
        SCOPED_TRACE(c.name);
        TRecordList target = sortedList();
        TRecordList expected = sortedList();
        for (int i = 0; i < 200; ++i) {
            const QString &line = keys[(i * 5) % keys.size()];
            target.AddObject(line, entry(line, i));
            expected.AddObject(line, entry(line, i));
        }
        TRecordList site;
        site.SetSorted(c.siteSorted);
        for (int i = 0; i < c.siteSize; ++i) {
            const QString &line = keys[(i * 7 + 1) % keys.size()];
            site.AddObject(line, entry(line, 1000 + i));
        }
        expectAddAllAsOneByOne(target, expected, site);
    }
}

// The sites of a search ending one after another into the list that
// gathers them, as the window's hand-over does: sorted sites longer than a
// block, with lines equal to ones of other sites and runs of equal lines
// across blocks; after each site, and after the list is emptied and filled
// again, it holds what one by one gives.
TEST(TRecordList, AddAllOfSiteAfterSiteGivesTheOrderOfOneByOne)
{
    const QStringList keys = {u"b"_s,
                              u"B"_s,
                              u"a"_s,
                              u"Histoire de la ville de Gen\u00E8ve"_s,
                              u"HISTOIRE DE LA VILLE DE GENEVE"_s,
                              u"z"_s,
                              u"m"_s};
    QRandomGenerator random(2026);
    TRecordList target = sortedList();
    TRecordList expected = sortedList();
    for (int round = 0; round < 2; ++round) {
        for (int s = 0; s < 12; ++s) {
            SCOPED_TRACE("round " + std::to_string(round) + ", site " + std::to_string(s));
            TRecordList site = sortedList();
            // A long site of equal lines now and then.
            const int size = s % 4 == 3 ? 300 : 1 + random.bounded(200);
            for (int i = 0; i < size; ++i) {
                const QString &line =
                    s % 4 == 3 ? keys[i % 2] : keys[random.bounded(int(keys.size()))];
                site.AddObject(line, entry(line, s * 1000 + i));
            }
            expectAddAllAsOneByOne(target, expected, site);
        }
        target.Clear();
        expected.Clear();
    }
}

// Titles that share their first words, most of them longer than the key
// bytes the list keeps of a line, differ in case and accents only, or are
// equal: the list orders them as Qt's collator does, and finds each.
TEST(TRecordList, LongKeysWithACommonStartOrderAsQtsCollator)
{
    const QCollator qt = qtCollator();

    const QStringList starts = {u"Histoire de la "_s, u"HISTOIRE DE LA "_s,
                                u"Histoire de l\u00E0 "_s, u"Histoire "_s,
                                u"Geschichte der Stadt Z\u00FCrich "_s};
    const QStringList ends = {u"R\u00E9volution"_s,
                              u"revolution"_s,
                              u"Revolution 1789"_s,
                              u"Revolution-1789"_s,
                              u"\u00C9glise"_s,
                              u"eglise"_s,
                              QString()};
    QRandomGenerator random(2709);
    TRecordList list = sortedList();
    QStringList added;
    for (int i = 0; i < 400; ++i) {
        const QString key = starts[random.bounded(int(starts.size()))] +
                            ends[random.bounded(int(ends.size()))] +
                            QString(random.bounded(3), u'x');
        list.AddObject(key, entry(key, i));
        added << key;
    }
    ASSERT_EQ(list.Count(), int(added.size()));
    for (int i = 1; i < list.Count(); ++i)
        ASSERT_LE(qt.compare(list.Strings(i - 1), list.Strings(i)), 0)
            << list.Strings(i - 1).toStdString() << " / " << list.Strings(i).toStdString();
    for (const QString &key : added) {
        int index = -1;
        ASSERT_TRUE(list.Find(key, index)) << key.toStdString();
        EXPECT_EQ(qt.compare(list.Strings(index), key), 0) << key.toStdString();
        if (index > 0) {
            EXPECT_LT(qt.compare(list.Strings(index - 1), key), 0) << key.toStdString();
        }
    }
}

// The first line of a list, and the first after every line was deleted,
// starts a block of its own: each is found at the index AddObject gives.
TEST(TRecordList, AListEmptiedAndFilledAgainFindsEachLine)
{
    for (const bool sorted : {true, false}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        TRecordList list;
        list.SetSorted(sorted);
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 3; ++i) {
                const QString line = QString(QChar(u'c' - i));
                const int at = list.AddObject(line, entry(line, i));
                ASSERT_EQ(list.Objects(at)->Index, i);
                ASSERT_EQ(list.Strings(at), line);
            }
            while (!list.IsEmpty())
                list.Delete(list.Count() - 1);
        }
    }
}

// Many random keys across many blocks, with deletions: the list must hold
// what a stable sort of the same keys gives, with later equal keys first.
TEST(TRecordList, LargeListMatchesAStableSort)
{
    QRandomGenerator random(12);
    TRecordList list = sortedList();
    struct Added
    {
        QString key;
        int order;
    };
    std::vector<Added> added;
    for (int i = 0; i < 6000; ++i) {
        QString key;
        const int length = 1 + random.bounded(3);
        for (int c = 0; c < length; ++c)
            key.append(QChar(u'A' + random.bounded(6)));
        if (random.bounded(4) == 0)
            key = key.toLower();
        // The index given back is the new line's.
        const int at = list.AddObject(key, entry(key, i));
        ASSERT_EQ(list.Objects(at)->Index, i);
        added.push_back({key, i});
        if (i % 7 == 6) {
            const int victim = random.bounded(list.Count());
            const int order = list.Objects(victim)->Index;
            list.Delete(victim);
            std::erase_if(added, [&](const Added &a) { return a.order == order; });
        }
    }
    // Later additions first among equal keys.
    std::reverse(added.begin(), added.end());
    std::stable_sort(added.begin(), added.end(), [](const Added &a, const Added &b) {
        return CompareResultKeys(a.key, b.key) < 0;
    });
    ASSERT_EQ(list.Count(), int(added.size()));
    for (int i = 0; i < list.Count(); ++i) {
        ASSERT_EQ(list.Objects(i)->Index, added[size_t(i)].order) << "at " << i;
        ASSERT_EQ(list.Strings(i), added[size_t(i)].key);
    }
    // Find gives the first of the equal keys.
    int index = -1;
    ASSERT_TRUE(list.Find(u"ab"_s, index));
    EXPECT_EQ(CompareResultKeys(list.Strings(index), u"AB"_s), 0);
    if (index > 0) {
        EXPECT_NE(CompareResultKeys(list.Strings(index - 1), u"AB"_s), 0);
    }
}
