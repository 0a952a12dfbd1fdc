#include "record/nubUtils.h"

#include "record/nubUtils_internal.h"

#include "platform/RtlText.h"

#include <QVarLengthArray>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace nubutils_internal;

namespace {

// The ISBN-10 check character of the sum of the weighted first nine
// characters, each taken as its code minus that of "0"; a missing one counts
// as a blank.
int isbn10Sum(QStringView characters)
{
    int sum = 0;
    for (int i = 1; i <= 9; ++i) {
        const char16_t c = i <= characters.size() ? characters[i - 1].unicode() : u' ';
        sum += i * (c - u'0');
    }
    return sum;
}

QChar checkCharacterOfSum(int sum)
{
    const int remainder = sum % 11;
    return remainder == 10 ? QChar(u'X') : QChar(char16_t(u'0' + remainder));
}

// The check character of the first nine digits of a hyphenated text.
QChar isbn10CheckCharacter(QStringView text)
{
    char16_t digits[9];
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size() && count < 9; ++i)
        if (isDigit(text[i]))
            digits[count++] = text[i].unicode();
    return checkCharacterOfSum(isbn10Sum(QStringView(digits, count)));
}

// Length of the leading part of `rest` whose first 1, 2, ... characters
// compare ordinally at or below the thresholds, in turn; past them all,
// `longest`. Compared in place: every ISBN of a result list comes here.
qsizetype rangeLength(QStringView rest, std::initializer_list<QStringView> thresholds,
                      qsizetype longest)
{
    for (const QStringView threshold : thresholds) {
        // Ordinal order of the first characters: the thresholds are ASCII
        // digits, so code units order as code points do.
        const QStringView head = rest.left(threshold.size());
        if (!std::lexicographical_compare(threshold.begin(), threshold.end(), head.begin(),
                                          head.end()))
            return threshold.size();
    }
    return longest;
}

qsizetype groupLength(QStringView prefix, QStringView rest)
{
    // The 979 prefix has registration groups of its own: 979-10, 979-11 and
    // 979-12 (two digits) and 979-8 (one digit).
    if (prefix == u"979") {
        if (rest.startsWith(u'1'))
            return 2;
        if (rest.startsWith(u'8'))
            return 1;
    }
    return rangeLength(rest, {u"7", u"94", u"993", u"9989"}, 5);
}

} // namespace

bool CheckISBN10(const QString &isbn)
{
    if (isbn.isEmpty())
        return false;
    return isbn.back() == checkCharacterOfSum(isbn10Sum(isbn));
}

ISBNCheck ValidateISBN(const QString &isbn)
{
    const QString s = rtl::StringReplace(isbn, u"-"_s, QString());
    ISBNCheck result;
    if (s.size() == 13) {
        int sum = 0;
        for (int i = 0; i < 12; ++i)
            sum += rtl::StrToInt(QString(s.at(i))) * (i % 2 == 0 ? 1 : 3);
        result.checkDigit = (10 - sum % 10) % 10;
        result.valid = s.at(12) == QChar(char16_t(u'0' + result.checkDigit));
    } else if (s.size() == 10) {
        result.valid = CheckISBN10(s);
    }
    return result;
}

QStringList ISBNsOfRecord(const QStringList &lines)
{
    QStringList isbns;
    for (const QString &line : lines) {
        if (line.startsWith(u"LDR"_s))
            continue;
        const QString tag = line.left(3);
        if (tag > u"020"_s)
            break;
        if (tag != u"020"_s)
            continue;
        QString value = rtl::Trim(GetSubfield(line, u"a"_s));
        const qsizetype blank = value.indexOf(u' ');
        if (blank >= 0)
            value.truncate(blank);
        if (!value.isEmpty())
            isbns.append(value);
    }
    return isbns;
}

QChar Mod10CheckValue(QStringView digits)
{
    int sum = 0;
    int weight = 1;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (!isDigit(digits.at(i)))
            continue;
        sum += (digits.at(i).unicode() - u'0') * weight;
        weight = 3 - weight;
    }
    return QChar(char16_t(u'0' + sum % 10));
}

namespace {

// HyphenateISBN of text, written into out.
void hyphenateInto(QStringView text, QVarLengthArray<QChar, 40> &out)
{
    // Read in place and written into one buffer: every ISBN of a result
    // list's displays comes here.
    QStringView isbn = text;
    QStringView qualifier;
    if (const qsizetype blank = text.indexOf(u' '); blank >= 0) {
        isbn = isbn.left(blank);
        qualifier = rtl::TrimView(text.sliced(blank + 1));
    }
    const qsizetype length = isbn.size();

    QStringView prefix;
    QChar check13;
    QStringView rest = isbn;
    // Only a 13-digit ISBN has a prefix: 978 and 979 are also ISBN-10
    // registration groups (Nigeria, Indonesia).
    if (length == 13 && (isbn.startsWith(u"978") || isbn.startsWith(u"979"))) {
        prefix = isbn.left(3);
        check13 = isbn.back();
        rest = isbn.mid(3);
    }
    const bool d90 = rest.startsWith(u"90");

    const auto put = [&out](QStringView part) { out.append(part.data(), part.size()); };
    if (!prefix.isEmpty()) {
        put(prefix);
        out.append(u'-');
    }
    // Group, publisher, title and check character.
    const qsizetype body = out.size();
    const qsizetype group = groupLength(prefix, rest);
    put(rest.left(group));
    out.append(u'-');
    rest = rest.mid(std::min(group, rest.size()));

    const qsizetype publisher =
        d90 ? rangeLength(rest, {u"19", u"599", u"6999", u"79999", u"899999"}, 7)
            : rangeLength(rest, {u"19", u"699", u"8499", u"89999", u"949999"}, 7);
    put(rest.left(publisher));
    out.append(u'-');
    rest = rest.mid(std::min(publisher, rest.size()));

    put(rest.left(std::max<qsizetype>(0, rest.size() - 1)));
    if (out.back() != u'-')
        out.append(u'-');
    if (length != 13)
        out.append(isbn10CheckCharacter(QStringView(out.data() + body, out.size() - body)));
    else if (!prefix.isEmpty())
        out.append(check13);
    else
        out.append(Mod10CheckValue(QStringView(out.data(), out.size())));

    if (!qualifier.isEmpty()) {
        out.append(u' ');
        put(qualifier);
    }
}

} // namespace

QString HyphenateISBN(const QString &text)
{
    QVarLengthArray<QChar, 40> out;
    hyphenateInto(text, out);
    return QString(out.data(), out.size());
}

void AppendHyphenatedISBN(QString &text, QStringView isbn)
{
    QVarLengthArray<QChar, 40> out;
    hyphenateInto(isbn, out);
    text.append(out.data(), out.size());
}
