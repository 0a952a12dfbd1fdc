/*
 * Turns a parsed JsonIndex into paths, a node list and XML lines, all built on Walk. Walk visits
 * the values depth first, keeping an explicit stack of (container, next child) pairs. NodePaths,
 * NodeList and JsonTreeToXml each keep state per depth (the paths above, or the names of the open
 * elements) and cut it back to the visited depth on every call, which works because Walk delivers
 * nodes in tree order. NodePath builds a single path by climbing parents instead. Names pass
 * through elementName and text through escaped before they go into XML.
 */
#include "platform/JsonToXml.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace json2xml {

namespace {

bool nameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool nameChar(QChar c)
{
    return nameStart(c) || c.isDigit() || c == u'-' || c == u'.' || c.isMark();
}

QString elementName(QString name)
{
    // Drops "$" first, so "$ref" becomes "ref" and a lone "$" becomes "_". A name that begins with
    // a digit, "-", "." or a mark gets a leading "_", so "1st" becomes "_1st".
    name.remove(u'$');
    for (QChar &c : name)
        if (!nameChar(c))
            c = u'_';
    if (name.isEmpty() || !nameStart(name.front()))
        name.prepend(u'_');
    return name;
}

// Characters XML 1.0 cannot hold are left out; the markup ones escaped.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Quotes are left as they are, so the result is meant for element text only.
        if (u == u'&')
            out += u"&amp;"_s;
        else if (u == u'<')
            out += u"&lt;"_s;
        else if (u == u'>')
            out += u"&gt;"_s;
        else if ((u < 0x20 && u != u'\t') || u == 0xFFFE || u == 0xFFFF)
            continue;
        else
            out += c;
    }
    return out;
}

} // namespace

namespace {

// What a value adds to its parent's path.
QString pathStep(const JsonIndex &document, int node)
{
    const QString name = document.name(node, kRootName);
    // A node with a position is an array element and gets "[n]", where the name given to it is its
    // place; a member gets "." followed by its name.
    return document.position(node) >= 0 ? u'[' + name + u']' : u'.' + name;
}

bool isContainer(const JsonIndex &document, int node)
{
    const JsonIndex::Kind kind = document.kind(node);
    return kind == JsonIndex::Kind::Array || kind == JsonIndex::Kind::Object;
}

} // namespace

void Walk(const JsonIndex &document, const std::function<bool(int node, int depth)> &visit)
{
    // The root is visited at depth 0 before any stack is built; if visit returns false there, the
    // walk ends.
    if (!document.isParsed() || !visit(JsonIndex::root(), 0))
        return;
    // The containers on the way down, and the next of their values.
    std::vector<std::pair<int, int>> down{{JsonIndex::root(), 0}};
    while (!down.empty()) {
        auto &[container, next] = down.back();
        // Pops a leaf straight away, and pops a container once all of its children have been
        // visited.
        if (!isContainer(document, container) || next >= document.count(container)) {
            down.pop_back();
            continue;
        }
        // next++ advances the counter through the reference into the stack entry; that reference
        // is not used after emplace_back, which may reallocate the vector.
        const int node = document.child(container, next++);
        // Depth is the stack size: the root entry counts as one, so the root's children are at
        // depth 1.
        if (!visit(node, int(down.size())))
            return;
        down.emplace_back(node, 0);
    }
}

QStringList NodePaths(const JsonIndex &document)
{
    QStringList paths;
    std::vector<QString> above; // the paths of the values above, by depth
    Walk(document, [&](int node, int depth) {
        // Cutting back to depth leaves back() as the parent's path, because a parent is visited
        // just before its first child and siblings reuse the same slot. For example,
        // "root.metadata" followed by "[0]" for an element of it.
        above.resize(std::size_t(depth));
        QString path = depth == 0 ? kRootName : above.back() + pathStep(document, node);
        above.push_back(path);
        paths.append(std::move(path));
        return true;
    });
    return paths;
}

QString NodePath(const JsonIndex &document, int node)
{
    if (!document.isParsed() || node < 0)
        return {};
    std::vector<int> chain;
    // Climbs to the root, which is where parent() is negative, collecting nodes deepest first; the
    // reverse loop then appends the steps from the top down.
    for (int at = node; document.parent(at) >= 0; at = document.parent(at))
        chain.push_back(at);
    QString path = kRootName;
    for (auto it = chain.crbegin(); it != chain.crend(); ++it)
        path += pathStep(document, *it);
    return path;
}

QString CleanJsonValue(const JsonIndex &document, int node)
{
    QString value = document.value(node);
    // CRLF is replaced first, so that it gives one blank rather than two.
    value.replace(u"\r\n"_s, u" "_s);
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

QStringList NodeList(const JsonIndex &document, qsizetype limit, QList<int> *nodes)
{
    QStringList list;
    std::vector<QString> above;
    Walk(document, [&](int node, int depth) {
        above.resize(std::size_t(depth));
        const QString path = depth == 0 ? kRootName : above.back() + pathStep(document, node);
        above.push_back(path);
        if (depth == 0)
            return true;
        // Returning false stops Walk, so at most limit lines come out; a limit of 0 gives none.
        if (limit >= 0 && list.size() >= limit)
            return false;
        QString line = path;
        QString value = document.json(node);
        value.replace(u"\\/"_s, u"/"_s);
        // Objects and arrays show only their path, and so does any value whose JSON text holds
        // "{", even a string.
        if (!value.isEmpty() && !value.contains(u'{') && !value.startsWith(u'['))
            line += u" = "_s + value;
        list.append(line);
        if (nodes)
            nodes->append(node);
        return true;
    });
    return list;
}

QStringList JsonTreeToXml(const JsonIndex &document)
{
    QStringList lines;
    if (!document.isParsed())
        return lines;
    // The open elements below the root: their names, by depth.
    std::vector<QString> open;
    // closeTo(depth) closes every open element at that depth or deeper, indenting each close tag
    // by that element's own depth. A new sibling or a shallower value therefore first ends the
    // elements it does not sit in.
    const auto closeTo = [&](int depth) {
        while (int(open.size()) >= depth && !open.empty()) {
            lines.append(QString(qsizetype(open.size()), u' ') + u"</"_s + open.back() + u'>');
            open.pop_back();
        }
    };
    Walk(document, [&](int node, int depth) {
        if (depth == 0) {
            lines.append(u'<' + elementName(kRootName) + u'>');
            return true;
        }
        closeTo(depth);
        const int place = document.position(node);
        const bool element = place >= 0;
        // Every array element is named "Item" and carries its place in an index attribute; the
        // close tag uses name, without the attribute.
        const QString name = element ? u"Item"_s : elementName(document.name(node, kRootName));
        const QString tag = element ? name + u" index=\""_s + QString::number(place) + u'"' : name;
        const QString indent(depth, u' ');
        // Only non-empty containers open an element; an empty object or array is handled as a
        // leaf.
        if (isContainer(document, node) && document.count(node) > 0) {
            lines.append(indent + u'<' + tag + u'>');
            open.push_back(name);
            return true;
        }
        const QString value = escaped(CleanJsonValue(document, node));
        if (!value.isEmpty())
            lines.append(indent + u'<' + tag + u'>' + value + u"</"_s + name + u'>');
        return true;
    });
    // closeTo(1) closes everything still open below the root before the root's own end tag is
    // written.
    closeTo(1);
    lines.append(u"</"_s + elementName(kRootName) + u'>');
    return lines;
}

} // namespace json2xml
