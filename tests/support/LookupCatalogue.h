#pragma once

// A small catalogue for the duplicate check and the batch lookup, served by
// Zebra, and the site-profile rows that reach it. Its records, in
// yaz-marcdump's line form:
// - "prince-1999" (ISBN 2070360024, 1999, Paris) and "prince-2001" (no ISBN,
//   2001, London): "Le petit prince" by Saint-Exupéry;
// - "nana": a title under 10 characters;
// - "quoted": a title holding double quotes;
// - "bulk-1" ... "bulk-200": 200 books by "Dupont, Jean".

#include "platform/ClientDataSet.h"
#include "search/ProfileTable.h"
#include "search/uZ3950compo.h"
#include "support/CatalogueServers.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace testsupport {

inline QByteArray lookupCatalogueLines()
{
    QByteArray lines =
        QByteArrayLiteral("00000nam a2200000 a 4500\n"
                          "001 prince-1999\n"
                          "008 990101s1999    fr            000 1 fre d\n"
                          "020    $a 2070360024\n"
                          "100 1  $a Saint-Exup\xC3\xA9ry, Antoine de\n"
                          "245 13 $a Le petit prince / $c Antoine de Saint-Exup\xC3\xA9ry\n"
                          "250    $a 2e \xC3\xA9"
                          "d.\n"
                          "260    $a Paris : $b Gallimard, $c 1999\n"
                          "300    $a 93 p.\n"
                          "\n"
                          "00000nam a2200000 a 4500\n"
                          "001 prince-2001\n"
                          "008 010101s2001    enk           000 1 fre d\n"
                          "100 1  $a Saint-Exup\xC3\xA9ry, Antoine de\n"
                          "245 13 $a Le petit prince / $c Antoine de Saint-Exup\xC3\xA9ry\n"
                          "260    $a London : $b Heinemann, $c 2001\n"
                          "300    $a 91 p.\n"
                          "\n"
                          "00000nam a2200000 a 4500\n"
                          "001 nana\n"
                          "008 800101s1880    fr            000 1 fre d\n"
                          "100 1  $a Zola, \xC3\x89mile\n"
                          "245 10 $a Nana / $c \xC3\x89mile Zola\n"
                          "260    $a Paris : $b Charpentier, $c 1880\n"
                          "\n"
                          "00000nam a2200000 a 4500\n"
                          "001 quoted\n"
                          "008 050101s2005    fr            000 1 fre d\n"
                          "100 1  $a Martin, Paul\n"
                          "245 10 $a Le \"grand\" livre des essais / $c Paul Martin\n"
                          "260    $a Lyon : $b Martin, $c 2005\n"
                          "\n");
    for (int i = 1; i <= 200; ++i)
        lines += "00000nam a2200000 a 4500\n"
                 "001 bulk-" +
                 QByteArray::number(i) +
                 "\n"
                 "008 100101s2010    fr            000 1 fre d\n"
                 "100 1  $a Dupont, Jean\n"
                 "245 10 $a Cahier " +
                 QByteArray::number(i) +
                 "\n"
                 "260    $a " +
                 (i % 2 ? QByteArray("Paris") : QByteArray("Lyon")) + " : $b Dupont, $c 2010\n\n";
    return lines;
}

// Zebra serving the catalogue, with a login when a user is given; null, with
// the reason, when it could not start.
inline std::unique_ptr<ZebraServer> startLookupCatalogue(QString *why, const QString &user = {},
                                                         const QString &password = {})
{
    const QByteArray records = makeMarcRecords(lookupCatalogueLines(), QStringLiteral("utf8"), why);
    if (records.isEmpty())
        return {};
    auto server = std::make_unique<ZebraServer>();
    if (!user.isEmpty())
        server->requireLogin(user, password);
    if (!server->start(records, QStringLiteral("utf-8"), why))
        return {};
    return server;
}

// One row of the site-profile table.
struct LookupSite
{
    QString Name;
    int Port = 0;
    QString User;
    QString Password;
    QString Syntax = QStringLiteral("usmarc");
    QString SRUURL;     // makes the row a web-search site
    QString SRUMapping; // "attribute=index" lines

    static LookupSite z3950(const QString &name, int port, const QString &user = {},
                            const QString &password = {})
    {
        LookupSite s;
        s.Name = name;
        s.Port = port;
        s.User = user;
        s.Password = password;
        return s;
    }
    static LookupSite sru(const QString &name, const QString &url, const QString &mapping)
    {
        LookupSite s;
        s.Name = name;
        s.SRUURL = url;
        s.SRUMapping = mapping;
        return s;
    }
};

inline TClientDataSet lookupSiteTable(const QList<LookupSite> &sites)
{
    TClientDataSet t;
    t.DeclareFields(ProfileTableFields());
    t.CreateDataSet();
    for (const LookupSite &site : sites) {
        t.Append();
        t.FieldByName(QStringLiteral("HOSTNAME")).SetAsString(site.Name);
        if (site.SRUURL.isEmpty()) {
            t.FieldByName(QStringLiteral("z3950host")).SetAsString(QStringLiteral("127.0.0.1"));
            t.FieldByName(QStringLiteral("z3950port")).SetAsString(QString::number(site.Port));
            t.FieldByName(QStringLiteral("z3950DB")).SetAsString(QStringLiteral("Default"));
            t.FieldByName(QStringLiteral("z3950User")).SetAsString(site.User);
            t.FieldByName(QStringLiteral("z3950pwd")).SetAsString(site.Password);
            t.FieldByName(QStringLiteral("z3950syntax")).SetAsString(site.Syntax);
            t.FieldByName(QStringLiteral("FORMAT")).SetAsString(QStringLiteral("0"));
        } else {
            t.FieldByName(QStringLiteral("FORMAT")).SetAsString(QStringLiteral("SRU"));
            t.FieldByName(QStringLiteral("URL")).SetAsString(site.SRUURL);
            t.FieldByName(QStringLiteral("VARIA_1")).SetAsString(site.SRUMapping);
        }
        t.Post();
    }
    return t;
}

// The address template of an SRU site of a server.
inline QString lookupSruUrl(const CatalogueServer &server)
{
    return server.baseUrl() +
           QStringLiteral("Default?version=1.1&operation=searchRetrieve&query=@QUERY@"
                          "&maximumRecords=@MAXREC@&startRecord=@STARTPOS@"
                          "&recordSchema=marcxml");
}

// The search requests of a Zebra log, each as "RPN ..." after the attribute
// set ("@attr 1=7 2070360024"; a term with blanks between double quotes).
inline QStringList zebraSearches(const QByteArray &log)
{
    QStringList searches;
    for (const QByteArray &line : log.split('\n')) {
        const int search = line.indexOf("[request] Search ");
        const int rpn = line.indexOf("RPN @attrset Bib-1 ");
        if (search >= 0 && rpn > search)
            searches.append(QString::fromUtf8(line.mid(rpn + 19)));
    }
    return searches;
}

} // namespace testsupport
