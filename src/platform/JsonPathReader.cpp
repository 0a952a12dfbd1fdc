#include "JsonPathReader.h"

#include "platform/MessageSink.h"

#include <QHashFunctions>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Scalars keep the JSON library's value, so that numbers read back in its
// form; arrays and objects are our own.
using json = nlohmann::json;

// Deeper documents are refused while they are read: nothing that walks the
// tree (copying, writing, freeing) then recurses without bound. Real
// records are a few levels deep.
constexpr std::size_t kMaxDepth = 256;
// Objects with more members find names through a hash index; smaller ones
// by a scan, which is cheaper there.
constexpr std::size_t kIndexFrom = 16;

// Names hashed with the process's random seed, so that names chosen to
// collide cannot make the index a list.
struct SeededHash
{
    std::size_t operator()(const std::string &name) const noexcept
    {
        return qHash(QByteArrayView(name.data(), qsizetype(name.size())), QHashSeed::globalSeed());
    }
};
using NameIndex = std::unordered_map<std::string, std::size_t, SeededHash>;

// One value of the document. Objects keep their members in document order;
// building and reading stay linear in the size of the text however many
// members an object has.
struct Value
{
    enum class Kind : unsigned char { Scalar, Array, Object };
    Kind kind = Kind::Scalar;
    json scalar;                    // null, boolean, number or string
    std::vector<Value> items;       // the elements, or the members' values
    std::vector<std::string> names; // the members' names, beside items
    std::unique_ptr<NameIndex> index;

    const Value *member(const std::string &name) const
    {
        const std::optional<std::size_t> at = find(name);
        return at ? &items[*at] : nullptr;
    }

    // A member named twice keeps its first place and takes the last value.
    Value &addMember(std::string name)
    {
        if (const std::optional<std::size_t> at = find(name)) {
            items[*at] = Value();
            return items[*at];
        }
        if (index)
            index->emplace(name, names.size());
        names.push_back(std::move(name));
        items.emplace_back();
        if (!index && names.size() >= kIndexFrom) {
            index = std::make_unique<NameIndex>();
            index->reserve(names.size() * 2);
            for (std::size_t i = 0; i < names.size(); ++i)
                index->emplace(names[i], i);
        }
        return items.back();
    }

private:
    std::optional<std::size_t> find(const std::string &name) const
    {
        if (index) {
            const auto it = index->find(name);
            return it == index->end() ? std::nullopt : std::optional<std::size_t>(it->second);
        }
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return i;
        return std::nullopt;
    }
};

// JSON text as the JSON library writes it: compact, or with each member and
// element on a line of its own, indent blanks deeper per level (recursion
// bounded by kMaxDepth).
void dump(const Value &value, std::string &out, int indent = -1, int depth = 0)
{
    switch (value.kind) {
    case Value::Kind::Scalar:
        // Invalid UTF-8 cannot come from a parsed document; replace rather
        // than throw all the same.
        out += value.scalar.dump(-1, ' ', false, json::error_handler_t::replace);
        return;
    case Value::Kind::Array:
    case Value::Kind::Object: {
        const bool object = value.kind == Value::Kind::Object;
        out += object ? '{' : '[';
        if (value.items.empty()) {
            out += object ? '}' : ']';
            return;
        }
        for (std::size_t i = 0; i < value.items.size(); ++i) {
            if (i > 0)
                out += ',';
            if (indent >= 0) {
                out += '\n';
                out.append(std::size_t(indent) * std::size_t(depth + 1), ' ');
            }
            if (object) {
                out += json(value.names[i]).dump(-1, ' ', false, json::error_handler_t::replace);
                out += indent >= 0 ? ": " : ":";
            }
            dump(value.items[i], out, indent, depth + 1);
        }
        if (indent >= 0) {
            out += '\n';
            out.append(std::size_t(indent) * std::size_t(depth), ' ');
        }
        out += object ? '}' : ']';
        return;
    }
    }
}

// Builds the tree from the JSON library's event parser, which reads without
// recursion.
class Builder
{
public:
    explicit Builder(Value &root)
        : m_root(root)
    {}
    const QString &error() const { return m_error; }

    bool null() { return put(json()); }
    bool boolean(bool v) { return put(json(v)); }
    bool number_integer(json::number_integer_t v) { return put(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return put(json(v)); }
    bool number_float(json::number_float_t v, const json::string_t &) { return put(json(v)); }
    bool string(json::string_t &v) { return put(json(std::move(v))); }
    bool binary(json::binary_t &) { return false; } // JSON text holds none
    bool start_object(std::size_t) { return open(Value::Kind::Object); }
    bool start_array(std::size_t) { return open(Value::Kind::Array); }
    bool key(json::string_t &name)
    {
        m_name = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e)
    {
        m_error = MessageExcerpt(QString::fromUtf8(e.what()));
        return false;
    }

private:
    // Where the next value goes. Only the innermost open container grows, so
    // the containers on the stack never move while they are open.
    Value &slot()
    {
        if (m_open.empty())
            return m_root;
        Value &top = *m_open.back();
        if (top.kind == Value::Kind::Object)
            return top.addMember(std::move(m_name));
        top.items.emplace_back();
        return top.items.back();
    }
    bool put(json scalar)
    {
        slot().scalar = std::move(scalar);
        return true;
    }
    bool open(Value::Kind kind)
    {
        if (m_open.size() >= kMaxDepth) {
            m_error = u"the JSON text is nested deeper than %1 levels"_s.arg(kMaxDepth);
            return false;
        }
        Value &value = slot();
        value.kind = kind;
        m_open.push_back(&value);
        return true;
    }
    bool close()
    {
        m_open.pop_back();
        return true;
    }

    Value &m_root;
    std::vector<Value *> m_open;
    std::string m_name;
    QString m_error;
};

} // namespace

struct JsonPathReader::Impl
{
    Value document;
    bool parsed = false;
    QString error;
};

namespace {

using Step = std::variant<std::string, std::size_t>;

// Splits a path into member names and indexes; nullopt when it is not well
// formed (an unclosed or non-numeric index, a stray "]", an empty name).
std::optional<std::vector<Step>> parsePath(const QString &path)
{
    const std::string p = path.toStdString();
    std::vector<Step> steps;
    std::size_t i = 0;
    const std::size_t n = p.size();
    if (n == 0)
        return std::nullopt;
    bool expectName = p[0] != '[';
    while (i < n) {
        if (p[i] == '[') {
            const std::size_t close = p.find(']', i);
            if (close == std::string::npos || close == i + 1)
                return std::nullopt;
            std::size_t index = 0;
            for (std::size_t k = i + 1; k < close; ++k) {
                if (p[k] < '0' || p[k] > '9' || index > (std::size_t(1) << 40))
                    return std::nullopt;
                index = index * 10 + std::size_t(p[k] - '0');
            }
            steps.emplace_back(index);
            i = close + 1;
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
        while (end < n && p[end] != '.' && p[end] != '[') {
            if (p[end] == ']')
                return std::nullopt;
            ++end;
        }
        if (end == i)
            return std::nullopt;
        steps.emplace_back(p.substr(i, end - i));
        i = end;
        if (i < n && p[i] == '.') {
            ++i;
            if (i == n)
                return std::nullopt;
        } else {
            expectName = false;
        }
    }
    return steps;
}

const Value *walk(const Value &root, const QString &path)
{
    const auto steps = parsePath(path);
    if (!steps)
        return nullptr;
    const Value *node = &root;
    for (const Step &step : *steps) {
        if (const auto *name = std::get_if<std::string>(&step)) {
            if (node->kind != Value::Kind::Object)
                return nullptr;
            node = node->member(*name);
            if (!node)
                return nullptr;
        } else {
            const std::size_t index = std::get<std::size_t>(step);
            if (node->kind != Value::Kind::Array || index >= node->items.size())
                return nullptr;
            node = &node->items[index];
        }
    }
    return node;
}

} // namespace

JsonPathReader::JsonPathReader()
    : d(std::make_unique<Impl>())
{}

JsonPathReader::~JsonPathReader() = default;

bool JsonPathReader::parse(const QString &text)
{
    return parse(text.toUtf8());
}

bool JsonPathReader::parse(const QByteArray &utf8)
{
    d->document = Value();
    d->parsed = false;
    d->error.clear();
    Value document;
    Builder builder(document);
    bool ok = false;
    try {
        ok = json::sax_parse(utf8.cbegin(), utf8.cend(), &builder);
    } catch (const std::exception &e) {
        // Out of memory, or a fault of the parser: the text is not read.
        d->error = MessageExcerpt(QString::fromUtf8(e.what()));
        return false;
    }
    if (!ok) {
        d->error = builder.error().isEmpty() ? u"the JSON text cannot be read"_s : builder.error();
        return false;
    }
    d->document = std::move(document);
    d->parsed = true;
    return true;
}

bool JsonPathReader::isParsed() const
{
    return d->parsed;
}

QString JsonPathReader::parseError() const
{
    return d->error;
}

QString JsonPathReader::indentedText() const
{
    if (!d->parsed)
        return {};
    std::string text;
    dump(d->document, text, 2);
    return QString::fromStdString(text);
}

QString JsonPathReader::text(const QString &path) const
{
    QString result;
    if (d->parsed) {
        if (const Value *node = walk(d->document, path)) {
            if (node->kind == Value::Kind::Scalar && node->scalar.is_string()) {
                result = QString::fromStdString(node->scalar.get_ref<const std::string &>());
            } else if (node->kind != Value::Kind::Scalar || !node->scalar.is_null()) {
                std::string text;
                dump(*node, text);
                result = QString::fromStdString(text);
            }
        }
    }
    if (onRead)
        onRead(path, result);
    return result;
}

int JsonPathReader::arraySize(const QString &path) const
{
    if (!d->parsed)
        return -1;
    const Value *node = walk(d->document, path);
    return node && node->kind == Value::Kind::Array ? int(node->items.size()) : -1;
}

QString JsonPathReader::OneLine(const QString &value)
{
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
        if (u == u'\r' || u == u'\n' || u == u'\t' || u == 0x85 || u == 0x2028 || u == 0x2029)
            out += u' ';
        else if (u >= 0x20 && u != 0x7F)
            out += c;
    }
    return out;
}

QList<JsonPathReader::Node> JsonPathReader::nodes(const QString &rootName) const
{
    QList<Node> out;
    if (!d->parsed)
        return out;
    struct Pending
    {
        const Value *value;
        int parent;
        int depth;
        int index;
        QString name;
    };
    // Counted first: a list of millions of nodes is not moved as it grows.
    qsizetype count = 0;
    for (std::vector<const Value *> walk{&d->document}; !walk.empty();) {
        const Value *v = walk.back();
        walk.pop_back();
        ++count;
        for (const Value &item : v->items)
            walk.push_back(&item);
    }
    out.reserve(count);
    std::vector<Pending> pending{{&d->document, -1, 0, -1, rootName}};
    while (!pending.empty()) {
        Pending p = std::move(pending.back());
        pending.pop_back();
        Node node;
        node.parent = p.parent;
        node.depth = p.depth;
        node.index = p.index;
        node.name = std::move(p.name);
        const Value &v = *p.value;
        node.children = int(v.items.size());
        if (v.kind == Value::Kind::Scalar) {
            std::string text;
            dump(v, text);
            node.json = QString::fromStdString(text);
            if (v.scalar.is_null()) {
                node.kind = Node::Kind::Null;
                node.value = node.json;
            } else if (v.scalar.is_string()) {
                node.kind = Node::Kind::String;
                node.value = QString::fromStdString(v.scalar.get_ref<const std::string &>());
            } else {
                node.kind = Node::Kind::Scalar;
                node.value = node.json;
            }
        } else {
            node.kind = v.kind == Value::Kind::Object ? Node::Kind::Object : Node::Kind::Array;
            if (v.items.empty()) {
                node.json = node.kind == Node::Kind::Object ? u"{}"_s : u"[]"_s;
                node.value = node.json;
            }
        }
        const int at = int(out.size());
        out.append(std::move(node));
        // Children go on in reverse, so that the first is taken next.
        for (std::size_t i = v.items.size(); i-- > 0;) {
            const bool object = v.kind == Value::Kind::Object;
            pending.push_back({&v.items[i], at, p.depth + 1, object ? -1 : int(i),
                               object ? QString::fromStdString(v.names[i]) : QString::number(i)});
        }
    }
    return out;
}
