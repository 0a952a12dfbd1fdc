// The .docx writer's text and files: what XML cannot carry is left out, and
// a file that cannot be written is said with its reason.

#include "platform/DocxWriter.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(DocxWriter, TextIsEscapedAndWhatXmlCannotCarryLeftOut)
{
    const struct
    {
        QString text;
        QByteArray xml;
    } cases[] = {
        {u"a < b & c > \"d\""_s, "a &lt; b &amp; c &gt; &quot;d&quot;"},
        {u"&amp;"_s, "&amp;amp;"},
        {u"x\u0001y\u001Fz\u0000"_s.append(QChar(0)), "xyz"},
        {u"tab\tline\ncr\r"_s, "tab\tline\ncr\r"},
        {u"\uFFFE\uFFFF\uFFFD"_s, "\xEF\xBF\xBD"},
        // A character beyond the first plane stays; a lone surrogate goes.
        {u"\U0001F600"_s, "\xF0\x9F\x98\x80"},
        {QString(QChar(0xD800)) + u"a"_s + QChar(0xDC00), "a"},
        {u"é€"_s, "\xC3\xA9\xE2\x82\xAC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QByteArray out;
        docx::AppendXmlText(out, c.text);
        EXPECT_EQ(out, c.xml);
    }
}

TEST(DocxWriter, RunsKeepTabsAndBreaksAndAnUnwritableFileIsSaid)
{
    docx::TDocxWriter doc(u"Arial"_s, 10);
    doc.Run(u"a\tb\r\nc"_s);
    EXPECT_TRUE(doc.BodyXml().contains("<w:t xml:space=\"preserve\">a</w:t><w:tab/>"
                                       "<w:t xml:space=\"preserve\">b</w:t><w:br/>"
                                       "<w:t xml:space=\"preserve\">c</w:t>"))
        << doc.BodyXml().toStdString();

    const QString file = QDir::current().filePath(u"plain-file"_s);
    testsupport::writeFile(file, "kept");
    QString why;
    EXPECT_FALSE(doc.Save(file + u"/list.docx"_s, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(testsupport::readFile(file), QByteArray("kept"));
}
