/*
 * Wraps a shared, read-only JsonIndex and answers reads by path against it. parsePath splits a
 * path string into name and index steps, and walk follows those steps from the root to a node
 * number. text, hasText and arraySize then turn that node into text, a flag or a count. parse
 * clears the document and the error before it starts and installs a new document only on success,
 * so isParsed and document describe the outcome of the last call. Every call to text is reported
 * to onRead, and OneLine needs no document at all.
 */
#include "JsonPathReader.h"

#include "platform/JsonIndex.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using namespace Qt::StringLiterals;

// The state behind the d pointer: a null document means nothing is parsed, and error holds the
// text of the last parse failure.
struct JsonPathReader::Impl
{
    // Shared, so that document() can hand it out and the index stays alive as long as any holder
    // keeps it.
    std::shared_ptr<const JsonIndex> document;
    QString error;
};

namespace {

using Step = std::variant<std::string, std::size_t>;

// Splits a path into member names and indexes; nullopt when it is not well
// formed (an unclosed or non-numeric index, a stray "]", an empty name).
std::optional<std::vector<Step>> parsePath(const QString &path)
{
    // Works on the UTF-8 form of the path. For example, "metadata.title[0]._text" gives the steps
    // "metadata", "title", 0, "_text".
    const std::string p = path.toStdString();
    std::vector<Step> steps;
    std::size_t i = 0;
    const std::size_t n = p.size();
    if (n == 0)
        return std::nullopt;
    // A path that begins with "[" starts on an index, as in "[0].metadata"; otherwise the first
    // step has to be a name.
    bool expectName = p[0] != '[';
    while (i < n) {
        if (p[i] == '[') {
            const std::size_t close = p.find(']', i);
            // Refuses a "[" with no "]" after it, and also an empty "[]".
            if (close == std::string::npos || close == i + 1)
                return std::nullopt;
            std::size_t index = 0;
            for (std::size_t k = i + 1; k < close; ++k) {
                // Stops the index growing past 2^40 before the next multiply, so that a long run
                // of digits cannot wrap it around.
                if (p[k] < '0' || p[k] > '9' || index > (std::size_t(1) << 40))
                    return std::nullopt;
                index = index * 10 + std::size_t(p[k] - '0');
            }
            steps.emplace_back(index);
            i = close + 1;
            // After an index only ".name", another "[n]" or the end of the path may follow:
            // "a[0]b" is refused, and so is a trailing ".".
            if (i < n && p[i] == '.') {
                ++i;
                if (i == n)
                    return std::nullopt;
                expectName = true;
            } else if (i < n && p[i] != '[') {
                return std::nullopt;
            }
            continue;
        }
        if (!expectName)
            return std::nullopt;
        std::size_t end = i;
        // A name runs up to the next "." or "["; a "]" inside it makes the whole path ill formed.
        while (end < n && p[end] != '.' && p[end] != '[') {
            if (p[end] == ']')
                return std::nullopt;
            ++end;
        }
        // Refuses empty names, as in "a..b" or a path that begins with ".".
        if (end == i)
            return std::nullopt;
        steps.emplace_back(p.substr(i, end - i));
        i = end;
        if (i < n && p[i] == '.') {
            ++i;
            if (i == n)
                return std::nullopt;
        } else {
            // The name ended at "[" or at the end of the path, so the next step, if any, is an
            // index.
            expectName = false;
        }
    }
    return steps;
}

// The node a path leads to, -1 when it leads nowhere.
int walk(const JsonIndex &document, const QString &path)
{
    const auto steps = parsePath(path);
    if (!steps)
        return -1;
    int node = JsonIndex::root();
    for (const Step &step : *steps) {
        // A name step goes through member(); a negative result means the member is absent.
        if (const auto *name = std::get_if<std::string>(&step)) {
            node = document.member(node, *name);
            if (node < 0)
                return -1;
        } else {
            const std::size_t index = std::get<std::size_t>(step);
            // An index step needs an array node and an index below its count; an index used on an
            // object is refused even when it is in range.
            if (document.kind(node) != JsonIndex::Kind::Array ||
                index >= std::size_t(document.count(node)))
                return -1;
            node = document.child(node, int(index));
        }
    }
    return node;
}

} // namespace

JsonPathReader::JsonPathReader()
    : d(std::make_unique<Impl>())
{}

JsonPathReader::JsonPathReader(std::shared_ptr<const JsonIndex> document)
    : d(std::make_unique<Impl>())
{
    d->document = std::move(document);
}

JsonPathReader::~JsonPathReader() = default;

bool JsonPathReader::parse(const QString &text)
{
    return parse(text.toUtf8());
}

bool JsonPathReader::parse(const QByteArray &utf8)
{
    // Cleared first, so that a failed parse leaves nothing parsed instead of the previous
    // document.
    d->document.reset();
    d->error.clear();
    auto document = std::make_shared<JsonIndex>();
    bool ok = false;
    try {
        ok = document->parse(utf8);
    } catch (const std::exception &e) {
        // Out of memory: the text is not read.
        d->error = QString::fromUtf8(e.what());
        return false;
    }
    if (!ok) {
        d->error = document->error();
        return false;
    }
    // The new index replaces the old one only here, after a successful parse.
    d->document = std::move(document);
    return true;
}

bool JsonPathReader::isParsed() const
{
    return d->document != nullptr;
}

QString JsonPathReader::parseError() const
{
    return d->error;
}

std::shared_ptr<const JsonIndex> JsonPathReader::document() const
{
    return d->document;
}

QString JsonPathReader::indentedText() const
{
    if (!d->document)
        return {};
    std::string text;
    d->document->write(JsonIndex::root(), text, 2);
    return QString::fromStdString(text);
}

QString JsonPathReader::text(const QString &path) const
{
    QString result;
    if (d->document) {
        const JsonIndex &document = *d->document;
        const int node = walk(document, path);
        // A string gives its decoded value, and any other non-null kind gives its compact JSON
        // from write(). Null and paths that lead nowhere leave the result empty.
        if (node >= 0 && document.kind(node) == JsonIndex::Kind::String) {
            result = document.value(node);
        } else if (node >= 0 && document.kind(node) != JsonIndex::Kind::Null) {
            std::string text;
            document.write(node, text);
            result = QString::fromStdString(text);
        }
    }
    // onRead sees every read, including reads that found nothing, together with the exact text
    // that is returned.
    if (onRead)
        onRead(path, result);
    return result;
}

bool JsonPathReader::hasText(const QString &path) const
{
    if (!d->document)
        return false;
    const JsonIndex &document = *d->document;
    const int node = walk(document, path);
    if (node < 0 || document.kind(node) == JsonIndex::Kind::Null)
        return false;
    // An empty string counts as no text, just as in text(). Other kinds count as text without
    // being written out.
    return document.kind(node) != JsonIndex::Kind::String || !document.value(node).isEmpty();
}

int JsonPathReader::arraySize(const QString &path) const
{
    if (!d->document)
        return -1;
    const int node = walk(*d->document, path);
    return node >= 0 && d->document->kind(node) == JsonIndex::Kind::Array ? d->document->count(node)
                                                                          : -1;
}

QString JsonPathReader::OneLine(const QString &value)
{
    // Keeps every character from U+0020 up, except DEL, NEL and the Unicode line and paragraph
    // separators.
    const auto keeps = [](char16_t u) {
        return u >= 0x20 && u != 0x7F && u != 0x85 && u != 0x2028 && u != 0x2029;
    };
    // Most values are one line already: shared, not copied.
    if (std::all_of(value.cbegin(), value.cend(), [&](QChar c) { return keeps(c.unicode()); }))
        return value;
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        // Line breaks, tabs, NEL and the Unicode separators become a blank, and the other control
        // characters and DEL are dropped. For example, "a\r\nb" gives "a  b" with two blanks.
        if (u == u'\r' || u == u'\n' || u == u'\t' || u == 0x85 || u == 0x2028 || u == 0x2029)
            out += u' ';
        else if (u >= 0x20 && u != 0x7F)
            out += c;
    }
    return out;
}
