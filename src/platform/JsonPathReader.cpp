#include "JsonPathReader.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>
#include <vector>

using json = nlohmann::ordered_json;

struct JsonPathReader::Impl
{
    json document;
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

const json *walk(const json &root, const QString &path)
{
    const auto steps = parsePath(path);
    if (!steps)
        return nullptr;
    const json *node = &root;
    for (const Step &step : *steps) {
        if (const auto *name = std::get_if<std::string>(&step)) {
            if (!node->is_object())
                return nullptr;
            const auto it = node->find(*name);
            if (it == node->end())
                return nullptr;
            node = &*it;
        } else {
            const std::size_t index = std::get<std::size_t>(step);
            if (!node->is_array() || index >= node->size())
                return nullptr;
            node = &(*node)[index];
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
    d->document = json();
    d->parsed = false;
    d->error.clear();
    try {
        d->document = json::parse(utf8.cbegin(), utf8.cend());
        d->parsed = true;
    } catch (const json::exception &e) {
        d->document = json();
        d->error = QString::fromUtf8(e.what());
    }
    return d->parsed;
}

bool JsonPathReader::isParsed() const
{
    return d->parsed;
}

QString JsonPathReader::parseError() const
{
    return d->error;
}

QString JsonPathReader::text(const QString &path) const
{
    QString result;
    if (d->parsed) {
        if (const json *node = walk(d->document, path)) {
            if (node->is_string())
                result = QString::fromStdString(node->get_ref<const std::string &>());
            else if (!node->is_null())
                // Invalid UTF-8 cannot come from a parsed document; replace
                // rather than throw all the same.
                result = QString::fromStdString(
                    node->dump(-1, ' ', false, json::error_handler_t::replace));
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
    const json *node = walk(d->document, path);
    return node && node->is_array() ? int(node->size()) : -1;
}

QString JsonPathReader::OneLine(const QString &value)
{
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
