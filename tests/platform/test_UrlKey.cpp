// The key parameter of a service address: split off for its own field, put
// back at its place, and deciphered for the requests.

#include "platform/UrlKey.h"

#include "platform/Ansi.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(UrlKey, TheKeyParameterIsSplitOffAndPutBackAtItsPlace)
{
    const struct
    {
        QString url;
        QString address;
        QString key;
    } cases[] = {
        {u"https://g/v1/volumes?q=isbn:#DATAS&key=K1&x=1"_s,
         u"https://g/v1/volumes?q=isbn:#DATAS&x=1"_s, u"K1"_s},
        // The first parameter: its "?" passes to the next one.
        {u"https://g/v1?key=K1&q=isbn:#DATAS"_s, u"https://g/v1?q=isbn:#DATAS"_s, u"K1"_s},
        {u"https://g/v1?key=K1"_s, u"https://g/v1"_s, u"K1"_s},
        {u"https://g/v1?q=1&key=K1"_s, u"https://g/v1?q=1"_s, u"K1"_s},
        // No key: "monkey" is another parameter, and the address before "?"
        // is never one.
        {u"https://g/v1?monkey=abc&q=1"_s, u"https://g/v1?monkey=abc&q=1"_s, QString()},
        {u"key=abc"_s, u"key=abc"_s, QString()},
        {QString(), QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const urlkey::TSplitUrl split = urlkey::Split(c.url);
        EXPECT_EQ(split.Address, c.address);
        EXPECT_EQ(split.Key, c.key);
        EXPECT_EQ(split.HasKey, !c.key.isEmpty());
        // Put back with the same value, the address is what it was.
        EXPECT_EQ(urlkey::WithKey(c.url, split.Key), c.url);
    }
}

TEST(UrlKey, ANewKeyReplacesTheOldOneOrIsAppendedAndAnEmptyOneRemovesIt)
{
    const struct
    {
        QString url;
        QString key;
        QString result;
    } cases[] = {
        {u"https://g/v1?key=old&q=1"_s, u"new"_s, u"https://g/v1?key=new&q=1"_s},
        {u"https://g/v1?q=1"_s, u"new"_s, u"https://g/v1?q=1&key=new"_s},
        {u"https://g/v1"_s, u"new"_s, u"https://g/v1?key=new"_s},
        {u"https://g/v1?q=1&key=old"_s, QString(), u"https://g/v1?q=1"_s},
        // A second key parameter goes; the first keeps its place.
        {u"https://g/v1?key=a&q=1&key=b"_s, u"new"_s, u"https://g/v1?key=new&q=1"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(urlkey::WithKey(c.url, c.key), c.result) << c.url.toStdString();
}

TEST(UrlKey, OnlyTheKeyParameterIsDeciphered)
{
    const QByteArray cipher = testsupport::vigenereByPython("AIzaS3cret", "813");
    ASSERT_FALSE(cipher.contains('&') || cipher.contains('?'));
    const QString key = ansi::decode(cipher);
    const struct
    {
        QString url;
        QString plain;
    } cases[] = {
        {u"https://g/books/v1/volumes?q=isbn:#DATAS&key="_s + key + u"&x=1"_s,
         u"https://g/books/v1/volumes?q=isbn:#DATAS&key=AIzaS3cret&x=1"_s},
        {u"https://g/v1?key="_s + key, u"https://g/v1?key=AIzaS3cret"_s},
        {u"https://g/v1?monkey=abc&q=1"_s, u"https://g/v1?monkey=abc&q=1"_s},
        {u"https://g/books/v1/volumes?q=isbn:#DATAS"_s,
         u"https://g/books/v1/volumes?q=isbn:#DATAS"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(urlkey::Deciphered(c.url, u"813"_s), c.plain) << c.url.toStdString();
}
