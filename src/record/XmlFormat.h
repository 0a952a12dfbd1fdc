#pragma once

// XML text indented by libxml2's own writer: one element a line, two blanks
// deeper a level. The text is read as XML from outside is read (no network,
// no entity substituted).

#include <QString>

namespace xmlformat {

// The text indented, with an XML declaration naming UTF-8; empty, with the
// parser's reason in error, when the text is not well-formed XML.
QString Indented(const QString &xml, QString *error = nullptr);

} // namespace xmlformat
