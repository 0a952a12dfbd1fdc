#pragma once

// Real Z39.50 and SRU servers for tests, started on 127.0.0.1 and a free
// port and stopped when the object goes:
// - yaz-ztest (package yaz): any database name; a numeric term gives that
//   many hits ("@attr 1=4 57" gives 57 records); a database such as
//   "Default?search-delay=2" (or present-delay, fetch-delay) slows it down.
// - Zebra (package idzebra-2.0): a real catalogue of the ISO 2709 records a
//   test makes, answering Z39.50 search, present and scan, and SRU with
//   MARCXML records. It is searched with the Bib-1 use attributes of the
//   search page's criteria, indexed as tests/support/zebra/catalogue.abs
//   says. Z39.50 records come as indexed in the syntaxes "usmarc" and
//   "ISO2709", and as UTF-8 MARCXML in "xml" with element set "F", where a
//   record whose 001 is "refused" gets a diagnostic instead.
// Both answer SRU at baseUrl() + database.
// - python3's own http.server, serving the files of a folder.
//
// The servers are started with fork and exec rather than QProcess: Qt starts
// programs with a vfork-like clone whose child runs in the parent's memory,
// which leaves ThreadSanitizer blind to the starting thread's locks from
// then on, and the runner's tests run under ThreadSanitizer.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// A TCP port on 127.0.0.1 that nothing listens on at the moment of asking.
int freeLoopbackPort();
// True when 127.0.0.1:port takes a TCP connection.
bool portAnswers(int port);

// ISO 2709 bytes of records written in yaz-marcdump's line form (a leader
// line, then "001 value", "245 10 $a ..." lines; a blank line between
// records; the text is UTF-8), made by yaz-marcdump itself in the character
// set that YAZ names charset ("utf8", "marc8", "advancegreek"...; characters
// the set lacks are dropped). Empty, with the reason, when yaz-marcdump
// fails.
QByteArray makeMarcRecords(const QByteArray &lines, const QString &charset, QString *why = nullptr);
// yaz-marcdump's line form of ISO 2709 records: the oracle for decoded
// records. fromCharset is yaz's name ("marc8", "utf8"); the text is UTF-8.
QByteArray marcdumpLines(const QByteArray &iso2709, const QString &fromCharset);

class CatalogueServer
{
public:
    virtual ~CatalogueServer();
    CatalogueServer(const CatalogueServer &) = delete;
    CatalogueServer &operator=(const CatalogueServer &) = delete;

    void stop();
    bool isRunning() const;
    int port() const { return m_port; }
    // The server's process (to pause it with SIGSTOP and SIGCONT).
    int pid() const { return m_pid; }
    // "127.0.0.1"
    QByteArray host() const { return QByteArrayLiteral("127.0.0.1"); }
    // "http://127.0.0.1:<port>/"
    QString baseUrl() const;
    // The server's log so far.
    QByteArray log() const;

protected:
    CatalogueServer() = default;
    // Starts program with the arguments that arguments() makes for a port,
    // trying a few free ports until one answers.
    bool launch(const QString &program, const QString &what, QString *why);
    virtual QStringList arguments(int port) = 0;
    // Where the server's output and errors go; nowhere when empty.
    virtual QString outputFile() const { return QString(); }
    QString logFile() const { return m_dir.filePath(QStringLiteral("server.log")); }
    // Runs a program in the server's folder to its end, its output to
    // output; its exit code, or -1 when it did not start or end in time.
    int run(const QString &program, const QStringList &arguments, const QString &output);

    QTemporaryDir m_dir;
    int m_pid = 0;
    int m_port = 0;
};

class YazZtestServer : public CatalogueServer
{
public:
    YazZtestServer() = default;
    // False with the reason when yaz-ztest is missing or did not come up.
    bool start(QString *why = nullptr);
    // Before start: the terms a scan answers, whatever the index, from the
    // first one not below the scan term taken in upper case: lines
    // "term:hits", in order ("Dupont, J.:0" is a term no record carries).
    // Without them a scan ends the server.
    void setScanTerms(const QByteArray &lines);

protected:
    QStringList arguments(int port) override;
};

class ZebraServer : public CatalogueServer
{
public:
    ZebraServer() = default;
    // Indexes the ISO 2709 records and serves them; charset is how they are
    // encoded, as YAZ names it ("utf-8" or "marc-8"). False with the reason
    // when Zebra is missing, the records do not index or the server did not
    // come up.
    bool start(const QByteArray &iso2709, const QString &charset, QString *why = nullptr);
    // Before start: the server takes only this user with this password.
    void requireLogin(const QString &user, const QString &password);
    // Before start: the test's own catalogue.abs, catalogue.att and
    // catalogue.idx (what is indexed, the use attributes, how terms are
    // compared) instead of the shared ones.
    void useIndexing(const QByteArray &abs, const QByteArray &att, const QByteArray &idx);
    // Before start: lines of YAZ's CQL map ("set.x = ...", "index.x.y = 1=1003")
    // added to the system's, for SRU queries with indexes of the test's own.
    void mapCqlIndexes(const QByteArray &lines);

protected:
    QStringList arguments(int port) override;

private:
    // The CQL map the server reads.
    QString cqlMap();

    QByteArray m_abs;
    QByteArray m_cqlIndexes;
    QString m_charset;
    QString m_user;
    QString m_password;
};

// python3's http.server serving a folder: GET and HEAD answer a file with
// its bytes and its modification date as Last-Modified, anything else 404.
// Its log holds one line per request. A file set to break is answered with
// half its bytes, after which the server keeps the connection open without a
// further byte (Hang) or closes it (Cut).
class FileHttpServer : public CatalogueServer
{
public:
    enum class Break { Hang, Cut };

    explicit FileHttpServer(const QString &folder)
        : m_folder(folder)
    {}
    // Before start.
    void breakFile(const QString &name, Break how);
    // False with the reason when python3 is missing or the server did not
    // come up.
    bool start(QString *why = nullptr);
    // The requests logged so far, each "GET /path" or "HEAD /path".
    QStringList requests() const;

protected:
    QStringList arguments(int port) override;
    QString outputFile() const override { return logFile(); }

private:
    QString m_folder;
    QStringList m_hang;
    QStringList m_cut;
};

} // namespace testsupport
