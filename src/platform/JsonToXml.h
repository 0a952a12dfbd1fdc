#pragma once

// A parsed JSON document's tree as paths and as XML text: each member an
// element of its name, each array element an element "Item" with its place
// in an attribute "index", one element a line, indented one blank a level,
// under the element "root".

#include "platform/JsonIndex.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace json2xml {

// The name the tree gives the document's top value.
inline const QString kRootName = QStringLiteral("root");

// Every value of the document from the root, in tree order (a value before
// its members or elements, which keep their order), with its depth (0 for
// the root); the walk stops when visit returns false. It keeps a list, not
// the call stack, for its way down.
void Walk(const JsonIndex &document, const std::function<bool(int node, int depth)> &visit);

// The path of every value, in tree order: the root's name; a member's
// parent path + "." + its name; an element's parent path + "[" + its place
// + "]".
QStringList NodePaths(const JsonIndex &document);
// The path of one value, as NodePaths gives it, without the others'.
QString NodePath(const JsonIndex &document, int node);

// A leaf's text: a string's characters (no escape left in them), any other
// value's JSON text; line breaks become blanks.
QString CleanJsonValue(const JsonIndex &document, int node);

// The node list of the JSON page: one line for every value after the root,
// its path, then, when the value's JSON text (with "\/" read as "/") is not
// empty, holds no "{" and does not begin with "[", " = " and that text. At
// most limit lines when limit >= 0; nodes, when given, gets the value of
// each line.
QStringList NodeList(const JsonIndex &document, qsizetype limit = -1, QList<int> *nodes = nullptr);

// The document as XML lines. Names are made valid element names ("$"
// removed, other characters a name cannot hold become "_", a name that
// cannot begin one gets "_" first); values are escaped; a leaf whose value
// is empty gives no line.
QStringList JsonTreeToXml(const JsonIndex &document);

} // namespace json2xml
