// The ISBN checker on its own: the lines it lists as invalid, with their
// numbers, whether typed or taken from the result list's 020 fields.

#include "DialogTest.h"

#include "dialogs/uISBNCheck.h"
#include "platform/ConvertError.h"
#include "record/nubUtils.h"
#include "support/TestSupport.h"

using namespace Qt::StringLiterals;
using namespace dialogtest;

namespace {

class ISBNChecker : public DialogTest
{
protected:
    void addRecord(const QString &marc)
    {
        auto entry = std::make_unique<TRecord>();
        entry->setMARC(marc);
        main.search.RecordList.AddObject(u"x"_s, std::move(entry));
    }
    // The checker run over M1 as it stands: the lines of M2.
    QStringList check()
    {
        TestAccess::Ui(isbn).bApply->click();
        return TestAccess::Ui(isbn).M2->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    }

    TFISBN isbn{main};
};

} // namespace

TEST_F(ISBNChecker, ListsTheInvalidLinesByTheirNumber)
{
    const QString letter = u"97820703682X8"_s;
    const QString letterError = testsupport::errorOf<EConvertError>([&] { ValidateISBN(letter); });
    ASSERT_FALSE(letterError.isEmpty());
    EXPECT_FALSE(TestAccess::Ui(isbn).bApply->isEnabled());
    const QStringList lines{
        u"978-2-07-036822-8"_s, // valid ISBN-13
        QString(),              // blank lines keep their number
        u"978-2-07-036822-9"_s, // its check digit changed
        u"   "_s,
        u"12345678901"_s, // 11 characters
        u"  "_s + letter, // a letter among the first twelve
        u"207036822X"_s,  // valid ISBN-10
        u"2070368221"_s,
    };
    TestAccess::Ui(isbn).M1->setPlainText(lines.join(u'\n'));
    EXPECT_TRUE(TestAccess::Ui(isbn).bApply->isEnabled());
    EXPECT_EQ(check(), (QStringList{u"3 : 978-2-07-036822-9"_s, u"5 : 12345678901"_s,
                                    u"6 : "_s + letterError, u"8 : 2070368221"_s}));
    EXPECT_EQ(main.messages, QStringList{u"Il y a des erreurs"_s});
    saveScreenshot(&isbn, u"isbn_checker"_s);

    // Other lines: the invalid ones of the last check are not shown beside them.
    TestAccess::Ui(isbn).M1->setPlainText(u"978-2-07-036822-8"_s);
    EXPECT_TRUE(TestAccess::Ui(isbn).M2->toPlainText().isEmpty());
    EXPECT_TRUE(check().isEmpty());
    EXPECT_EQ(main.messages.last(), u"Tout est correct"_s);
    TestAccess::Ui(isbn).M1->clear();
    EXPECT_FALSE(TestAccess::Ui(isbn).bApply->isEnabled());
}

TEST_F(ISBNChecker, TakesTheIsbnsOfTheResultList)
{
    isbn.show();
    EXPECT_FALSE(TestAccess::Ui(isbn).BGetFromResult->isEnabled());
    isbn.hide();
    addRecord(u"001 A\r\n020    $a 9782070368228 (br.)\r\n020    $a 207036822X :\r\n"
              "100 1  $a Corvaz\r\n245 10 $a Titre\r\n"_s);
    addRecord(u"001 B\r\n020    $z 9780000000000\r\n245 10 $a Sans ISBN\r\n"_s);
    addRecord(u"LDR 00000nam a2200000 a 4500\r\n001 C\r\n020    $a 9782070368229\r\n"
              "245 10 $a Autre\r\n500    $a 020 $a 9999\r\n"_s);
    isbn.show();
    EXPECT_TRUE(TestAccess::Ui(isbn).BGetFromResult->isEnabled());
    TestAccess::Ui(isbn).BGetFromResult->click();
    EXPECT_EQ(TestAccess::Ui(isbn).M1->toPlainText(),
              u"9782070368228\n207036822X\n9782070368229"_s);
    EXPECT_EQ(check(), QStringList{u"3 : 9782070368229"_s});
    // The list again (after a new search): the last check's lines go.
    TestAccess::Ui(isbn).BGetFromResult->click();
    EXPECT_TRUE(TestAccess::Ui(isbn).M2->toPlainText().isEmpty());
    TestAccess::Ui(isbn).M1->moveCursor(QTextCursor::End);
    TestAccess::Ui(isbn).M1->insertPlainText(u"\n12"_s);
    EXPECT_EQ(check(), (QStringList{u"3 : 9782070368229"_s, u"4 : 12"_s}));
    TestAccess::Ui(isbn).M1->textCursor().deletePreviousChar();
    EXPECT_TRUE(TestAccess::Ui(isbn).M2->toPlainText().isEmpty());
    isbn.hide();
}
