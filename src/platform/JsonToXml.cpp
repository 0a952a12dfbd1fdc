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

// What a node adds to its parent's path.
QString pathStep(const JsonPathReader::Node &node)
{
    return node.index >= 0 ? u'[' + node.name + u']' : u'.' + node.name;
}

} // namespace

QStringList NodePaths(const Nodes &nodes)
{
    QStringList paths;
    paths.reserve(nodes.size());
    for (const JsonPathReader::Node &node : nodes)
        paths.append(node.parent < 0 ? node.name : paths.at(node.parent) + pathStep(node));
    return paths;
}

QString NodePath(const Nodes &nodes, int node)
{
    if (node < 0 || node >= nodes.size())
        return {};
    std::vector<int> chain;
    for (int at = node; nodes.at(at).parent >= 0; at = nodes.at(at).parent)
        chain.push_back(at);
    int root = chain.empty() ? node : nodes.at(chain.back()).parent;
    QString path = nodes.at(root).name;
    for (auto it = chain.crbegin(); it != chain.crend(); ++it)
        path += pathStep(nodes.at(*it));
    return path;
}

QString CleanJsonValue(const JsonPathReader::Node &node)
{
    QString value = node.value;
    value.replace(u"\r\n"_s, u" "_s);
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

QStringList NodeList(const Nodes &nodes)
{
    const QStringList paths = NodePaths(nodes);
    QStringList list;
    for (qsizetype i = 1; i < nodes.size(); ++i) {
        QString line = paths.at(i);
        QString value = nodes.at(i).json;
        value.replace(u"\\/"_s, u"/"_s);
        if (!value.isEmpty() && !value.contains(u'{') && !value.startsWith(u'['))
            line += u" = "_s + value;
        list.append(line);
    }
    return list;
}

QStringList JsonTreeToXml(const Nodes &nodes)
{
    QStringList lines;
    if (nodes.isEmpty())
        return lines;
    // The open elements below the root: their names, by depth.
    std::vector<QString> open;
    const auto closeTo = [&](int depth) {
        while (int(open.size()) >= depth && !open.empty()) {
            lines.append(QString(qsizetype(open.size()), u' ') + u"</"_s + open.back() + u'>');
            open.pop_back();
        }
    };
    for (const JsonPathReader::Node &node : nodes) {
        if (node.parent < 0) {
            lines.append(u'<' + elementName(node.name) + u'>');
            continue;
        }
        closeTo(node.depth);
        const bool element = node.index >= 0;
        const QString name = element ? u"Item"_s : elementName(node.name);
        const QString tag =
            element ? name + u" index=\""_s + QString::number(node.index) + u'"' : name;
        const QString indent(node.depth, u' ');
        if (node.children > 0) {
            lines.append(indent + u'<' + tag + u'>');
            open.push_back(name);
            continue;
        }
        const QString value = escaped(CleanJsonValue(node));
        if (!value.isEmpty())
            lines.append(indent + u'<' + tag + u'>' + value + u"</"_s + name + u'>');
    }
    closeTo(1);
    lines.append(u"</"_s + elementName(nodes.first().name) + u'>');
    return lines;
}

} // namespace json2xml
