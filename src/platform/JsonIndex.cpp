/*
 * Builds a compact index over a UTF-8 JSON text in one pass, then answers questions about it by
 * reading the kept text again. A hand-written scanner checks the text and records one node per
 * value: its start offset, its name offset or element place, its parent and its child count.
 * linkChildren then lists each container's children side by side in m_children. dropRepeatedNames
 * removes repeated member names and builds sorted member lists for large objects. Readers decode
 * strings and numbers only on demand. When the scanner rejects a text, the JSON library's SAX
 * parser is run only for its error message. The accessors index m_nodes without checks, so parse
 * must have succeeded first.
 */
#include "JsonIndex.h"

#include "platform/MessageSink.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <deque>
#include <limits>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace {

using json = nlohmann::json;

// Objects with more members find names through a sorted list; smaller ones
// by a scan, which is cheaper there.
constexpr std::uint32_t kSortedFrom = 16;

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

const char *skipBlanks(const char *p, const char *end)
{
    while (p != end && isBlank(*p))
        ++p;
    return p;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The four hex digits after "\u", -1 when they are not.
int hex4(const char *p, const char *end)
{
    // Fewer than four bytes left means the escape is cut short.
    if (end - p < 4)
        return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hexDigit(p[i]);
        if (d < 0)
            return -1;
        // For example, "00e9" gives ((0*16+0)*16+14)*16+9 = 233.
        v = v * 16 + d;
    }
    return v;
}

// The bytes of one UTF-8 sequence that begins with lead (RFC 3629), 0 when
// lead and the bytes after it are not one.
int utf8Length(const unsigned char *p, const unsigned char *end)
{
    const unsigned char lead = p[0];
    int n = 0;
    // low and high bound the second byte. They are narrowed for E0 and F0 to refuse overlong
    // forms, for ED to refuse surrogates, and for F4 to stay at or below U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    // C0, C1 and F5 and above never start a valid sequence, so they fall to the final else.
    if (lead >= 0xC2 && lead <= 0xDF)
        n = 2;
    else if (lead == 0xE0)
        n = 3, low = 0xA0;
    else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        n = 3;
    else if (lead == 0xED)
        n = 3, high = 0x9F;
    else if (lead == 0xF0)
        n = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3)
        n = 4;
    else if (lead == 0xF4)
        n = 4, high = 0x8F;
    else
        return 0;
    // For example, ED A0 80 would encode a surrogate; its second byte A0 is above 9F, so the
    // result is 0.
    if (end - p < n || p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return n;
}

// A string from its opening quote: the byte after its closing quote, null
// when it is not a JSON string. escaped tells whether it holds an escape.
const char *scanString(const char *p, const char *end, bool &escaped)
{
    escaped = false;
    // The caller has already seen the opening quote at p.
    ++p;
    while (p != end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"')
            return p + 1;
        // Raw control bytes must be escaped inside a JSON string.
        if (c < 0x20)
            return nullptr;
        // Plain ASCII other than a backslash is the common case and needs no further check.
        if (c < 0x80 && c != '\\') {
            ++p;
            continue;
        }
        if (c >= 0x80) {
            const int n = utf8Length(reinterpret_cast<const unsigned char *>(p),
                                     reinterpret_cast<const unsigned char *>(end));
            if (n == 0)
                return nullptr;
            p += n;
            continue;
        }
        // Set as soon as any escape appears, so readers know they must decode the string instead
        // of slicing it.
        escaped = true;
        if (++p == end)
            return nullptr;
        switch (*p) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            ++p;
            continue;
        case 'u': {
            const int u = hex4(p + 1, end);
            // A low surrogate that has no high surrogate before it is refused.
            if (u < 0 || (u >= 0xDC00 && u <= 0xDFFF))
                return nullptr;
            p += 5;
            if (u >= 0xD800 && u <= 0xDBFF) {
                // A high surrogate comes with its low one.
                if (end - p < 6 || p[0] != '\\' || p[1] != 'u')
                    return nullptr;
                const int low = hex4(p + 2, end);
                if (low < 0xDC00 || low > 0xDFFF)
                    return nullptr;
                p += 6;
            }
            continue;
        }
        default:
            return nullptr;
        }
    }
    // The text ended before the closing quote.
    return nullptr;
}

void appendUtf8(std::string &out, std::uint32_t u)
{
    // For example, u = 0xE9 gives 0xC0|3 = C3, then 0x80|0x29 = A9.
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xF0 | (u >> 18));
        out += char(0x80 | ((u >> 12) & 0x3F));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

// The characters of a string checked by scanString, from its opening quote
// to the byte after its closing one.
void decodeString(const char *p, const char *end, std::string &out)
{
    // The input has already passed scanString, so no check is repeated here.
    out.clear();
    ++p;
    // end now points at the closing quote, so the loop stops before copying it.
    --end;
    while (p != end) {
        const char *plain = p;
        // Each run of bytes between escapes is copied with one append.
        while (p != end && *p != '\\')
            ++p;
        out.append(plain, std::size_t(p - plain));
        if (p == end)
            break;
        ++p;
        const char c = *p++;
        switch (c) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            std::uint32_t u = std::uint32_t(hex4(p, end));
            p += 4;
            if (u >= 0xD800 && u <= 0xDBFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (std::uint32_t(hex4(p + 2, end)) - 0xDC00);
                p += 6;
            }
            appendUtf8(out, u);
            break;
        }
        default: // '"', '\\', '/'
            out += c;
        }
    }
}

// A string's characters written as the JSON library writes them: quotes,
// backslashes and control characters escaped, all else as it is.
void writeEscaped(std::string_view text, std::string &out)
{
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                static constexpr char digits[] = "0123456789abcdef";
                out += "\\u00";
                out += digits[(c >> 4) & 0xF];
                out += digits[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// A number from its first byte: the byte after it, null when it is not a
// JSON number or is too large for a double. simple tells that it is an
// integer the JSON library writes back as it stands.
const char *scanNumber(const char *p, const char *end, bool &simple)
{
    const char *begin = p;
    if (*p == '-')
        ++p;
    if (p == end || *p < '0' || *p > '9')
        return nullptr;
    const char *digits = p;
    // A leading zero ends the integer part. "012" therefore scans as "0", and the parse fails on
    // the "12" that is left.
    if (*p == '0')
        ++p;
    else
        while (p != end && *p >= '0' && *p <= '9')
            ++p;
    const char *intEnd = p;
    bool fraction = false, exponent = false;
    if (p != end && *p == '.') {
        fraction = true;
        ++p;
        if (p == end || *p < '0' || *p > '9')
            return nullptr;
        while (p != end && *p >= '0' && *p <= '9')
            ++p;
    }
    if (p != end && (*p == 'e' || *p == 'E')) {
        exponent = true;
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || *p < '0' || *p > '9')
            return nullptr;
        while (p != end && *p >= '0' && *p <= '9')
            ++p;
    }
    const bool negativeZero = *begin == '-' && intEnd - digits == 1 && *digits == '0';
    // At most 18 digits always fits a 64-bit integer. Negative zero is kept out so that
    // writeScalar sends it through the library.
    simple = !fraction && !exponent && intEnd - digits <= 18 && !negativeZero;
    if (simple || negativeZero)
        return p;
    // The library reads other numbers as doubles and refuses those that
    // overflow one; a number too small for one reads as zero.
    double value = 0;
    // The range is only checked for fractions, exponents and integers longer than 18 digits. For
    // example, "1e400" gives result_out_of_range.
    const auto [at, ec] = std::from_chars(begin, p, value);
    // from_chars reports both overflow and underflow this way, so the magnitude has to be worked
    // out separately.
    if (ec == std::errc::result_out_of_range) {
        // The power of ten of the first significant digit tells which way.
        long power = 0;
        const char *d = digits;
        if (*d != '0') {
            // For example, "123e400" gives power 2, then 402 after the exponent, so it is refused.
            power = long(intEnd - digits) - 1;
        } else if (fraction) {
            d = intEnd + 1;
            // For "0.00012e-400", power runs -1, -2, -3, -4, then -404 after the exponent, so it
            // reads as zero.
            power = -1;
            while (d != p && *d == '0')
                ++d, --power;
            // A fraction of zeros only makes the value zero, whatever the exponent.
            if (d == p || *d < '0' || *d > '9')
                return p; // zero
        } else {
            return p;
        }
        if (exponent) {
            const char *e = std::find_if(intEnd, p, [](char c) { return c == 'e' || c == 'E'; });
            long shift = 0;
            // The '+' is skipped because from_chars does not accept it for integers. An exponent
            // too long for a long is clamped to ±2^40, so its sign still decides.
            if (std::from_chars(e + 1 + (e[1] == '+'), p, shift).ec != std::errc())
                shift = e[1] == '-' ? -(1L << 40) : 1L << 40;
            power += shift;
        }
        if (power > 0)
            return nullptr;
    } else if (ec != std::errc() || at != p) {
        // Any other failure, or a conversion that stops before the scanned end, is refused.
        return nullptr;
    }
    return p;
}

const char *scanLiteral(const char *p, const char *end, std::string_view word)
{
    // The bytes must match exactly, so a truncated "tru" at the end of the text fails.
    if (std::size_t(end - p) < word.size() || std::string_view(p, word.size()) != word)
        return nullptr;
    return p + word.size();
}

// The JSON library's own account of a text it cannot read, which names the
// place and what was expected there.
class ErrorOnly : public nlohmann::json_sax<json>
{
public:
    // Every value event is accepted; only parse_error matters. It keeps the library's message,
    // passed through MessageExcerpt, and returns false to stop parsing.
    QString message;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t &) override { return true; }
    bool string(string_t &) override { return true; }
    bool binary(binary_t &) override { return false; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t &) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string &,
                     const nlohmann::detail::exception &e) override
    {
        message = MessageExcerpt(QString::fromUtf8(e.what()));
        return false;
    }
};

} // namespace

bool JsonIndex::fail(const QString &why)
{
    // Clearing the nodes makes isParsed() false. shrink_to_fit gives back the child list's memory.
    // The function returns false so callers can write return fail(...).
    m_nodes.clear();
    m_children.clear();
    m_children.shrink_to_fit();
    m_sortedAt.clear();
    m_sorted.clear();
    m_text.clear();
    m_error = why;
    return false;
}

bool JsonIndex::parse(const QByteArray &utf8)
{
    // Drops any previous document and error before reading.
    fail(QString());
    // Offsets are stored as uint32, so the text must stay below 2^32-1 bytes.
    if (quint64(utf8.size()) >= std::numeric_limits<std::uint32_t>::max())
        return fail(u"the JSON text is larger than 4 GiB"_s);
    const char *const base = utf8.constData();
    const char *const end = base + utf8.size();
    const char *p = base;
    // Offsets stay relative to base, so they count the three mark bytes.
    if (utf8.startsWith("\xEF\xBB\xBF"))
        p += 3;
    std::vector<std::int32_t> open; // the containers not closed yet
    // The offset of the member name most recently read by readKey, used by add for the next value.
    std::uint32_t key = 0;
    // An element's k is its parent's count so far, which is its index. A member's k is its name
    // offset. The root gets parent -1.
    const auto add = [&](const char *at) {
        const std::int32_t parent = open.empty() ? -1 : open.back();
        std::uint32_t k = key;
        if (parent >= 0) {
            Node &up = m_nodes[std::size_t(parent)];
            if (base[up.start] == '[')
                k = up.count;
            ++up.count;
        }
        // Node numbers are stored as int32.
        if (m_nodes.size() >= std::size_t(std::numeric_limits<std::int32_t>::max()))
            return false;
        m_nodes.push_back({std::uint32_t(at - base), k, parent, 0, 0});
        return true;
    };
    // A member's name and its colon, leaving p at its value.
    const auto readKey = [&]() {
        p = skipBlanks(p, end);
        if (p == end || *p != '"')
            return false;
        key = std::uint32_t(p - base);
        bool escaped = false;
        p = scanString(p, end, escaped);
        if (!p)
            return false;
        p = skipBlanks(p, end);
        if (p == end || *p != ':')
            return false;
        ++p;
        return true;
    };
    bool done = false;
    // Each pass reads one value. An opened container is pushed on open, and the loop continues
    // with its first child.
    for (;;) {
        // A value.
        p = skipBlanks(p, end);
        if (p == end)
            break;
        if (!add(p))
            return fail(u"the JSON text holds more than %1 values"_s.arg(
                std::numeric_limits<std::int32_t>::max()));
        const char c = *p;
        bool ok = true;
        if (c == '{' || c == '[') {
            // open.size() is the current nesting, so the limit is checked before pushing.
            if (open.size() >= std::size_t(kMaxDepth))
                return fail(u"the JSON text is nested deeper than %1 levels"_s.arg(kMaxDepth));
            open.push_back(std::int32_t(m_nodes.size() - 1));
            p = skipBlanks(p + 1, end);
            // An empty container closes at once and then goes on to the separator handling below.
            if (p != end && *p == (c == '{' ? '}' : ']')) {
                open.pop_back();
                ++p;
            } else if (c == '{') {
                if (!readKey())
                    break;
                continue;
            } else {
                continue;
            }
        } else if (c == '"') {
            bool escaped = false;
            p = scanString(p, end, escaped);
            ok = p != nullptr;
        } else if (c == 't') {
            ok = (p = scanLiteral(p, end, "true")) != nullptr;
        } else if (c == 'f') {
            ok = (p = scanLiteral(p, end, "false")) != nullptr;
        } else if (c == 'n') {
            ok = (p = scanLiteral(p, end, "null")) != nullptr;
        } else {
            bool simple = false;
            // Any other first byte fails. A trailing comma such as "[1,]" ends up here on ']' and
            // fails.
            ok = (c == '-' || (c >= '0' && c <= '9')) && (p = scanNumber(p, end, simple));
        }
        if (!ok)
            break;
        // After a value: the next one, or the end of its containers.
        bool next = false;
        // Closes every container that ends here; for example, "[[1]]" pops two after the 1.
        while (!open.empty()) {
            p = skipBlanks(p, end);
            if (p == end)
                break;
            const bool object = base[m_nodes[std::size_t(open.back())].start] == '{';
            if (*p == ',') {
                ++p;
                // In an object a comma must be followed by a name and a colon; in an array, by the
                // next value.
                next = !object || readKey();
                break;
            }
            if (*p != (object ? '}' : ']'))
                break;
            open.pop_back();
            ++p;
        }
        if (next)
            continue;
        // Succeeds only when all containers are closed and nothing but blanks follows, so "1 2"
        // fails.
        done = open.empty() && skipBlanks(p, end) == end;
        break;
    }
    if (!done) {
        // The library says where and why.
        ErrorOnly why;
        try {
            json::sax_parse(utf8.cbegin(), utf8.cend(), &why);
        } catch (const std::exception &e) {
            why.message = MessageExcerpt(QString::fromUtf8(e.what()));
        }
        // p may be null after a failed scan; the fallback then names byte 0.
        return fail(why.message.isEmpty()
                        ? u"the JSON text cannot be read at byte %1"_s.arg(p ? p - base : 0)
                        : why.message);
    }
    m_text = utf8;
    // Must come after m_text is set, because linkChildren reads the kept text.
    linkChildren();
    return true;
}

void JsonIndex::linkChildren()
{
    // Each container's members or elements, listed together in order.
    // Each count is counted again as the list is filled.
    std::uint32_t at = 0;
    // Running sums of the counts give each node's first slot. For example, a root with 2 children
    // gets slots 0 and 1, and its first child, with 3 children, gets slots 2 to 4. Counts are
    // reset to be filled in again.
    for (std::size_t i = 0; i < m_nodes.size(); ++i) {
        Node &node = m_nodes[i];
        node.children = at;
        at += node.count;
        node.count = 0;
    }
    m_children.assign(at, 0);
    // Starts at 1 because the root has no parent. Nodes are in document order, so each list
    // follows the text.
    for (std::size_t i = 1; i < m_nodes.size(); ++i) {
        Node &parent = m_nodes[std::size_t(m_nodes[i].parent)];
        m_children[parent.children + parent.count++] = std::int32_t(i);
    }
    const char *base = m_text.constData();
    // Only objects with two or more members can repeat a name.
    for (std::size_t i = 0; i < m_nodes.size(); ++i)
        if (base[m_nodes[i].start] == '{' && m_nodes[i].count > 1)
            dropRepeatedNames(int(i));
}

std::string_view JsonIndex::keyOf(int node, std::string &scratch) const
{
    const char *base = m_text.constData();
    const char *begin = base + m_nodes[std::size_t(node)].key;
    bool escaped = false;
    const char *after = scanString(begin, base + m_text.size(), escaped);
    // An unescaped name is a view into m_text. An escaped one lives in scratch and is valid only
    // until scratch changes.
    if (!escaped)
        return {begin + 1, std::size_t(after - begin - 2)};
    decodeString(begin, after, scratch);
    return scratch;
}

void JsonIndex::dropRepeatedNames(int object)
{
    Node &o = m_nodes[std::size_t(object)];
    std::int32_t *members = m_children.data() + o.children;
    const std::uint32_t n = o.count;
    // A deque keeps earlier strings in place as more are added, so the views in names stay valid.
    std::deque<std::string> decoded;
    std::vector<std::string_view> names(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::string scratch;
        names[i] = keyOf(members[i], scratch);
        // A view pointing into scratch means the name was decoded, so it is moved to the deque and
        // the view is taken from there.
        if (!scratch.empty() && names[i].data() == scratch.data())
            names[i] = decoded.emplace_back(std::move(scratch));
    }
    // The members' places, by name and then by place.
    std::vector<std::uint32_t> order(n);
    for (std::uint32_t i = 0; i < n; ++i)
        order[i] = i;
    bool repeated = false;
    // Small objects are compared pair by pair. Large ones are sorted, and stable_sort keeps equal
    // names in document order.
    if (n < kSortedFrom) {
        for (std::uint32_t i = 1; i < n && !repeated; ++i)
            for (std::uint32_t j = 0; j < i && !repeated; ++j)
                repeated = names[i] == names[j];
    } else {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t x, std::uint32_t y) { return names[x] < names[y]; });
        for (std::uint32_t i = 1; i < n && !repeated; ++i)
            repeated = names[order[i]] == names[order[i - 1]];
    }
    if (repeated) {
        // Each name at its first place with its last value.
        std::vector<std::uint32_t> kept;
        std::unordered_map<std::string_view, std::size_t> first;
        // For names a, b, a: kept becomes [0, 1], then kept[0] becomes 2. The members are
        // therefore [third, second], so a keeps its first place and takes its last value.
        for (std::uint32_t i = 0; i < n; ++i) {
            const auto [at, added] = first.emplace(names[i], kept.size());
            if (added)
                kept.push_back(i);
            else
                kept[at->second] = i;
        }
        std::vector<std::int32_t> keptMembers;
        std::vector<std::string_view> keptNames;
        for (const std::uint32_t i : kept) {
            keptMembers.push_back(members[i]);
            keptNames.push_back(names[i]);
        }
        // The kept members overwrite the start of the object's slots; the slots past the new count
        // are no longer read.
        std::copy(keptMembers.begin(), keptMembers.end(), members);
        o.count = std::uint32_t(kept.size());
        names = std::move(keptNames);
        order.resize(o.count);
        for (std::uint32_t i = 0; i < o.count; ++i)
            order[i] = i;
        // Sorted again so that member() can search the remaining names.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t x, std::uint32_t y) { return names[x] < names[y]; });
    }
    // Objects are visited in increasing order, so m_sortedAt stays sorted by object for the binary
    // search in member().
    if (o.count >= kSortedFrom) {
        m_sortedAt.emplace_back(object, std::uint32_t(m_sorted.size()));
        for (const std::uint32_t i : order)
            m_sorted.push_back(members[i]);
    }
}

JsonIndex::Kind JsonIndex::kind(int node) const
{
    // parse accepted the text, so any first byte not listed here starts a number.
    switch (m_text.at(m_nodes[std::size_t(node)].start)) {
    case '{':
        return Kind::Object;
    case '[':
        return Kind::Array;
    case '"':
        return Kind::String;
    case 'n':
        return Kind::Null;
    case 't':
    case 'f':
        return Kind::Boolean;
    default:
        return Kind::Number;
    }
}

int JsonIndex::position(int node) const
{
    const int up = parent(node);
    // An element's key field holds its place in the array.
    return up >= 0 && kind(up) == Kind::Array ? int(m_nodes[std::size_t(node)].key) : -1;
}

int JsonIndex::depth(int node) const
{
    int levels = 0;
    // The cost grows with depth, which kMaxDepth bounds.
    for (int at = parent(node); at >= 0; at = parent(at))
        ++levels;
    return levels;
}

QString JsonIndex::name(int node, const QString &rootName) const
{
    const int up = parent(node);
    if (up < 0)
        return rootName;
    if (kind(up) == Kind::Array)
        return QString::number(m_nodes[std::size_t(node)].key);
    std::string scratch;
    const std::string_view key = keyOf(node, scratch);
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

int JsonIndex::member(int object, std::string_view name) const
{
    if (kind(object) != Kind::Object)
        return -1;
    const Node &o = m_nodes[std::size_t(object)];
    std::string scratch;
    // Repeated names are already gone, so the first match is the only one.
    if (o.count < kSortedFrom) {
        for (std::uint32_t i = 0; i < o.count; ++i)
            if (keyOf(child(object, int(i)), scratch) == name)
                return child(object, int(i));
        return -1;
    }
    // Every object with at least kSortedFrom members got an entry in dropRepeatedNames.
    const auto at = std::lower_bound(
        m_sortedAt.begin(), m_sortedAt.end(), object,
        [](const std::pair<std::int32_t, std::uint32_t> &entry, int o) { return entry.first < o; });
    const auto first = m_sorted.begin() + at->second;
    const auto found =
        std::lower_bound(first, first + o.count, name,
                         [&](std::int32_t m, std::string_view n) { return keyOf(m, scratch) < n; });
    return found != first + o.count && keyOf(*found, scratch) == name ? *found : -1;
}

void JsonIndex::writeScalar(int node, std::string &out) const
{
    const char *base = m_text.constData();
    const char *end = base + m_text.size();
    const char *begin = base + m_nodes[std::size_t(node)].start;
    switch (kind(node)) {
    case Kind::Null:
        out += "null";
        return;
    case Kind::Boolean:
        out += *begin == 't' ? "true" : "false";
        return;
    case Kind::String: {
        bool escaped = false;
        const char *after = scanString(begin, end, escaped);
        if (!escaped) {
            // A string without escapes is copied as it stands, quotes included.
            out.append(begin, std::size_t(after - begin));
            return;
        }
        std::string text;
        decodeString(begin, after, text);
        writeEscaped(text, out);
        return;
    }
    case Kind::Number: {
        bool simple = false;
        const char *after = scanNumber(begin, end, simple);
        if (simple) {
            out.append(begin, std::size_t(after - begin));
            return;
        }
        // Fractions and large numbers as the library writes them back.
        out += json::parse(begin, after).dump();
        return;
    }
    case Kind::Array:
    case Kind::Object:
        // Only empty containers reach this case.
        out += kind(node) == Kind::Object ? "{}" : "[]";
        return;
    }
}

QString JsonIndex::json(int node) const
{
    const Kind k = kind(node);
    // A container with members has no one-line form, so an empty QString is returned.
    if ((k == Kind::Array || k == Kind::Object) && count(node) > 0)
        return {};
    std::string out;
    writeScalar(node, out);
    return QString::fromStdString(out);
}

QString JsonIndex::value(int node) const
{
    if (kind(node) != Kind::String)
        return json(node);
    const char *base = m_text.constData();
    const char *begin = base + m_nodes[std::size_t(node)].start;
    bool escaped = false;
    const char *after = scanString(begin, base + m_text.size(), escaped);
    if (!escaped)
        return QString::fromUtf8(begin + 1, after - begin - 2);
    std::string text;
    decodeString(begin, after, text);
    return QString::fromStdString(text);
}

void JsonIndex::write(int node, std::string &out, int indent) const
{
    writeAt(node, out, indent, 0);
}

void JsonIndex::writeAt(int node, std::string &out, int indent, int level) const
{
    // Recursion is bounded by the depth a document may have.
    const Kind k = kind(node);
    const int n = count(node);
    // Scalars and empty containers have a fixed text.
    if ((k != Kind::Array && k != Kind::Object) || n == 0) {
        writeScalar(node, out);
        return;
    }
    const bool object = k == Kind::Object;
    out += object ? '{' : '[';
    std::string scratch;
    for (int i = 0; i < n; ++i) {
        const int c = child(node, i);
        if (i > 0)
            out += ',';
        if (indent >= 0) {
            out += '\n';
            // Children sit one level deeper. With indent 2, {"a":1} is written as "{", then a line
            // with two blanks and "\"a\": 1", then "}".
            out.append(std::size_t(indent) * std::size_t(level + 1), ' ');
        }
        if (object) {
            writeEscaped(keyOf(c, scratch), out);
            // The space after the colon appears only in indented output.
            out += indent >= 0 ? ": " : ":";
        }
        // Recursion is at most kMaxDepth levels deep.
        writeAt(c, out, indent, level + 1);
    }
    if (indent >= 0) {
        out += '\n';
        out.append(std::size_t(indent) * std::size_t(level), ' ');
    }
    out += object ? '}' : ']';
}
