#pragma once

// OAI-PMH answers for tests of harvests: a ListRecords packet of small MARC
// records (each with its identifier as 001 and "Titre <id>" as 245 $a) and
// an error answer.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testsupport {

inline QByteArray oaiPacket(const QStringList &ids, const QString &tokenElement)
{
    QString records;
    for (const QString &id : ids)
        records += QStringLiteral(
                       "<record><header><identifier>oai:x:%1</identifier></header><metadata>"
                       "<record xmlns=\"http://www.loc.gov/MARC21/slim\"><leader>00000nam "
                       "a2200000 a 4500</leader><controlfield tag=\"001\">%1</controlfield>"
                       "<datafield tag=\"245\" ind1=\"1\" ind2=\"0\"><subfield code=\"a\">Titre "
                       "%1</subfield></datafield></record></metadata></record>")
                       .arg(id);
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><OAI-PMH "
                           "xmlns=\"http://www.openarchives.org/OAI/2.0/\"><ListRecords>") +
            records + tokenElement + QStringLiteral("</ListRecords></OAI-PMH>"))
        .toUtf8();
}

// Packet n of an endless list: the record n and the token prefix + n.
inline QByteArray oaiNumberedPacket(int n, const QString &prefix)
{
    return oaiPacket({QString::number(n)}, QStringLiteral("<resumptionToken>") + prefix +
                                               QString::number(n) +
                                               QStringLiteral("</resumptionToken>"));
}

inline QByteArray oaiError(const QString &code, const QString &text)
{
    return (QStringLiteral("<?xml version=\"1.0\"?><OAI-PMH "
                           "xmlns=\"http://www.openarchives.org/OAI/2.0/\"><request "
                           "verb=\"ListRecords\">http://x/oai</request><error code=\"") +
            code + QStringLiteral("\">") + text + QStringLiteral("</error></OAI-PMH>"))
        .toUtf8();
}

} // namespace testsupport
