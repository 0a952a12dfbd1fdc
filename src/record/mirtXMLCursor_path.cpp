// Path lookup of the XML cursor: XPath with unprefixed names matched by
// local name, evaluated from the cursor's node.

#include "record/mirtXMLCursor.h"

#include "record/mirtXMLCursor_p.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

using namespace Qt::StringLiterals;
using namespace mirtxml;

namespace {

// Unprefixed element name steps become local-name tests and prefixed ones
// qualified-name tests, so that paths written without namespaces find
// elements of MARCXML, OAI-PMH and SRU answers in their default namespace.
QString rewriteNameSteps(const QString &xpath)
{
    // Prev records the kind of the last token written, and that alone decides whether a following
    // name or "*" is a name test or an operator.
    enum class Prev { None, Operator, At, Axis, Open, Other };
    auto isNameStart = [](QChar c) { return c.isLetter() || c == u'_' || c.unicode() >= 0x80; };
    auto isNameChar = [&](QChar c) {
        return isNameStart(c) || c.isDigit() || c == u'.' || c == u'-';
    };
    QString out;
    out.reserve(xpath.size() * 2);
    Prev prev = Prev::None;
    // Set after an "attribute::" or "namespace::" axis, so that the one name test after it is
    // written unchanged, as after "@".
    bool attributeAxis = false;
    const qsizetype n = xpath.size();
    qsizetype i = 0;
    auto peekNonSpace = [&](qsizetype from) {
        while (from < n && xpath.at(from).isSpace())
            ++from;
        return from;
    };
    // After these, "*" and a name are a name test; otherwise an operator.
    auto nameTestAllowed = [&] { return prev != Prev::Other; };
    while (i < n) {
        const QChar c = xpath.at(i);
        if (c.isSpace()) {
            out += c;
            ++i;
            continue;
        }
        // A quoted literal is copied whole, so names inside it are never rewritten; an unclosed
        // quote copies the rest of the expression.
        if (c == u'"' || c == u'\'') {
            const qsizetype end = xpath.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            out += xpath.mid(i, stop - i);
            i = stop;
            prev = Prev::Other;
            continue;
        }
        // Numbers such as "3" or ".5" are copied as operands, which makes a following "*" a
        // multiplication.
        if (c.isDigit() || (c == u'.' && i + 1 < n && xpath.at(i + 1).isDigit())) {
            const qsizetype start = i;
            while (i < n && (xpath.at(i).isDigit() || xpath.at(i) == u'.'))
                ++i;
            out += xpath.mid(start, i - start);
            prev = Prev::Other;
            continue;
        }
        // A variable reference, prefix included, is copied unchanged and counts as an operand.
        if (c == u'$') {
            const qsizetype start = i++;
            while (i < n && (isNameChar(xpath.at(i)) || xpath.at(i) == u':'))
                ++i;
            out += xpath.mid(start, i - start);
            prev = Prev::Other;
            continue;
        }
        if (isNameStart(c)) {
            const qsizetype start = i;
            while (i < n && isNameChar(xpath.at(i)))
                ++i;
            QString name = xpath.mid(start, i - start);
            // In "a and b", "a" leaves prev at Other, so "and" is copied as an operator and sets
            // prev to Operator, which makes "b" a name test again.
            if (!nameTestAllowed()) {
                // "and", "or", "div", "mod"
                out += name;
                prev = Prev::Operator;
                continue;
            }
            bool prefixed = false;
            bool prefixWildcard = false;
            // A single colon followed by "*" makes a prefix wildcard "p:*", and followed by a name
            // start makes a qualified name "p:n"; a "::" is left to the axis check below.
            if (i + 1 < n && xpath.at(i) == u':' && xpath.at(i + 1) != u':') {
                if (xpath.at(i + 1) == u'*') {
                    prefixWildcard = true;
                    i += 2;
                } else if (isNameStart(xpath.at(i + 1))) {
                    qsizetype j = i + 1;
                    while (j < n && isNameChar(xpath.at(j)))
                        ++j;
                    name = xpath.mid(start, j - start);
                    prefixed = true;
                    i = j;
                }
            }
            // Blanks may stand between a name and the "::" of an axis or the "(" of a call.
            const qsizetype next = peekNonSpace(i);
            if (!prefixed && !prefixWildcard && next + 1 < n && xpath.at(next) == u':' &&
                xpath.at(next + 1) == u':') {
                // An axis name.
                attributeAxis = name == u"attribute"_s || name == u"namespace"_s;
                out += name;
                out += xpath.mid(i, next + 2 - i);
                i = next + 2;
                prev = Prev::Axis;
                continue;
            }
            // "count(", "text(" and "node(" are copied as they stand.
            if (!prefixWildcard && next < n && xpath.at(next) == u'(') {
                // A function call or a node type test.
                out += name;
                prev = Prev::Other;
                continue;
            }
            if (prev == Prev::At || attributeAxis)
                out += prefixWildcard ? name + u":*"_s : name;
            else if (prefixWildcard)
                out += u"*[starts-with(name(),'%1:')]"_s.arg(name);
            else if (prefixed)
                out += u"*[name()='%1']"_s.arg(name);
            else
                out += u"*[local-name()='%1']"_s.arg(name);
            // The attribute axis covers only the step that it introduces.
            attributeAxis = false;
            prev = Prev::Other;
            continue;
        }
        // After an operand, "*" is multiplication, as in "2 * 3"; otherwise it is a wildcard that
        // is kept as it is.
        if (c == u'*') {
            out += c;
            ++i;
            if (nameTestAllowed()) {
                attributeAxis = false;
                prev = Prev::Other;
            } else {
                prev = Prev::Operator;
            }
            continue;
        }
        // Punctuation and operators.
        if (c == u'@') {
            out += c;
            ++i;
            prev = Prev::At;
            continue;
        }
        if (c == u'(' || c == u'[' || c == u',') {
            out += c;
            ++i;
            prev = Prev::Open;
            continue;
        }
        if (c == u')' || c == u']') {
            out += c;
            ++i;
            prev = Prev::Other;
            continue;
        }
        if (c == u'.') {
            const bool twoDots = i + 1 < n && xpath.at(i + 1) == u'.';
            out += twoDots ? u".."_s : u"."_s;
            i += twoDots ? 2 : 1;
            prev = Prev::Other;
            continue;
        }
        // A "::" that follows a name already consumed still ends an axis.
        if (c == u':' && i + 1 < n && xpath.at(i + 1) == u':') {
            out += u"::"_s;
            i += 2;
            prev = Prev::Axis;
            continue;
        }
        // "/", "//", "|", "+", "-", "=", "!=", "<", "<=", ">", ">="
        out += c;
        ++i;
        prev = Prev::Operator;
    }
    return out;
}

} // namespace

// Evaluates the rewritten expression from the cursor's node and returns the selected nodes;
// messages name the caller's operation and the expression as given, not as rewritten.
std::vector<xmlNode *> TXMLCursor::Private::evaluate(const QString &xpath,
                                                     const QString &operation) const
{
    // Created before the expression is compiled, so that libxml2's message on a syntax error is
    // available for the exception.
    ErrorCollector errors;
    libxml::XPathContextPtr context(xmlXPathNewContext(doc()));
    if (!context)
        throw EXMLCursorError(u"Out of memory"_s);
    // Relative paths start at the cursor's current node.
    context->node = current;
    const QByteArray expression = utf8(rewriteNameSteps(xpath));
    libxml::XPathObjectPtr result(xmlXPathEvalExpression(xmlText(expression), context.get()));
    if (!result)
        throw EXMLCursorError(u"%1 - Invalid XPath expression \"%2\"\r\n%3"_s.arg(
            operation, xpath, errors.hasError() ? errors.firstMessage() : u"Evaluation failed"_s));
    // An expression that yields a number, string or boolean, such as "count(a)", is refused.
    if (result->type != XPATH_NODESET)
        throw EXMLCursorError(
            u"%1 - The XPath expression \"%2\" does not select nodes"_s.arg(operation, xpath));
    std::vector<xmlNode *> nodes;
    // The node set may be null for an empty result; an empty vector is returned then.
    if (xmlNodeSet *set = result->nodesetval) {
        nodes.reserve(std::size_t(set->nodeNr));
        for (int k = 0; k < set->nodeNr; ++k)
            // Namespace nodes of a result are copies that die with it.
            if (set->nodeTab[k]->type != XML_NAMESPACE_DECL)
                nodes.push_back(set->nodeTab[k]);
    }
    return nodes;
}
