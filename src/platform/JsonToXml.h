#pragma once

// A parsed JSON document's tree as paths and as XML text: each member an
// element of its name, each array element an element "Item" with its place
// in an attribute "index", one element a line, indented one blank a level,
// under the element "root".

#include "platform/JsonPathReader.h"

#include <QStringList>

namespace json2xml {

using Nodes = QList<JsonPathReader::Node>;

// The path of every node, in the nodes' order: the root's name; a member's
// parent path + "." + its name; an element's parent path + "[" + its place
// + "]".
QStringList NodePaths(const Nodes &nodes);
// The path of one node, as NodePaths gives it, without the others'.
QString NodePath(const Nodes &nodes, int node);

// A leaf's text: a string's characters (no escape left in them), any other
// value's JSON text; line breaks become blanks.
QString CleanJsonValue(const JsonPathReader::Node &node);

// The node list of the JSON page: one line for every node after the root,
// its path, then, when the value's JSON text (with "\/" read as "/") is not
// empty, holds no "{" and does not begin with "[", " = " and that text.
QStringList NodeList(const Nodes &nodes);

// The document as XML lines. Names are made valid element names ("$"
// removed, other characters a name cannot hold become "_", a name that
// cannot begin one gets "_" first); values are escaped; a leaf whose value
// is empty gives no line.
QStringList JsonTreeToXml(const Nodes &nodes);

} // namespace json2xml
