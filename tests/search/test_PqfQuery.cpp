// The PQF builder, checked against YAZ's own PQF parser: every query it
// makes parses, and each term comes out of the parse exactly as typed.

#include "search/PqfQuery.h"

#include <yaz/odr.h>
#include <yaz/pquery.h>
#include <yaz/proto.h>

#include "support/PrintQt.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The parse tree in a compact form: "(and A B)", attributes as "1=4,2=3"
// and terms between single quotes, exactly as the parser read them.
QString describe(const Z_RPNStructure *s);

QString describeAttributes(const Z_AttributeList *list)
{
    QStringList parts;
    for (int i = 0; list && i < list->num_attributes; ++i) {
        const Z_AttributeElement *e = list->attributes[i];
        const QString value = e->which == Z_AttributeValue_numeric
                                  ? QString::number(*e->value.numeric)
                                  : u"complex"_s;
        parts << QString::number(*e->attributeType) + u'=' + value;
    }
    parts.sort(); // the parser lists them last first
    return parts.join(u',');
}

QString describe(const Z_RPNStructure *s)
{
    if (s->which == Z_RPNStructure_complex) {
        const Z_Complex *c = s->u.complex;
        const QString name = c->roperator->which == Z_Operator_and       ? u"and"_s
                             : c->roperator->which == Z_Operator_or      ? u"or"_s
                             : c->roperator->which == Z_Operator_and_not ? u"not"_s
                                                                         : u"prox"_s;
        return u"("_s + name + u' ' + describe(c->s1) + u' ' + describe(c->s2) + u')';
    }
    const Z_AttributesPlusTerm *apt = s->u.simple->u.attributesPlusTerm;
    const Odr_oct *term = apt->term->u.general;
    return u"["_s + describeAttributes(apt->attributes) + u" '"_s +
           QString::fromUtf8(reinterpret_cast<const char *>(term->buf), term->len) + u"']"_s;
}

// The parse tree of a PQF text, or "error: ..." when YAZ refuses it.
QString parse(const QString &query)
{
    std::unique_ptr<odr, decltype(&odr_destroy)> odr(odr_createmem(ODR_ENCODE), &odr_destroy);
    std::unique_ptr<yaz_pqf_parser, decltype(&yaz_pqf_destroy)> parser(yaz_pqf_create(),
                                                                       &yaz_pqf_destroy);
    const QByteArray bytes = query.toUtf8();
    const Z_RPNQuery *rpn = yaz_pqf_parse(parser.get(), odr.get(), bytes.constData());
    if (!rpn) {
        const char *message = nullptr;
        size_t offset = 0;
        yaz_pqf_error(parser.get(), &message, &offset);
        return u"error: "_s + QString::fromUtf8(message) + u" at "_s + QString::number(offset);
    }
    return describe(rpn->RPNStructure);
}

std::array<TPqfTerm, 3> terms(const QString &t1, const QString &t2, const QString &t3)
{
    return {TPqfTerm{t1, u"4"_s, {}}, TPqfTerm{t2, u"1003"_s, {}}, TPqfTerm{t3, u"21"_s, {}}};
}

TEST(PqfQuery, BuildsTheQueryOfUpToThreeTerms)
{
    struct Case
    {
        std::array<TPqfTerm, 3> terms;
        QString op1, op2;
        QString query;
        QString tree;
    };
    const Case cases[] = {
        {terms(u"t1"_s, u"t2"_s, u"t3"_s), u"and"_s, u"or"_s,
         uR"(@or  @and  @attr 1=4 "t1" @attr 1=1003 "t2" @attr 1=21 "t3")"_s,
         u"(or (and [1=4 't1'] [1=1003 't2']) [1=21 't3'])"_s},
        // A first term alone keeps its outer blanks; the second term follows
        // the first one's trailing blank.
        {terms(u"t1"_s, {}, {}), u"and"_s, u"and"_s, uR"( @attr 1=4 "t1" )"_s, u"[1=4 't1']"_s},
        {terms(u"t1"_s, u"t2"_s, {}), u"not"_s, u"and"_s,
         uR"( @not  @attr 1=4 "t1" @attr 1=1003 "t2")"_s, u"(not [1=4 't1'] [1=1003 't2'])"_s},
        // Without the first term there is no operator before the second.
        {terms({}, u"t2"_s, {}), u"or"_s, u"or"_s, uR"(@attr 1=1003 "t2")"_s, u"[1=1003 't2']"_s},
        {terms({}, {}, u"t3"_s), u"or"_s, u"or"_s, uR"(@attr 1=21 "t3")"_s, u"[1=21 't3']"_s},
        {terms(u"t1"_s, {}, u"t3"_s), u"and"_s, u"or"_s,
         uR"(@or  @attr 1=4 "t1"  @attr 1=21 "t3")"_s, u"(or [1=4 't1'] [1=21 't3'])"_s},
        // Options come between the use attribute and the term.
        {{TPqfTerm{u"t1"_s, u"4"_s, u"2=3 @attr 5=1"_s}, TPqfTerm{u"t2"_s, u"1003"_s, u"4=2"_s},
          TPqfTerm{u"t3"_s, u"21"_s, u"6=3"_s}},
         u"and"_s,
         u"and"_s,
         uR"(@and  @and  @attr 1=4 @attr 2=3 @attr 5=1 "t1" @attr 1=1003 @attr 4=2 "t2" @attr 1=21 @attr 6=3 "t3")"_s,
         u"(and (and [1=4,2=3,5=1 't1'] [1=1003,4=2 't2']) [1=21,6=3 't3'])"_s},
        // An exact phrase typed between double quotes is quoted once.
        {terms(u"\"war and peace\""_s, u"\"tolstoy\""_s, {}), u"and"_s, u"and"_s,
         uR"( @and  @attr 1=4 "war and peace" @attr 1=1003 "tolstoy")"_s,
         u"(and [1=4 'war and peace'] [1=1003 'tolstoy'])"_s},
        // Quotes and backslashes inside a term are escaped.
        {terms(uR"(say "hi")"_s, uR"(c:\dos\)"_s, {}), u"and"_s, u"and"_s,
         uR"( @and  @attr 1=4 "say \"hi\"" @attr 1=1003 "c:\\dos\\")"_s,
         uR"((and [1=4 'say "hi"'] [1=1003 'c:\dos\']))"_s},
    };
    for (const Case &c : cases) {
        const QString query = BuildPqfQuery(c.terms, c.op1, c.op2);
        SCOPED_TRACE(query.toStdString());
        EXPECT_EQ(query, c.query);
        EXPECT_EQ(parse(query), c.tree);
    }
}

TEST(PqfQuery, EveryTermReachesTheParserWhole)
{
    // Texts that would end the query, add operators or attributes, or leave
    // a quote open if they went into the query as typed.
    const QString hostile[] = {
        u"\""_s,
        u"\\"_s,
        u"a\""_s,
        u"\"a"_s,
        u"a\\"_s,
        u"\"\""_s,
        u"\"a\"b\""_s,
        u"@or x y"_s,
        u"x\" @or \"y"_s,
        u"{braced}"_s,
        u"1=4"_s,
        u"@attr 1=7 x"_s,
        u"a\\\"b"_s,
        u"Dvořák: Σύμβολα"_s,
        u"tab\tand\nline"_s,
        u"trailing \\\\"_s,
    };
    for (const QString &t : hostile) {
        // A text wholly between double quotes is a typed phrase: its inside
        // is the term (two quotes alone are a term of two quotes).
        const QString expected =
            t.size() > 2 && t.startsWith(u'"') && t.endsWith(u'"') ? t.mid(1, t.size() - 2) : t;
        for (int position = 0; position < 3; ++position) {
            std::array<TPqfTerm, 3> three = terms(u"one"_s, u"two"_s, u"three"_s);
            three[position].Term = t;
            const QString query = BuildPqfQuery(three, u"and"_s, u"or"_s);
            SCOPED_TRACE(query.toStdString());
            QString tree = u"(or (and [1=4 'one'] [1=1003 'two']) [1=21 'three'])"_s;
            tree.replace(u"'"_s + QStringList{u"one"_s, u"two"_s, u"three"_s}[position] + u"'"_s,
                         u"'"_s + expected + u"'"_s);
            EXPECT_EQ(parse(query), tree);
            // What a search does to the query before sending it keeps it whole.
            EXPECT_EQ(parse(TidyPqfQuery(query)), parse(query));
        }
        EXPECT_EQ(parse(PqfScanQuery(u"4"_s, t)), u"[1=4 '"_s + expected + u"']"_s);
    }
}

TEST(PqfQuery, TidyMakesTypedQuotePairsOneSeparatesTermsAndMakesColonsBlanks)
{
    const std::pair<QString, QString> cases[] = {
        {uR"(@attr 1=4 ""war and peace"")"_s, uR"(@attr 1=4 "war and peace")"_s},
        {uR"(@attr 1=4 "Title : subtitle")"_s, uR"(@attr 1=4 "Title subtitle")"_s},
        // An escaped quote before the closing one is not a typed pair.
        {uR"(@attr 1=4 "a\"")"_s, uR"(@attr 1=4 "a\"")"_s},
        {uR"(@attr 1=4 "a\\""b")"_s, uR"(@attr 1=4 "a\\"b")"_s},
        {u"plain"_s, u"plain"_s},
        // A typed query whose term runs into the next operator; a term that
        // begins with "@" keeps it.
        {uR"(@and @attr 1=4 "a"@attr 1=21 "b")"_s, uR"(@and @attr 1=4 "a" @attr 1=21 "b")"_s},
        {uR"(@attr 1=4 "@home")"_s, uR"(@attr 1=4 "@home")"_s},
        {uR"(@and @attr 1=4 ""a""@attr 1=4 "\"@")"_s, uR"(@and @attr 1=4 "a" @attr 1=4 "\"@")"_s},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(TidyPqfQuery(in), out) << in.toStdString();
}

TEST(PqfQuery, ScanStartsAtTheQuotedTerm)
{
    EXPECT_EQ(PqfScanQuery(u"4"_s, u"comp"_s), uR"(@attr 1=4 "comp")"_s);
    EXPECT_EQ(parse(PqfScanQuery(u"1003"_s, u"Müller, J"_s)), u"[1=1003 'Müller, J']"_s);
}

} // namespace
