/*
 * Starts and stops the outside servers the tests talk to: yaz-ztest, Zebra (indexed by zebraidx
 * first) and a Python HTTP file server. Each runs as a child process on a free loopback port. The
 * file also wraps yaz-marcdump to make and dump MARC records. CatalogueServer::launch picks a
 * port, spawns the program with the subclass's arguments(port), and polls until the port answers;
 * stop signals the child's whole process group. Each server works in its own folder m_dir, where
 * its configuration, logs and data are written. ZebraServer's useIndexing, requireLogin and
 * mapCqlIndexes must be called before start, which reads what they stored.
 */
#include "CatalogueServers.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace testsupport {

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// The Zebra configuration's folder: templates, indexes, style sheets.
QString zebraSupport()
{
    return QStringLiteral(HALVIK_SOURCE_DIR) + u"/tests/support/zebra"_s;
}

// Each key is replaced wherever it occurs, in the order given, so a key that appears inside an
// earlier value is replaced there too.
QString fromTemplate(const QString &name, const QList<std::pair<QString, QString>> &values)
{
    QString text = QString::fromUtf8(readFile(zebraSupport() + u'/' + name));
    for (const auto &[key, value] : values)
        text.replace(key, value);
    return text;
}

// Starts program (looked up on the PATH) in folder with its output and
// errors going to output (nothing when empty); the child's pid, or 0.
pid_t spawn(const QString &program, const QStringList &arguments, const QString &folder,
            const QString &output)
{
    // Everything the child needs is made before the fork.
    std::vector<QByteArray> bytes;
    // The byte arrays are kept in bytes so the argv pointers stay valid through execvp. argv is
    // filled only after bytes is complete, because a push_back could move the data the pointers
    // refer to.
    bytes.push_back(QFile::encodeName(program));
    for (const QString &a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(folder);
    const QByteArray out =
        output.isEmpty() ? QByteArrayLiteral("/dev/null") : QFile::encodeName(output);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // A group of its own: a server's session processes go with it.
        ::setpgid(0, 0);
        // With O_APPEND, stdout and stderr share the file without overwriting each other, and
        // outputs from earlier runs are kept.
        const int fd = ::open(out.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int null = ::open("/dev/null", O_RDONLY);
        // The exit code 127 is used both for a failed set-up and for a failed exec, so waitFor
        // reports 127 for either.
        if (fd < 0 || null < 0 || ::chdir(dir.constData()) != 0)
            ::_exit(127);
        ::dup2(null, 0);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    // A failed fork (-1) is turned into 0, which callers take as "not started".
    return pid > 0 ? pid : 0;
}

// Waits up to ms for the child to end; its exit code, -1 when it did not
// end normally or in time.
int waitFor(pid_t pid, int ms)
{
    // Polls every 10 ms with WNOHANG, where 0 means still running. A negative result means the pid
    // is no longer a child to wait for, for instance one already reaped. An end by a signal gives
    // -1 as well.
    QDeadlineTimer deadline(ms);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0 || deadline.hasExpired())
            return -1;
        QThread::msleep(10);
    }
}

// Takes the first /usr/lib/<sub>/idzebra-2.0/modules that exists, in entryList's name order.
// Without one, it falls back to /usr/lib/idzebra-2.0/modules, whether or not that exists.
QString zebraModules()
{
    const QDir lib(u"/usr/lib"_s);
    for (const QString &sub : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString modules = lib.filePath(sub + u"/idzebra-2.0/modules"_s);
        if (QDir(modules).exists())
            return modules;
    }
    return lib.filePath(u"idzebra-2.0/modules"_s);
}

} // namespace

int freeLoopbackPort()
{
    int port = 0;
    // The socket is closed at once, so the port is free but not held: another process may take it
    // before the caller binds it. 0 means no port could be had.
    const int fd = listenOnLoopback(1, port);
    if (fd < 0)
        return 0;
    ::close(fd);
    return port;
}

bool portAnswers(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const sockaddr_in a = loopback(port);
    // A blocking connect that is true only when something accepts on the port.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

QByteArray makeMarcRecords(const QByteArray &lines, const QString &charset, QString *why)
{
    // The leader's position 9 says the encoding ("a" UTF-8, blank for any
    // other); yaz-marcdump converts only when told both sets.
    const QStringList arguments{
        u"-i"_s,   u"line"_s, u"-o"_s, u"marc"_s, u"-f"_s,
        u"utf8"_s, u"-t"_s,   charset, u"-l"_s,   charset == u"utf8"_s ? u"9=97"_s : u"9=32"_s};
    QTemporaryDir dir;
    const QString input = dir.filePath(u"records.line"_s);
    writeFile(input, lines);
    const ProgramResult r = runProgram(u"yaz-marcdump"_s, arguments + QStringList{input});
    // The records come on stdout; an empty output counts as a failure too.
    if (!r.started || r.exitCode != 0 || r.out.isEmpty()) {
        if (why)
            *why = u"yaz-marcdump could not make the records: "_s + QString::fromLocal8Bit(r.err);
        return {};
    }
    return r.out;
}

QByteArray marcdumpLines(const QByteArray &iso2709, const QString &fromCharset)
{
    QTemporaryDir dir;
    const QString input = dir.filePath(u"records.mrc"_s);
    writeFile(input, iso2709);
    // No check of the outcome: whatever came on stdout is returned, empty when the run failed.
    return runProgram(u"yaz-marcdump"_s,
                      {u"-f"_s, fromCharset, u"-t"_s, u"utf8"_s, u"-o"_s, u"line"_s, input})
        .out;
}

CatalogueServer::~CatalogueServer()
{
    stop();
}

void CatalogueServer::stop()
{
    if (m_pid > 0) {
        // The whole group: yaz-ztest serves each session in a process of its
        // own, which would sit out a slow search after the server is gone.
        ::kill(-m_pid, SIGTERM);
        // Waits up to 5 s after SIGTERM. When the leader still runs, it is killed and reaped with
        // a blocking wait. A leader that ended by the signal gives -1 from waitFor but was reaped
        // there, so waitpid no longer returns 0 and no kill follows.
        if (waitFor(m_pid, 5000) == -1 && ::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::kill(-m_pid, SIGKILL);
    }
    // Cleared so that isRunning is false and a second stop, such as the destructor's, does
    // nothing.
    m_pid = 0;
    m_port = 0;
}

bool CatalogueServer::isRunning() const
{
    // waitpid returns 0 only for a child still running; a child that has ended is reaped here.
    return m_pid > 0 && m_port > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0;
}

int CatalogueServer::run(const QString &program, const QStringList &arguments,
                         const QString &output)
{
    const pid_t pid = spawn(program, arguments, m_dir.path(), output);
    // For tools that must end, like zebraidx: waits up to kHangMs. -1 when the spawn, the wait or
    // a normal end failed.
    return pid ? waitFor(pid, kHangMs) : -1;
}

QString CatalogueServer::baseUrl() const
{
    return u"http://127.0.0.1:%1/"_s.arg(m_port);
}

QByteArray CatalogueServer::log() const
{
    QFile f(logFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool CatalogueServer::launch(const QString &program, const QString &what, QString *why)
{
    if (!haveProgram(program)) {
        if (why)
            *why = program + u" is not installed"_s;
        return false;
    }
    // Another process may take the free port before the server binds it:
    // then the server ends at once and the next port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = freeLoopbackPort();
        m_pid = spawn(program, arguments(port), m_dir.path(), outputFile());
        // A spawn that fails would fail the same way again, so no further port is tried.
        if (!m_pid)
            break;
        QDeadlineTimer deadline(kHangMs);
        while (!deadline.hasExpired() && ::waitpid(m_pid, nullptr, WNOHANG) == 0) {
            if (portAnswers(port)) {
                m_port = port;
                return true;
            }
            QThread::msleep(20);
        }
        stop();
    }
    if (why)
        *why = what + u" did not come up: "_s + QString::fromLocal8Bit(log().right(2000));
    return false;
}

bool YazZtestServer::start(QString *why)
{
    if (isRunning())
        return true;
    return launch(u"yaz-ztest"_s, u"yaz-ztest"_s, why);
}

void YazZtestServer::setScanTerms(const QByteArray &lines)
{
    // yaz-ztest reads them from this file of its working folder.
    writeFile(m_dir.filePath(u"dummy-words"_s), lines);
}

QStringList YazZtestServer::arguments(int port)
{
    // The log goes to logFile, and the listener is bound to loopback only.
    return {u"-l"_s, logFile(), u"tcp:127.0.0.1:%1"_s.arg(port)};
}

bool ZebraServer::start(const QByteArray &iso2709, const QString &charset, QString *why)
{
    if (isRunning())
        return true;
    for (const QString &program : {u"zebraidx"_s, u"zebrasrv"_s}) {
        if (!haveProgram(program)) {
            if (why)
                *why = program + u" is not installed (package idzebra-2.0)"_s;
            return false;
        }
    }
    m_charset = charset;
    const QDir dir(m_dir.path());
    // The folders are made before indexing, and the records go into recs, the folder that the
    // update step below is given.
    for (const QString &sub : {u"reg"_s, u"shadow"_s, u"lock"_s, u"recs"_s})
        dir.mkpath(sub);
    writeFile(dir.filePath(u"recs/records.mrc"_s), iso2709);
    // Zebra takes records to be ISO-8859-1 unless told: UTF-8 records read so
    // would be indexed and served with every character encoded twice.
    QByteArray abs = m_abs.isEmpty() ? readFile(zebraSupport() + u"/catalogue.abs"_s) : m_abs;
    // Only "utf-8" in any case adds the line. Another spelling, such as the "marc-8" given in a
    // test, leaves Zebra's default reading.
    if (charset.compare(u"utf-8"_s, Qt::CaseInsensitive) == 0)
        abs += "\nencoding utf-8\n";
    writeFile(dir.filePath(u"catalogue.abs"_s), abs);
    writeFile(dir.filePath(u"zebra.cfg"_s),
              fromTemplate(u"zebra.cfg.in"_s, {{u"@DIR@"_s, m_dir.path()},
                                               {u"@MODULES@"_s, zebraModules()},
                                               {u"@SUPPORT@"_s, zebraSupport()}})
                  .toUtf8());
    if (!m_user.isEmpty()) {
        // Anonymous users get no right at all ("x" is none of r, w, a).
        writeFile(dir.filePath(u"passwd"_s), (m_user + u':' + m_password + u'\n').toUtf8());
        QFile cfg(dir.filePath(u"zebra.cfg"_s));
        if (cfg.open(QIODevice::Append))
            cfg.write((u"passwd: "_s + dir.filePath(u"passwd"_s) + u"\nperm.anonymous: x\nperm."_s +
                       m_user + u": rw\n"_s)
                          .toUtf8());
    }
    const QString output = m_dir.filePath(u"zebraidx.log"_s);
    // init, then update of recs, then commit, stopping at the first step that fails. Each step
    // appends to zebraidx.log, so the message shows the tail of all steps run so far.
    for (const QStringList &step :
         {QStringList{u"init"_s}, QStringList{u"update"_s, u"recs"_s}, QStringList{u"commit"_s}}) {
        if (run(u"zebraidx"_s, QStringList{u"-c"_s, u"zebra.cfg"_s} + step, output) != 0) {
            if (why)
                *why = u"zebraidx %1 failed: "_s.arg(step.join(u' ')) +
                       QString::fromLocal8Bit(readFile(output).right(2000));
            return false;
        }
    }
    return launch(u"zebrasrv"_s, u"zebrasrv"_s, why);
}

void ZebraServer::useIndexing(const QByteArray &abs, const QByteArray &att, const QByteArray &idx)
{
    // The folder comes first in the profile path: its files win.
    m_abs = abs;
    writeFile(m_dir.filePath(u"catalogue.att"_s), att);
    writeFile(m_dir.filePath(u"catalogue.idx"_s), idx);
}

void ZebraServer::requireLogin(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
}

QStringList ZebraServer::arguments(int port)
{
    // Written anew on each launch attempt, with that attempt's port and the charset stored by
    // start.
    const QString config = m_dir.filePath(u"yazgfs.xml"_s);
    writeFile(config, fromTemplate(u"yazgfs.xml.in"_s, {{u"@DIR@"_s, m_dir.path()},
                                                        {u"@PORT@"_s, QString::number(port)},
                                                        {u"@CHARSET@"_s, m_charset},
                                                        {u"@CQLMAP@"_s, cqlMap()},
                                                        {u"@SUPPORT@"_s, zebraSupport()}})
                          .toUtf8());
    return {u"-f"_s, config, u"-l"_s, logFile()};
}

QString ZebraServer::cqlMap()
{
    const QString system = u"/usr/share/yaz/etc/pqf.properties"_s;
    if (m_cqlIndexes.isEmpty())
        return system;
    const QString own = m_dir.filePath(u"cql.properties"_s);
    // The system's mapping is copied and the test's own lines are appended after it.
    writeFile(own, readFile(system) + '\n' + m_cqlIndexes);
    return own;
}

void ZebraServer::mapCqlIndexes(const QByteArray &lines)
{
    m_cqlIndexes = lines;
}

void FileHttpServer::breakFile(const QString &name, Break how)
{
    (how == Break::Hang ? m_hang : m_cut).append(name);
}

bool FileHttpServer::start(QString *why)
{
    if (isRunning())
        return true;
    return launch(u"python3"_s, u"python3 -m http.server"_s, why);
}

QStringList FileHttpServer::arguments(int port)
{
    // With nothing to break, the stock http.server module serves the folder.
    if (m_hang.isEmpty() && m_cut.isEmpty())
        return {u"-u"_s,     u"-m"_s,        u"http.server"_s, QString::number(port),
                u"--bind"_s, u"127.0.0.1"_s, u"--directory"_s, m_folder};
    // The same server, with copyfile cut short for the files to break.
    static const QString script = uR"(import http.server, os, sys, time
port, folder = int(sys.argv[1]), sys.argv[2]
hang, cut = sys.argv[3].split('/'), sys.argv[4].split('/')
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=folder, **kwargs)
    def copyfile(self, source, out):
        name = os.path.basename(self.path)
        if name in hang or name in cut:
            data = source.read()
            out.write(data[:len(data) // 2])
            out.flush()
            if name in hang:
                time.sleep(600)
            return
        super().copyfile(source, out)
http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler).serve_forever()
)"_s;
    return {u"-u"_s,  u"-c"_s,           script,          QString::number(port),
            m_folder, m_hang.join(u'/'), m_cut.join(u'/')};
}

QStringList FileHttpServer::requests() const
{
    // Matches the quoted request line of http.server's log, such as "GET /a.xml HTTP/1.1", and
    // gives back "GET /a.xml".
    static const QRegularExpression request(u"\"(GET|HEAD) (\\S+) HTTP/"_s);
    QStringList out;
    auto it = request.globalMatch(QString::fromUtf8(log()));
    while (it.hasNext()) {
        const auto match = it.next();
        out.append(match.captured(1) + u' ' + match.captured(2));
    }
    return out;
}

} // namespace testsupport
