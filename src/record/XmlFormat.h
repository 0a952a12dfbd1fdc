#pragma once

// XML text written again by libxml2's own writer: indented (one element a
// line, two blanks deeper a level) or compact. The text is read as XML from
// outside is read (no network, no entity substituted).

#include <QByteArray>
#include <QString>

namespace xmlformat {

// The text indented, with an XML declaration naming UTF-8; empty, with the
// parser's reason in error, when the text is not well-formed XML.
QString Indented(const QString &xml, QString *error = nullptr);
// The document written again in UTF-8 with its declaration, without the
// blanks between elements that indenting added; empty, with the reason, when
// the text is not well-formed XML.
QByteArray Compact(const QString &xml, QString *error = nullptr);
// The same with the root element renamed, its attributes dropped, and every
// element out of its namespace: a MARCXML collection becomes
// <bib><record>...</record></bib>.
QByteArray CompactUnderRoot(const QString &xml, const QString &rootName, QString *error = nullptr);

} // namespace xmlformat
