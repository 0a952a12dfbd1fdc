// The search request value: a stored request file read into it and written
// back byte for byte, a value that is no number or yes/no stopping the
// reading at its line, the lines a request may leave empty, and the terms a
// web search takes from a request and from a query.

#include "search/SearchRequest.h"
#include "search/SearchRequestFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every line set; Windows-1252, as the program writes it.
const QString kStoredRequest = u"search/request_every_line.src"_s;

TRequestReading readStoredRequest(const std::function<void(QStringList &)> &change = {})
{
    QStringList lines = requestfile::Read(testsupport::dataPath(kStoredRequest));
    if (change)
        change(lines);
    return TRequestReading::FromLines(lines);
}

} // namespace

TEST(SearchRequest, AStoredRequestIsReadWholeAndWrittenBackByteForByte)
{
    const TRequestReading reading = requestfile::Load(testsupport::dataPath(kStoredRequest));
    ASSERT_FALSE(reading.Fault);
    const TSearchRecord &r = reading.Request;
    EXPECT_EQ(r.SortBy, 3);
    EXPECT_EQ(r.ConditionValue, u"Genève"_s);
    EXPECT_TRUE(r.CallNumberSort);
    EXPECT_EQ(r.FilterLocation, u"MAG;SALLE"_s);
    EXPECT_TRUE(r.isFiltered);
    EXPECT_EQ(r.MaxRec, u"35"_s);
    EXPECT_EQ(r.Z_Site, u"W1;W2"_s);
    EXPECT_EQ(r.Z_Index3, u"1016"_s);
    EXPECT_EQ(r.Z_SearchString1, u"Lévêque"_s);
    EXPECT_EQ(r.Z_Operator, 1);
    EXPECT_EQ(r.Z_Operator2, 2);
    EXPECT_EQ(r.Z_Position, QString());
    EXPECT_EQ(r.Z_ApplyOptionsTo, 3);
    EXPECT_EQ(r.S_SearchString2, u"Corvaz"_s);
    EXPECT_EQ(r.S_Operator, 1);
    EXPECT_TRUE(r.S_FullFormat);
    EXPECT_EQ(r.ConditionValue2, u"1987"_s);
    EXPECT_NO_THROW(reading.StopAt(42));

    requestfile::Write(r, u"again.src"_s);
    EXPECT_EQ(testsupport::readFile(u"again.src"_s), testsupport::readData(kStoredRequest));
}

TEST(SearchRequest, AValueThatIsNoNumberOrYesNoStopsTheReadingAtItsLine)
{
    struct Case
    {
        int line;
        QString value;
        QString message;
    } cases[] = {
        {2, u"Zone"_s, u"'Zone' is not a valid integer value"_s},
        {2, QString(), u"'' is not a valid integer value"_s},
        {7, u"oui"_s, u"'oui' is not a valid boolean value"_s},
        {13, u"x"_s, u"'x' is not a valid boolean value"_s},
        {22, u"et"_s, u"'et' is not a valid integer value"_s},
        {29, u"tous"_s, u"'tous' is not a valid integer value"_s},
        {38, u"ou"_s, u"'ou' is not a valid integer value"_s},
        {40, u"oui"_s, u"'oui' is not a valid boolean value"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const TRequestReading reading =
            readStoredRequest([&c](QStringList &lines) { lines[c.line - 1] = c.value; });
        EXPECT_EQ(reading.FaultLine, c.line);
        // The lines before it are read, the rest is as Clear leaves it.
        EXPECT_EQ(reading.Request.Format, u"Z39.50"_s);
        EXPECT_EQ(reading.Request.ConditionValue2, QString());
        if (c.line > 19)
            EXPECT_EQ(reading.Request.Z_SearchString1, u"Lévêque"_s);
        else
            EXPECT_EQ(reading.Request.Z_SearchString1, QString());
        // Showing stops there, and at every line after it.
        EXPECT_NO_THROW(reading.StopAt(c.line - 1));
        EXPECT_EQ(testsupport::errorOf<EConvertError>([&] { reading.StopAt(c.line); }), c.message);
        EXPECT_THROW(reading.StopAt(42), EConvertError);
    }
}

TEST(SearchRequest, LinesARequestMayLeaveEmpty)
{
    const TRequestReading reading = readStoredRequest([](QStringList &lines) {
        for (int line : {13, 22, 23, 29, 37, 38, 40})
            lines[line - 1].clear();
    });
    ASSERT_FALSE(reading.Fault);
    const TSearchRecord &r = reading.Request;
    // Left out: the page keeps its choice, and the file keeps the empty line.
    EXPECT_FALSE(r.Z_Operator);
    EXPECT_FALSE(r.Z_Operator2);
    EXPECT_FALSE(r.Z_ApplyOptionsTo);
    const QStringList written = r.Lines();
    for (int line : {22, 23, 29})
        EXPECT_EQ(written.at(line - 1), QString()) << line;
    // Counted as 0 or "no".
    EXPECT_FALSE(r.isFiltered);
    EXPECT_EQ(r.S_Operator, 0);
    EXPECT_EQ(r.S_Operator2, 0);
    EXPECT_FALSE(r.S_FullFormat);

    // A short file: what it lacks reads as empty lines.
    const TRequestReading shortFile =
        readStoredRequest([](QStringList &lines) { lines = lines.mid(0, 40); });
    ASSERT_FALSE(shortFile.Fault);
    EXPECT_EQ(shortFile.Request.S_URL, u"http://127.0.0.1:9/sru"_s);
    EXPECT_EQ(shortFile.Request.ConditionSubField2, QString());
}

TEST(SearchRequest, WhatIsWrittenOfARequestFilledFromTheWindows)
{
    TSearchRecord r;
    r.Clear();
    // No term of the search page: an SRU request; a line break goes.
    r.S_SearchString1 = u"deux\r\nlignes\nici"_s;
    r.isFiltered = true;
    QStringList lines = r.Lines();
    ASSERT_EQ(lines.size(), requestfile::LineCount);
    EXPECT_EQ(lines[0], u"SRU"_s);
    EXPECT_EQ(lines[12], u"-1"_s);
    EXPECT_EQ(lines[28], u"-1"_s); // no option target
    EXPECT_EQ(lines[33], u"deux lignes ici"_s);
    EXPECT_EQ(lines[39], u"-1"_s);
    r.Z_SearchString3 = u"x"_s;
    EXPECT_EQ(r.Lines()[0], u"Z39.50"_s);
}

TEST(SearchRequest, TheTermsAWebSearchTakes)
{
    TSearchRecord r;
    r.S_SearchString1 = u"jardin"_s;
    r.S_Index2 = u"dc.title"_s;
    r.S_Operator = 2;
    r.S_Operator2 = 1;
    const TSearchTerms page = r.SRUTerms();
    EXPECT_EQ(page.SearchString(1), u"jardin"_s);
    EXPECT_EQ(page.Index(2), u"dc.title"_s);
    EXPECT_EQ(page.Operator1, u"NOT"_s);
    EXPECT_EQ(page.Operator2, u"OR"_s);
    r.S_Operator = 0;
    EXPECT_EQ(r.SRUTerms().Operator1, u"AND"_s);

    // The search page's query goes to a query whole, its criteria as the
    // attributes; a request that keeps the page's operator gives "and".
    r.Z_SearchString3 = u"Corvaz"_s;
    r.Z_Index3 = u"Auteur (1003)"_s;
    r.Z_Operator = std::nullopt;
    r.Z_Operator2 = 2;
    TSearchQuery query;
    query.Operator1 = u"or"_s;
    query.SetTerms(r.Z3950Terms());
    EXPECT_EQ(query.SearchString3, u"Corvaz"_s);
    EXPECT_EQ(query.Attribute3, u"Auteur (1003)"_s);
    EXPECT_EQ(query.Operator1, u"and"_s);
    EXPECT_EQ(query.Operator2, u"not"_s);

    // A query's use attributes stand for the indexes until a site maps them.
    query.Attribute3 = u"1003"_s;
    const TSearchTerms web = query.WebTerms();
    EXPECT_EQ(web.SearchString3, u"Corvaz"_s);
    EXPECT_EQ(web.Index3, u"1003"_s);
    EXPECT_EQ(web.Operator1, u"and"_s);
    EXPECT_EQ(web.Operator2, u"not"_s);
}
