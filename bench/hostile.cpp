// Time and peak memory of hostile inputs: JSON nested deep or with many
// members, a record with hundreds of related records, datapackets with huge
// declared sizes or many fields and empty rows, XML whose entities expand, a
// one-line document of 70 MB and a file over 4 GiB; ini, translation and
// request files, transformation scripts, style sheets, indexed tables and
// displays of records of megabytes, each at two sizes and beside what it cost
// when it was first found. Each case runs in a child
// process of its own, so that its peak memory is its own, with its address
// space capped (not under AddressSanitizer, which needs its shadow memory),
// so that a case gone wrong cannot take the machine down. Beside the JSON
// cases stands jq, beside the XML cases xmllint, on the same input.
//
//   bench_hostile [--no-large] [--only TEXT] [folder]
//
// --no-large leaves out the files of a gigabyte and over 4 GiB (written to the folder, the
// temporary folder by default, and removed afterwards); --only runs the
// cases whose title holds TEXT.

#include "gui/LanguageDispatcher.h"
#include "platform/ClientDataSet.h"
#include "platform/IniFile.h"
#include "platform/JsonPathReader.h"
#include "platform/MessageError.h"
#include "platform/MessageSink.h"
#include "platform/XmlLimits.h"
#include "record/MarcXmlReader.h"
#include "record/UCustomNotice.h"
#include "record/mirtXMLCursor.h"
#include "record/uVikNotice.h"
#include "record/uVikNotice_json.h"
#include "search/SearchRequestFile.h"
#include "search/uZ3950compo.h"

#include "../tests/support/HostileInputs.h"

#ifdef HALVIK_BENCH_SERVERS
#include "search/WebPageWorker.h"
#include "support/HttpTestServer.h"
#include "support/OaiRepository.h"

#include <QCoreApplication>
#include <QUrlQuery>
#endif

#ifdef HALVIK_BENCH_WINDOWS
#include "TimeAndMemory.h"
#include "WindowBench.h"
#include "mainwindow/Halvik.h"
#include "mainwindow/JsonPanel.h"
#include "mainwindow/ResultTreePanel.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"

#include <QApplication>
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer no child process gets an address-space limit, so a runaway case there is
// bounded only by the machine; the heading printed at the start says which of the two builds
// produced the figures.
constexpr bool kCapMemory = false;
#else
// In an ordinary build every child, whether it runs a case or a reference tool, gets the cap below
// as both its soft and hard RLIMIT_AS, so it cannot raise the limit again.
constexpr bool kCapMemory = true;
#endif
// 8 << 30 is 8,589,934,592 bytes, the 8 GiB that the out-of-memory message and the heading name; a
// case that asks for more sees allocation fail instead of the machine swapping.
constexpr rlim_t kMemoryCap = rlim_t(8) << 30;

// One benchmark case: a title, the work done in the child process, an optional outside tool run on
// the same input, and a note of its first cost; the loop in main runs the work, then the tool, and
// prints both.
struct Case
{
    // firstFound defaults to empty, and an empty firstFound means no "first found" line is printed
    // for the case.
    Case(std::string what, std::function<QString()> run, QStringList reference,
         std::string firstFound = {})
        : what(std::move(what))
        , run(std::move(run))
        , reference(std::move(reference))
        , firstFound(std::move(firstFound))
    {}

    // The title printed above the figures; --only keeps a case when this text contains the given
    // words, case-sensitively.
    std::string what;
    // Runs the case and says how it ended.
    std::function<QString()> run;
    // A reference tool on the same input (program and arguments), if any.
    QStringList reference;
    // What the case cost when it was first found, if it was.
    std::string firstFound;
};

// What inChild learns of one run: the run's own report plus what the parent measured from outside
// the child.
struct Outcome
{
    // The string the case returned, read back through the pipe, with a note appended when the
    // child did not exit with status 0.
    QString text;
    // Wall-clock seconds from just before the fork to the end of wait4, so process creation and
    // the pipe read are included.
    double seconds = 0;
    // The child's own processor time: on a loaded machine the wall time
    // says more of the others than of the case.
    double processorSeconds = 0;
    // ru_maxrss divided by 1024; Linux counts ru_maxrss in kilobytes, so the figure is in whole
    // megabytes, rounded down.
    long peakMegabytes = 0;
};

// Runs f in a child process: its outcome, wall time and peak resident size.
Outcome inChild(const std::function<QString()> &f)
{
    // The child writes its outcome into fds[1] and the parent reads fds[0]; the two ends are
    // closed on opposite sides so that the parent's read ends when the child exits.
    int fds[2];
    // With no pipe there is no child at all: the outcome holds only this text and zero times and
    // memory.
    if (pipe(fds) != 0)
        return {u"cannot make a pipe"_s};
    // Started before the fork, so the wall time includes creating the process.
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    // From here on the code runs in the child, which inherits a copy of everything the parent
    // built, the prepared files' paths included.
    if (child == 0) {
        // The child never reads from the pipe; closing its copy of the read end leaves only the
        // parent holding that end.
        close(fds[0]);
        // The limit is set after the fork, so it holds only for this child and the parent stays
        // unlimited for the cases that follow.
        if (kCapMemory) {
            const rlimit cap{kMemoryCap, kMemoryCap};
            setrlimit(RLIMIT_AS, &cap);
        }
        QString text;
        // Running out of memory under the cap, or any other standard exception, becomes the
        // reported text and the child still exits 0; anything else thrown ends the process, which
        // the parent then reports as died.
        try {
            text = f();
        } catch (const std::bad_alloc &) {
            text = u"out of memory (address space capped at 8 GiB)"_s;
        } catch (const std::exception &e) {
            text = u"exception: "_s + QString::fromUtf8(e.what());
        }
        // The outcome travels as UTF-8 bytes; the parent decodes the same encoding on its side.
        const QByteArray bytes = text.toUtf8();
        (void)!::write(fds[1], bytes.constData(), size_t(bytes.size()));
        close(fds[1]);
        // _exit skips exit handlers and stdio flushing, so text the parent had buffered in stdout
        // before the fork, such as the heading printed at the start, does not come out a second
        // time from the child.
        _exit(0);
    }
    // The parent closes its write end first; otherwise read would never see end-of-file, because
    // the parent itself would still hold a writer.
    close(fds[1]);
    QByteArray received;
    char buffer[4096];
    // Reads until end-of-file, which comes once the child has closed its end or exited, or until
    // an error, so the outcome may arrive in several pieces.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        received.append(buffer, n);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    // wait4 both reaps this one child and returns the resource use of that child alone, which is
    // where the processor time and the peak memory come from.
    wait4(child, &status, 0, &usage);
    Outcome outcome;
    outcome.seconds = double(timer.nsecsElapsed()) / 1e9;
    // User plus system time, seconds and microseconds added separately; for example 1 s 600,000 µs
    // of user time and 0 s 500,000 µs of system time give 1 + 1.1 = 2.1 s.
    outcome.processorSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    outcome.peakMegabytes = usage.ru_maxrss / 1024;
    outcome.text = QString::fromUtf8(received);
    // A case that finished normally always exits 0, so any other ending means the process was
    // killed, for instance by a signal, or exited on its own outside f; the signal number or the
    // exit status is appended to the outcome.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        outcome.text += u" [the process died: %1]"_s.arg(
            WIFSIGNALED(status) ? u"signal "_s + QString::number(WTERMSIG(status))
                                : u"status "_s + QString::number(WEXITSTATUS(status)));
    return outcome;
}

// The reference tool's exit status, time and peak memory on the same input,
// or a note why there are none.
QString referenceFigures(const QStringList &command)
{
    // Cases without a reference tool give an empty string, and main prints no "beside" line for
    // them.
    if (command.isEmpty())
        return {};
    // execv does not search PATH, so the program is located here; a tool missing from the machine
    // is reported rather than failing in the child.
    const QString program = QStandardPaths::findExecutable(command.first());
    if (program.isEmpty())
        return command.first() + u" not installed"_s;
    // The byte arrays own the argument strings, and argv only points into them, so arguments must
    // outlive the execv call; argv[0] is the name as written in the command, and the trailing null
    // ends the list.
    std::vector<QByteArray> arguments;
    for (const QString &a : command)
        arguments.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray executable = program.toLocal8Bit();
    int fds[2];
    if (pipe(fds) != 0)
        return u"cannot make a pipe"_s;
    QElapsedTimer timer;
    timer.start();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // The tool's stderr goes into the pipe to be quoted in the report; its stdout, for
        // instance jq printing the whole document back, is discarded into /dev/null.
        dup2(fds[1], 2);
        if (FILE *null = std::fopen("/dev/null", "w"))
            dup2(fileno(null), 1);
        // The same 8 GiB limit as the case, so the two peaks are measured under equal terms.
        if (kCapMemory) {
            const rlimit cap{kMemoryCap, kMemoryCap};
            setrlimit(RLIMIT_AS, &cap);
        }
        execv(executable.constData(), argv.data());
        // Reached only when execv fails; 127 then shows up in the report as "exit 127".
        _exit(127);
    }
    close(fds[1]);
    QByteArray err;
    char buffer[4096];
    // The loop keeps reading to the end even after err has grown past 4096 bytes, so a tool that
    // writes a great deal to stderr never stalls on a full pipe; only the first pieces are kept.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        if (err.size() < 4096)
            err.append(buffer, n);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // simplified() folds newlines and runs of blanks into single spaces, so up to 160 characters
    // of the message fit on the report line.
    err = err.simplified().left(160);
    // For example a tool that took 1.234 s, peaked at 45 MB and exited with status 0 reads "jq:
    // 1.23 s, peak 45 MB, exit 0"; the last field is empty when stderr was silent.
    return u"%1: %2 s, peak %3 MB, %4%5"_s.arg(command.first())
        .arg(seconds, 0, 'f', 2)
        .arg(usage.ru_maxrss / 1024)
        .arg(WIFEXITED(status) ? u"exit %1"_s.arg(WEXITSTATUS(status))
                               : u"signal %1"_s.arg(WTERMSIG(status)))
        .arg(err.isEmpty() ? QString() : u": "_s + QString::fromUtf8(err));
}

// Returns the path even when writing failed, so that it can be used inline in a case's set-up; a
// short write counts as failure too, and it is only noted on stderr before the case runs on
// whatever is on disk.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return path;
}

// Dividing by 1,048,576 gives, for example, 5,242,880 bytes as "5.0 MB"; loops below whose
// variable is called megabytes hide this function inside their bodies.
QString megabytes(qint64 bytes)
{
    return u"%1 MB"_s.arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

// A parse error becomes "refused"; otherwise the first 40 characters of the value at path show
// that the document was really read to that point.
QString jsonOutcome(const QByteArray &json, const QString &path)
{
    JsonPathReader reader;
    if (!reader.parse(json))
        return u"refused: "_s + reader.parseError();
    return u"read; %1 = %2"_s.arg(path, reader.text(path).left(40));
}

// EDatabaseError is the way a refusal arrives; any other exception goes up to the catch in
// inChild.
QString tableOutcome(const QString &file)
{
    TClientDataSet table;
    try {
        table.LoadFromFile(file);
    } catch (const EDatabaseError &e) {
        return u"refused: "_s + e.message();
    }
    int rows = 0;
    // Counts the rows by walking them from First until Eof, which also exercises reading every
    // row.
    for (table.First(); !table.Eof(); table.Next())
        ++rows;
    return u"read; %1 fields, %2 rows"_s.arg(table.FieldCount()).arg(rows);
}

QString cursorOutcome(const QString &file)
{
    TXMLCursor cursor;
    try {
        cursor.Load(file);
    } catch (const EXMLCursorError &e) {
        // The message length is reported along with the message, because the message itself may
        // quote a large part of the input; CR LF becomes " | " so the message stays on one report
        // line.
        const QString message = e.message();
        return u"refused (%1 characters): %2"_s.arg(message.size())
            .arg(QString(message).replace(u"\r\n"_s, u" | "_s));
    }
    return u"read; %1 characters of text"_s.arg(cursor.GetValue(u"."_s).size());
}

// What a style sheet makes of a one-element document, or why it was refused.
QString styleSheetOutcome(const QString &sheet)
{
    // A fixed one-element document, so that the sheet's output depends only on the sheet and on
    // whatever it pulls in for itself.
    TXMLCursor input;
    input.LoadXML(u"<x/>"_s);
    TXSLProc proc;
    try {
        proc.Load(sheet);
        // Load and Process both sit inside the try, so a refusal at either step is reported the
        // same way.
        return u"read; "_s + proc.Process(input);
    } catch (const EXMLCursorError &e) {
        return u"refused: "_s + QString(e.message()).replace(u"\r\n"_s, u" | "_s);
    }
}

// An application object of a case's own (QCoreApplication, QApplication).
template <class App>
struct OwnApplication
{
    // Declared before app so they are built first: the application keeps references to argc and
    // argv, which must stay valid for as long as it lives.
    int argc = 1;
    // 14 characters: the 13 of "bench_hostile" and the terminating null.
    char name[14] = "bench_hostile";
    // argv ends with a null pointer after the program name, as main's argv does.
    char *argv[2] = {name, nullptr};
    App app{argc, argv};
};

#ifdef HALVIK_BENCH_WINDOWS
// The main window of the windows the benchmark made.
TfMain *fMain = nullptr;

// The program's windows, offscreen, with a home of their own and no message
// box.
struct OwnWindows
{
    // Declared first, so it is destroyed last, after the window and the application that may still
    // use the folder.
    QTemporaryDir home;
    std::unique_ptr<OwnApplication<QApplication>> application;
    std::unique_ptr<TfMain> window;

    OwnWindows()
    {
        // The home is switched before the application and the forms exist, so that whatever they
        // read or write at creation lands in the temporary folder.
        bench::UseOwnHome(home);
        application = std::make_unique<OwnApplication<QApplication>>();
        // Messages go nowhere, so that no dialog can wait for a click while the case is being
        // timed.
        SetMessageSink([](const QString &) {});
        window = halvik::CreateForms();
        // The cases reach the windows through this global pointer; it points at the window owned
        // by the current OwnWindows.
        fMain = window.get();
        // A fixed size, so that the painting measured by grab covers the same area on every run.
        fMain->resize(1150, 780);
    }
};
#endif

#ifdef HALVIK_BENCH_SERVERS
// Runs the event loop of this thread until done says so, at most ms.
bool turnUntil(const std::function<bool()> &done, int ms)
{
    // Each turn handles events for at most 20 ms and then sleeps 1 ms; done is checked once more
    // at the end, so the result says whether the condition held, not whether time ran out.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return done();
}

QString tokenOf(const testsupport::HttpRequest &r)
{
    // FullyDecoded gives the token exactly as the client meant it, without percent escapes.
    return r.query().queryItemValue(u"resumptionToken"_s, QUrl::FullyDecoded);
}

// A harvest of a repository of ours: each packet "imported" in importMs (the
// window's work, done here as a pause), Stop pressed once stopAfter packets
// are in (0: never); what it asked for, and how it ended.
QString harvestOutcome(const testsupport::HttpTestServer::Handler &answer, int importMs,
                       int stopAfter)
{
    // An application object must exist before the server and the worker rely on an event loop; it
    // lives until the function returns.
    OwnApplication<QCoreApplication> application;
    http::GlobalInit();
    // Counted in the server's handler and read here; atomic so that the count holds whatever
    // thread the handler runs on.
    std::atomic<int> served = 0;
    testsupport::HttpTestServer server([&](const testsupport::HttpRequest &r) {
        ++served;
        return answer(r);
    });
    if (!server.start())
        return u"no server"_s;
    TWebPageWorker worker;
    int packets = 0;
    bool done = false;
    QString error;
    QElapsedTimer sinceStop;
    // Every path through the handler calls OaiPacketTaken, including a packet that is dropped, so
    // the worker is always told the packet was dealt with.
    worker.OnOaiPacket = [&](int, const QString &, const QString &) {
        // As the window does: a packet that comes after Stop is dropped.
        if (worker.StopRequested()) {
            worker.OaiPacketTaken();
            return;
        }
        // The sleep blocks this thread for importMs, just as an import would hold the window; no
        // events are handled meanwhile.
        QThread::msleep(importMs);
        ++packets;
        worker.OaiPacketTaken();
        // packets is at least 1 by this point, so a stopAfter of 0 never matches and Stop is never
        // pressed; sinceStop is valid only once Stop has been pressed, which decides whether the
        // report mentions it.
        if (stopAfter > 0 && packets == stopAfter) {
            worker.Stop();
            sinceStop.start();
        }
    };
    // The worker's end, with an error text or an empty one; done is what turnUntil waits for.
    worker.OnOaiDone = [&](const QString &e) {
        error = e;
        done = true;
    };
    TOaiJob job;
    // The server answers on the path "oai", and the trailing "?" leaves the query for the worker
    // to append.
    job.BaseURL = server.baseUrl() + u"oai?"_s;
    job.Verb = u"ListRecords"_s;
    worker.StartOai(job);
    // At most 120,000 ms, two minutes; after that the report says the harvest was still running
    // rather than waiting any longer.
    const bool ended = turnUntil([&done] { return done; }, 120000);
    return u"%1; %2 packets asked for, %3 imported%4; %5"_s
        .arg(ended ? u"ended"_s : u"still running after 120 s"_s)
        .arg(served.load())
        .arg(packets)
        .arg(sinceStop.isValid()
                 ? u", ended %1 s after Stop"_s.arg(double(sinceStop.elapsed()) / 1000, 0, 'f', 2)
                 : QString())
        .arg(error.isEmpty() ? u"no message"_s : error.left(160));
}
#endif

} // namespace

int main(int argc, char **argv)
{
    // A trailing --only with nothing after it is taken as a folder, and when several folders are
    // given the last one wins.
    bool large = true;
    QString only;
    QString folder = QDir::tempPath();
    for (int i = 1; i < argc; ++i) {
        // Arguments are decoded from the local 8-bit encoding, as file names on the command line
        // are.
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == u"--no-large"_s)
            large = false;
        else if (arg == u"--only"_s && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
        else
            folder = arg;
    }
    // What the conversions log is not a figure.
    QLoggingCategory::setFilterRules(u"halvik.*=false"_s);
    // The Xs are replaced with random characters; the folder and every file written into it are
    // removed when dir goes out of scope at the end of main.
    QTemporaryDir dir(folder + u"/bench_hostile-XXXXXX"_s);
    // Without a working folder no input file can be written, so the program stops before any case
    // runs.
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder under %s\n", qPrintable(folder));
        return 1;
    }
    // Every input file is placed inside the temporary folder through this helper.
    const auto path = [&](const QString &name) { return dir.filePath(name); };

    std::vector<Case> cases;
    // Two shapes, 80,000 levels of arrays and 100,000 levels of objects; both are written to disk
    // so that jq reads exactly the same bytes.
    for (const auto &[depth, objects] : {std::pair{80000, false}, {100000, true}}) {
        const QString file =
            writeFile(path(u"deep%1.json"_s.arg(depth)), hostile::nestedJson(depth, objects));
        cases.push_back({"JSON nested " + std::to_string(depth) +
                             (objects ? " levels of objects" : " levels of arrays"),
                         [file] {
                             QFile f(file);
                             f.open(QIODevice::ReadOnly);
                             // The whole file is read in the child, so that reading the file
                             // counts toward the case's time and peak.
                             return jsonOutcome(f.readAll(), u"a"_s);
                         },
                         {u"jq"_s, u"-c"_s, u"."_s, file}});
    }
    // The path read is k followed by keys − 1, for example k99999 for 100,000 members; the file
    // written to disk is what jq reads.
    for (int keys : {100000, 200000}) {
        const QByteArray json = hostile::manyKeysJson(keys);
        const QString file = writeFile(path(u"keys%1.json"_s.arg(keys)), json);
        cases.push_back({"JSON object of " + std::to_string(keys) + " members (" +
                             megabytes(json.size()).toStdString() + ")",
                         [file, keys] {
                             QFile f(file);
                             f.open(QIODevice::ReadOnly);
                             return jsonOutcome(f.readAll(), u"k%1"_s.arg(keys - 1));
                         },
                         {u"jq"_s, u"-c"_s, u"."_s, file}});
    }
    cases.push_back({"JSON record of 303 related records, 340 ms a look-up",
                     [] {
                         TDocumentService service;
                         service.URL = u"https://documents.invalid/api/documents/"_s;
                         int lookups = 0;
                         // Each look-up sleeps 340 ms and is counted; if all 303 related records
                         // were looked up, the sleeps alone would add 303 × 0.34 ≈ 103 s.
                         service.Title = [&](const QString &url, const QString &id, int,
                                             QString *) {
                             ++lookups;
                             QThread::msleep(340);
                             return std::optional<QString>(u"Title "_s + url + id);
                         };
                         TCustomNotice N;
                         const QString marc = jsonrecord::JSONToMarc(
                             N, {QString::fromUtf8(hostile::manyRelatedRecordJson(303))}, service);
                         // The count of "770 1  $t " lines, each preceded by CR LF, shows how many
                         // related records reached the MARC text.
                         return u"%1 look-ups, %2 related lines kept"_s.arg(lookups).arg(
                             marc.count(u"\r\n770 1  $t "_s));
                     },
                     {}});
    // The first value is the largest 32-bit signed int, 2,147,483,647; the second is half of that,
    // rounded down, 1,073,741,823.
    for (const char *decimals : {"2147483647", "1073741823"}) {
        const QString file =
            writeFile(path(u"decimals%1.xml"_s.arg(QString::fromLatin1(decimals))),
                      hostile::packetWithField("fieldtype=\"fixed\" WIDTH=\"10\" DECIMALS=\"" +
                                               QByteArray(decimals) + '"'));
        cases.push_back({std::string("Datapacket field of DECIMALS ") + decimals,
                         [file] { return tableOutcome(file); },
                         {}});
    }
    {
        // 10,000 fields by 10,000 rows: even empty rows make a hundred million cells if every row
        // holds every field.
        const QByteArray packet = hostile::packetOfManyFields(10000, 10000);
        const QString file = writeFile(path(u"fields.xml"_s), packet);
        cases.push_back({"Datapacket of 10,000 fields and 10,000 empty rows (" +
                             megabytes(packet.size()).toStdString() + ")",
                         [file] { return tableOutcome(file); },
                         {}});
    }
    {
        // As the title reads, a 50 KB entity referenced 50,000 times would expand to about 50,000
        // × 50,000 = 2.5 billion characters, while the file itself stays small.
        const QByteArray xml = hostile::entityXml(50000, 50000);
        const QString file = writeFile(path(u"entities.xml"_s), xml);
        cases.push_back({"XML entity of 50 KB referenced 50,000 times (" +
                             megabytes(xml.size()).toStdString() + ")",
                         [file] { return cursorOutcome(file); },
                         {u"xmllint"_s, u"--noout"_s, u"--noent"_s, file}});
        // document('entities.xml') resolves against the sheet's own location, which is the same
        // temporary folder, so the sheet loads the entity file above.
        const QString sheet = writeFile(
            path(u"read.xsl"_s),
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:output method=\"text\"/><xsl:template match=\"/\"><xsl:value-of "
            "select=\"string-length(document('entities.xml'))\"/></xsl:template>"
            "</xsl:stylesheet>");
        cases.push_back({"The same read by a style sheet with document()",
                         [sheet] { return styleSheetOutcome(sheet); },
                         {}});
        // The brackets around &x; show in the result whether the entity was replaced with the
        // local file's text or left out.
        const QString own = writeFile(
            path(u"own.xsl"_s),
            "<!DOCTYPE xsl:stylesheet [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:output method=\"text\"/><xsl:template match=\"/\">[&x;]</xsl:template>"
            "</xsl:stylesheet>");
        cases.push_back({"A style sheet whose own entity names a local file",
                         [own] { return styleSheetOutcome(own); },
                         {},
                         "the file's text came out in the result"});
    }
    {
        // 70 << 20 is 73,400,320 bytes of a single line.
        const QString file = writeFile(path(u"line.xml"_s), hostile::longLineXml(70 << 20));
        cases.push_back({"XML of one line of 70 MB, not well formed at its end",
                         [file] { return cursorOutcome(file); },
                         {u"xmllint"_s, u"--noout"_s, file}});
    }
    if (large) {
        // "<r>ok</r>", blanks, then "<x/>": 4 GiB and 13 bytes, which an int
        // would take as 13, so that only "<r>ok</r>" and blanks were read.
        const QString file = path(u"huge.xml"_s);
        // 2^32 + 13 = 4,294,967,309 bytes in all.
        const qint64 size = (qint64(1) << 32) + 13;
        // The file is written only when the folder has room for it plus 1 GiB more; otherwise the
        // case is skipped and a line says why.
        if (QStorageInfo(dir.path()).bytesAvailable() < size + (qint64(1) << 30)) {
            std::printf("(the file over 4 GiB is left out: not enough room in %s)\n",
                        qPrintable(dir.path()));
        } else {
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            out.write("<r>ok</r>");
            const QByteArray blanks(1 << 24, ' ');
            // 9 bytes of "<r>ok</r>", size − 13 blanks in 16 MiB pieces (exactly 256 of them) and
            // the 4 bytes of "<x/>" add up to size.
            for (qint64 left = size - 13; left > 0; left -= blanks.size())
                out.write(blanks.constData(), qMin<qint64>(left, blanks.size()));
            out.write("<x/>");
            out.close();
            cases.push_back({"XML file of 4 GiB and 13 bytes, a second root at its end",
                             [file] { return cursorOutcome(file); },
                             {u"xmllint"_s, u"--noout"_s, u"--huge"_s, file}});
        }
    }

    // Second round: the files of a configuration server or a cataloguer's
    // folder, and what the displays and scripts make of a record.
    for (const qsizetype megabytes : {5, 20}) {
        // For example 5 << 20 gives 5,242,880 newlines before the one section and key.
        const QString file = writeFile(path(u"blank%1.ini"_s.arg(megabytes)),
                                       QByteArray(megabytes << 20, '\n') + "[S]\nk=v\n");
        cases.push_back({"Ini file of " + std::to_string(megabytes) +
                             " MB of blank lines, 100 keys read from one object",
                         [file] {
                             // One object serves all 100 reads, so the time shows whether the file
                             // is parsed once or read again on every call.
                             const TIniFile ini(file);
                             QString value;
                             for (int i = 0; i < 100; ++i)
                                 value = ini.ReadString(u"S"_s, u"k"_s);
                             return u"read; k = "_s + value;
                         },
                         {},
                         megabytes == 5 ? "7 s, 540 MB for one key" : "49 s, 2.1 GB for one key"});
    }
    for (const int windows : {50000, 100000, 1000000}) {
        // The file's size, printed in the title, grows with the number of windows named.
        const QByteArray sib = hostile::manyWindowsTranslation(windows);
        const QString file = writeFile(path(u"windows%1.sib"_s.arg(windows)), sib);
        cases.push_back({"Translation file naming " + std::to_string(windows) + " windows (" +
                             megabytes(sib.size()).toStdString() + ")",
                         [file] {
                             TLanguageDispatcher &d = TLanguageDispatcher::Instance();
                             QString why;
                             if (!d.LoadFromFile(file, &why))
                                 return u"refused: "_s + why;
                             return u"read; W7 = "_s + d.Text(u"W7"_s, u"IDS_1"_s);
                         },
                         {},
                         windows == 1000000 ? "40 s, 4.9 GB" : ""});
    }
    for (const int marks : {80000, 320000}) {
        cases.push_back(
            {"ISBD display of a value with " + std::to_string(marks) + " subfield marks",
             [marks] {
                 TCustomNotice n;
                 n.InReview = hostile::manyMarks(marks);
                 n.LoadTextISBD(TDisplayMode::Full);
                 // The first ISBD line's length, and the "$" characters still in it, show how much
                 // of the subfield marking was turned into display.
                 return u"shown; %1 characters, %2 marks left"_s.arg(n.TextISBD().at(0).size())
                     .arg(n.TextISBD().at(0).count(u'$'));
             },
             {},
             marks == 80000 ? "3.4 s" : "45 s"});
    }
    for (const int rows : {3, 4}) {
        // If, as the title says, every row makes each "x" into 255 of them, the two in "xx" become
        // 2 × 255³ = 33,162,750 after three rows and 2 × 255⁴ = 8,456,501,250 after four.
        const QString script =
            writeFile(path(u"T_grow%1.xml"_s.arg(rows)), hostile::growingScript(rows));
        cases.push_back({"Transformation script of " + std::to_string(rows) +
                             " rows that each turn \"x\" into 255 of them",
                         [script, folder = dir.path()] {
                             TZ3950 z;
                             // The profile stores only the script's file name, and CfgFilePath
                             // points at the folder where the script was written.
                             z.CfgFilePath = folder;
                             TClientDataSet &profiles = *z.Notice->CfgTable();
                             profiles.DeclareFields({{u"HostName"_s, TFieldType::WideString, 40},
                                                     {u"FieldsToAdd"_s, TFieldType::WideMemo}});
                             profiles.CreateDataSet();
                             profiles.Append();
                             profiles.FieldByName(u"FieldsToAdd"_s)
                                 .SetAsString(u"#SCRIPTFILE="_s + QFileInfo(script).fileName());
                             profiles.Post();
                             QString text = u"001 R1\r\n245 10 $a xx"_s;
                             QString leader = u"00000nam a2200000 i 4500"_s;
                             z.TransformScript(text, leader, z);
                             // The final text's length, and the third tab-separated field of the
                             // last log entry, if one was logged at all.
                             return u"%1 characters; %2"_s.arg(text.size())
                                 .arg(z.LogMsg.isEmpty() ? u"nothing logged"_s
                                                         : z.LogMsg.last().section(u'\t', 2));
                         },
                         {},
                         rows == 4 ? "4 GB in 17 s, then std::bad_alloc, swallowed" : ""});
    }
    for (const int rows : {3000, 12000}) {
        cases.push_back(
            {"Indexed table of site profiles, " + std::to_string(rows) + " rows appended",
             [rows] {
                 TClientDataSet t;
                 t.DeclareFields({{u"HostName"_s, TFieldType::WideString, 40},
                                  {u"Host"_s, TFieldType::WideString, 80},
                                  {u"Port"_s, TFieldType::Integer}});
                 t.CreateDataSet();
                 t.AddIndex(u"HOSTNAMEINDEX"_s, u"HOSTNAME"_s, TClientDataSet::ixCaseInsensitive);
                 t.SetIndexName(u"HOSTNAMEINDEX"_s);
                 // A fixed linear congruential sequence from 1, so every run appends the same
                 // names in the same unsorted order; the first step gives 1,103,527,590, that is
                 // "Site 527590".
                 quint32 state = 1;
                 for (int i = 0; i < rows; ++i) {
                     state = state * 1103515245u + 12345u;
                     t.Append();
                     t.FieldByName(u"HostName"_s).SetAsString(u"Site %1"_s.arg(state % 1000000));
                     t.FieldByName(u"Host"_s).SetAsString(u"z.example"_s);
                     t.FieldByName(u"Port"_s).SetAsInteger(210);
                     t.Post();
                 }
                 // With the index selected, First moves to the first row in index order, whose
                 // name is reported.
                 t.First();
                 return u"built; %1 rows, first %2"_s.arg(t.RecordCount())
                     .arg(t.FieldByName(u"HostName"_s).AsString());
             },
             {},
             rows == 3000 ? "6 s" : "94 s"});
    }

    // Third: request files, XML by kind of file, displays.
    for (const auto &[line, count, prefix, what] :
         {std::tuple{15, 1000000, QByteArray("Site "), "a million sites"},
          std::tuple{12, 5000000, QByteArray("L"), "five million locations"},
          std::tuple{15, 3000, QByteArray("S"), "3,000 sites"},
          std::tuple{12, 6000, QByteArray("L"), "6,000 locations"}}) {
        // Each tuple gives the line to read back, how many values to list and the prefix of each
        // value.
        const QByteArray bytes = hostile::requestFileListing(line, count, prefix);
        const QString file = writeFile(path(u"request%1-%2.src"_s.arg(line).arg(count)), bytes);
        cases.push_back({std::string("Search request naming ") + what + " (" +
                             megabytes(bytes.size()).toStdString() + ")",
                         [file, line] {
                             try {
                                 const QStringList values = requestfile::Read(file);
                                 // Lines are counted from 1, and a line with n semicolons holds n
                                 // + 1 values.
                                 return u"read; line %1 holds %2 values"_s.arg(line).arg(
                                     values.at(line - 1).count(u';') + 1);
                             } catch (const EMessageError &e) {
                                 return u"refused: "_s + e.message();
                             }
                         },
                         {},
                         count == 1000000   ? "30 s"
                         : count == 5000000 ? "25 s, 843 MB"
                                            : ""});
    }
    for (const qsizetype megabytes : {1, 10}) {
        cases.push_back(
            {"HTML display of a MARC line of " + std::to_string(megabytes) + " MB of \"$\"",
             [megabytes] {
                 TCustomNotice n;
                 // The record holds one "001" line and one line of megabytes MiB made by
                 // dollarLine.
                 QStringList lines{u"001 1"_s, hostile::dollarLine(megabytes << 20)};
                 QString html;
                 n.MarcToHtm(lines, html, false, false);
                 // The report gives the HTML's length and whether the display says the value is
                 // cut.
                 return u"%1 characters of HTML; %2"_s.arg(html.size())
                     .arg(html.contains(u"is cut"_s) ? u"said to be cut"_s : u"not cut"_s);
             },
             {},
             megabytes == 10 ? "25 s, 1.4 GB, 140 million characters of HTML" : ""});
    }
    // The same records as files, for jq.
    const auto longStringFile = [&](qsizetype megabytes) {
        return writeFile(path(u"string%1.json"_s.arg(megabytes)),
                         hostile::longStringJson(megabytes << 20));
    };
    for (const qsizetype megabytes : {5, 50}) {
        const QString file = longStringFile(megabytes);
        cases.push_back({"JSON record with one string of " + std::to_string(megabytes) +
                             " MB, converted and shown as HTML",
                         [megabytes] {
                             // Silences messages, so that none of them can wait for an answer
                             // while the case runs.
                             SetMessageSink([](const QString &) {});
                             TDocumentService none;
                             TCustomNotice n;
                             const QString marc = jsonrecord::JSONToMarc(
                                 n, {QString::fromUtf8(hostile::longStringJson(megabytes << 20))},
                                 none);
                             QStringList lines = rtl::SplitListText(marc);
                             QString html;
                             n.MarcToHtm(lines, html, false, false);
                             return u"%1 characters of MARC text, %2 of HTML"_s.arg(marc.size())
                                 .arg(html.size());
                         },
                         {u"jq"_s, u"-c"_s, u"."_s, file},
                         megabytes == 50 ? "37 s, 690 MB to convert, 40 s more to display" : ""});
    }
    for (const int megabytes : {100, 400}) {
        cases.push_back(
            {"MARCXML collection of " + std::to_string(megabytes) + " MB through a pipe",
             [megabytes, fifo = path(u"marcxml%1.fifo"_s.arg(megabytes))] {
                 // Opening a FIFO blocks until both ends are open, so the writer forked below and
                 // the reader that follows meet at their open calls.
                 mkfifo(QFile::encodeName(fifo).constData(), 0600);
                 // The writer is a second process, so the reader only ever sees a stream of
                 // unknown length, never a file size.
                 if (fork() == 0) {
                     QFile pipe(fifo);
                     pipe.open(QIODevice::WriteOnly);
                     const QByteArray record =
                         "<record><leader>00000nam a2200000 a 4500</leader><controlfield "
                         "tag=\"001\">1</controlfield><datafield tag=\"245\" ind1=\"1\" "
                         "ind2=\"0\"><subfield code=\"a\">" +
                         QByteArray(900, 'x') + "</subfield></datafield></record>\n";
                     pipe.write("<collection xmlns=\"http://www.loc.gov/MARC21/slim\">\n");
                     // Whole records are written until at least megabytes MiB have gone out; the
                     // writer stops early when a write fails.
                     for (qint64 left = qint64(megabytes) << 20; left > 0; left -= record.size())
                         if (pipe.write(record) < 0)
                             break;
                     pipe.write("</collection>\n");
                     pipe.close();
                     _exit(0);
                 }
                 QFile in(fifo);
                 in.open(QIODevice::ReadOnly);
                 MarcXmlReader reader(in, MarcXmlReader::Records::Answer,
                                      MarcXmlReader::LineForm::Import);
                 MarcXmlRecord record;
                 qint64 count = 0;
                 while (reader.next(record))
                     ++count;
                 // Reaps the writer, so that this child exits only after the writer has finished.
                 wait(nullptr);
                 return u"%1 records read%2"_s.arg(count).arg(
                     reader.error().isEmpty() ? QString() : u"; "_s + reader.error());
             },
             {}});
    }
#ifdef HALVIK_BENCH_WINDOWS
    for (const qsizetype megabytes : {5, 50}) {
        const QString file = longStringFile(megabytes);
        cases.push_back(
            {"JSON record with one string of " + std::to_string(megabytes) +
                 " MB, converted, listed, then selected on the record page",
             [megabytes] {
                 OwnWindows windows;
                 TZ3950 &z = *fMain->Z3950;
                 z.Clear();
                 const QString json = QString::fromUtf8(hostile::longStringJson(megabytes << 20));
                 // Processor seconds of each step: the machine may be shared.
                 double mark = bench::processorSeconds(RUSAGE_SELF);
                 const auto lap = [&mark] {
                     const double now = bench::processorSeconds(RUSAGE_SELF);
                     return now - std::exchange(mark, now);
                 };
                 TCustomNotice n;
                 // Every text at once, as the list makes its entries: each
                 // text set alone would pack the megabytes again.
                 QString marc = jsonrecord::JSONToMarc(n, {json}, TDocumentService());
                 TRecord::Texts texts;
                 const auto text = [&texts](TRecord::Text which) -> packedtexts::Source & {
                     return texts[std::size_t(which)];
                 };
                 // All five texts are set in one go before setTexts, as the existing comment says,
                 // so the megabytes are packed once.
                 text(TRecord::Text::MARC) = marc;
                 text(TRecord::Text::JSON) = json;
                 text(TRecord::Text::ISBD) = n.title;
                 text(TRecord::Text::Leader) = n.Leader();
                 text(TRecord::Text::HostName) = u"DEMO";
                 auto entry = std::make_unique<TRecord>();
                 entry->setTexts(texts);
                 marc.clear();
                 z.RecordList.AddObject(u"a"_s, std::move(entry));
                 const double converted = lap();
                 // The list page painted, then the record page.
                 fMain->ResultTree->ShowGrid();
                 // grab paints the window at once, so the painting is counted in this lap, not in
                 // the next one.
                 fMain->grab();
                 const double listed = lap();
                 fMain->aSelectNoticeExecute();
                 fMain->grab();
                 const double shown = lap();
                 // The text the record page shows, compared later by its length and by whether it
                 // says it was cut.
                 const QString memo = fMain->RecordPage->MarcText();
                 return u"converted in %1 s, listed in %2 s, shown in %3 s of processor time; "
                        u"the memo shows %4 characters%5"_s.arg(converted, 0, 'f', 2)
                            .arg(listed, 0, 'f', 2)
                            .arg(shown, 0, 'f', 2)
                            .arg(memo.size())
                            .arg(memo.contains(u"is cut"_s) ? u", said to be cut"_s : QString());
             },
             {u"jq"_s, u"-c"_s, u"."_s, file}});
    }
#endif
    for (const qsizetype megabytes : {11, 100}) {
        // Two sizes, 11 and 100 MiB, of a single value inside a datapacket.
        const QString file = writeFile(path(u"long%1.cds"_s.arg(megabytes)),
                                       hostile::packetWithLongValue(megabytes << 20));
        cases.push_back({"Datapacket with one value of " + std::to_string(megabytes) + " MB",
                         [file] { return tableOutcome(file); },
                         {},
                         megabytes == 11 ? "refused with \"Huge input lookup\"" : ""});
    }
    {
        // Over the limit by one byte: refused before it is parsed.
        QFile out(path(u"large.cds"_s));
        out.open(QIODevice::WriteOnly);
        // resize makes the file one byte longer than the limit without writing it, so its content
        // is all zero bytes.
        out.resize(xmllimits::DataPacketBytes + 1);
        out.close();
        const QString file = out.fileName();
        cases.push_back(
            {"Datapacket file one byte over its limit", [file] { return tableOutcome(file); }, {}});
    }
    // Small elements make a parsed tree some thirty times the text: a pipe
    // parsed up to the limit before it was refused took gigabytes.
    cases.push_back({"XML of 300 MB of small elements through a pipe",
                     [fifo = path(u"elements.fifo"_s)] {
                         mkfifo(QFile::encodeName(fifo).constData(), 0600);
                         if (fork() == 0) {
                             QFile pipe(fifo);
                             pipe.open(QIODevice::WriteOnly);
                             // 2^18 copies of the four bytes "<a/>" make one MiB per write; 300
                             // writes between "<r>" and "</r>" give 300 MiB.
                             const QByteArray elements = QByteArray("<a/>").repeated(1 << 18);
                             pipe.write("<r>");
                             for (int i = 0; i < 300; ++i)
                                 if (pipe.write(elements) < 0)
                                     break;
                             pipe.write("</r>");
                             pipe.close();
                             _exit(0);
                         }
                         const QString outcome = cursorOutcome(fifo);
                         wait(nullptr);
                         return outcome;
                     },
                     {},
                     "87 s, 8.2 GB, then refused at the limit"});
    {
        const qint64 size = qint64(1) << 30;
        // The gigabyte file needs size plus 1 GiB free, more than 2 GiB in all, and is left out
        // with --no-large.
        if (large && QStorageInfo(dir.path()).bytesAvailable() > size + (qint64(1) << 30)) {
            const QString file = path(u"blanks.xml"_s);
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            out.write("<r>");
            const QByteArray blanks(1 << 24, ' ');
            // "<r>", then 2^30 blanks in 64 pieces of 16 MiB each, then "</r>".
            for (qint64 left = size; left > 0; left -= blanks.size())
                out.write(blanks.constData(), qMin<qint64>(left, blanks.size()));
            out.write("</r>");
            out.close();
            cases.push_back({"XML document of a gigabyte of blanks",
                             [file] { return cursorOutcome(file); },
                             {u"xmllint"_s, u"--noout"_s, file},
                             "7 s, 1 GB, then \"Huge input lookup\""});
            cases.push_back({"The same through a pipe",
                             [file] {
                                 // The FIFO sits next to the file and is fed by a forked copier in
                                 // 1 MiB reads, so the same bytes reach the reader without a known
                                 // size.
                                 const QString fifo = file + u".fifo"_s;
                                 mkfifo(QFile::encodeName(fifo).constData(), 0600);
                                 if (fork() == 0) {
                                     QFile in(file);
                                     QFile pipe(fifo);
                                     in.open(QIODevice::ReadOnly);
                                     pipe.open(QIODevice::WriteOnly);
                                     for (QByteArray b; !(b = in.read(1 << 20)).isEmpty();)
                                         if (pipe.write(b) < 0)
                                             break;
                                     pipe.close();
                                     _exit(0);
                                 }
                                 return cursorOutcome(fifo);
                             },
                             {},
                             "(over 4 GiB) 24 s, 2.1 GB"});
        }
    }

#ifdef HALVIK_BENCH_SERVERS
    // Fourth: servers that would never let go.
    cases.push_back({"OAI-PMH repository that gives the same resumption token again",
                     [] {
                         return harvestOutcome(
                             [](const testsupport::HttpRequest &) {
                                 // Every answer carries the same token, "same", so a harvester
                                 // that follows tokens never reaches a last packet.
                                 return testsupport::HttpReply::text(testsupport::oaiPacket(
                                     {u"1"_s}, u"<resumptionToken>same</resumptionToken>"_s));
                             },
                             0, 0);
                     },
                     {},
                     "29,060 requests in 10 s, never ending"});
    cases.push_back(
        {"OAI-PMH packets of 6.5 MB, a window that imports one in 500 ms, Stop after 10",
         [] {
             // 3,400 identifiers of 500 characters; at some 1.9 KB a record, 3,400 × 1.9 KB ≈ 6.5
             // MB a packet.
             QStringList ids;
             // Some 1.9 KB a record.
             for (int i = 0; i < 3400; ++i)
                 ids.append(QString::number(i).rightJustified(500, u'0'));
             const QByteArray head = testsupport::oaiPacket(ids, u"<resumptionToken>t"_s);
             return harvestOutcome(
                 [&head](const testsupport::HttpRequest &r) {
                     // A token "t5" gives mid(1) = "5", hence 6; the first request carries no
                     // token, so toInt gives 0 and the next token is "t1".
                     const QByteArray next = QByteArray::number(tokenOf(r).mid(1).toInt() + 1);
                     // "<resumptionToken>t" is 18 characters, so the head is kept up to and
                     // including the "t", then the number and the closing tags follow, for example
                     // "…<resumptionToken>t6</resumptionToken>…".
                     return testsupport::HttpReply::text(
                         head.left(head.indexOf("<resumptionToken>t") + 18) + next +
                         "</resumptionToken></ListRecords></OAI-PMH>");
                 },
                 500, 10);
         },
         {},
         "142 packets fetched in 22 s while one was imported, 2.2 GB; 21 minutes of import "
         "after Stop"});
    cases.push_back(
        {"SRU server of 4 billion hits, one record a page, maximum 100,000: the window busy "
         "for 5 s, then Stop",
         [] {
             OwnApplication<QCoreApplication> application;
             http::GlobalInit();
             std::atomic<int> served = 0;
             testsupport::HttpTestServer server([&served](const testsupport::HttpRequest &r) {
                 ++served;
                 // 4,000,000,000 hits is more than a 32-bit int holds (2,147,483,647); each page
                 // holds the one record at the requested startRecord.
                 return testsupport::HttpReply::text(hostile::sruOneRecordPage(
                     u"4000000000"_s,
                     r.query().queryItemValue(u"startRecord"_s, QUrl::FullyDecoded)));
             });
             if (!server.start())
                 return u"no server"_s;
             TWebPageWorker worker;
             int reports = 0;
             int entries = 0;
             bool done = false;
             worker.OnSruPage = [&reports](const TSruProgress &) { ++reports; };
             worker.OnSruDone = [&](TRecordList &list, const TSruProgress &, const QString &) {
                 entries = list.Count();
                 done = true;
             };
             TSruJob job;
             job.Site.HostName = u"LOCALSRU"_s;
             job.Site.PreferredSyntax = u"XML"_s;
             job.URL = server.baseUrl() + u"sru?version=1.1&operation=searchRetrieve&query="
                                          u"@QUERY@&maximumRecords=1&startRecord=@STARTPOS@"_s;
             job.SearchString1 = u"x"_s;
             job.MaximumRecords = 100000;
             worker.StartSru(job);
             // This thread sleeps without handling events, so page reports pile up in its queue,
             // as they would behind a busy window.
             QThread::sleep(5);
             const int servedBusy = served;
             // Waits at most 60 s for the first queued report to be delivered, so that Stop comes
             // while reports are waiting.
             turnUntil([&reports] { return reports > 0; }, 60000);
             const int reportsBefore = reports;
             QElapsedTimer sinceStop;
             sinceStop.start();
             worker.Stop();
             // Up to 120 s for the worker to report its end after Stop; the report gives both the
             // time taken and the entries kept.
             const bool ended = turnUntil([&done] { return done; }, 120000);
             return u"%1 pages served in the 5 s; %2 page reports reached the window before "
                    u"Stop; %3 %4 s after Stop with %5 entries"_s.arg(servedBusy)
                        .arg(reportsBefore)
                        .arg(ended ? u"ended"_s : u"still running"_s)
                        .arg(double(sinceStop.elapsed()) / 1000, 0, 'f', 2)
                        .arg(entries);
         },
         {},
         "the window still working through queued reports 20 minutes later; Cancel had no "
         "effect"});
    for (const int listed : {3000, 30000}) {
        cases.push_back(
            {"Configuration server listing " + std::to_string(listed) + " new site profiles",
             [listed] {
                 QTemporaryDir home;
                 // All three variables point at a temporary folder, so nothing in the user's own
                 // configuration is read or written.
                 for (const char *name : {"HOME", "XDG_CONFIG_HOME", "HALVIK_HOME"})
                     qputenv(name, home.path().toUtf8());
                 QByteArray list;
                 // Names cfgS0.xml to cfgS<listed − 1>.xml, one per line ending in CR LF; every
                 // file named there is served as "<profile/>".
                 for (int i = 0; i < listed; ++i)
                     list += "cfgS" + QByteArray::number(i) + ".xml\r\n";
                 testsupport::HttpTestServer server([&list](const testsupport::HttpRequest &r) {
                     if (r.path() == "/filelist.txt")
                         return testsupport::HttpReply::text(list, "text/plain");
                     return testsupport::HttpReply::text("<profile/>");
                 });
                 if (!server.start())
                     return u"no server"_s;
                 int messages = 0;
                 // Counts messages instead of showing them, so the report can give how many were
                 // produced.
                 SetMessageSink([&messages](const QString &) { ++messages; });
                 TZ3950 z;
                 z.CfgFilePath = home.path() + u'/';
                 z.CfgURL = server.baseUrl();
                 z.DownloadFilesFromServer();
                 return u"%1 requests, %2 sites added, %3 message(s)"_s
                     .arg(server.requests().size())
                     .arg(z.SiteList.size())
                     .arg(messages);
             },
             {},
             listed == 3000 ? "21 s, 3,000 modal messages, 3,000 sites added" : ""});
    }
    cases.push_back({"Configuration server whose HEAD never answers, 10 files listed, at start-up",
                     [] {
                         QTemporaryDir home;
                         for (const char *name : {"HOME", "XDG_CONFIG_HOME", "HALVIK_HOME"})
                             qputenv(name, home.path().toUtf8());
                         std::atomic<bool> released = false;
                         // Every request other than the list is held for up to 120 s, in 10 ms
                         // steps, or until released is set.
                         testsupport::HttpTestServer server(
                             [&released](const testsupport::HttpRequest &r) {
                                 if (r.path() == "/filelist.txt") {
                                     QByteArray list;
                                     for (int i = 0; i < 10; ++i)
                                         list += "f" + QByteArray::number(i) + ".txt\r\n";
                                     return testsupport::HttpReply::text(list, "text/plain");
                                 }
                                 for (int waited = 0; !released && waited < 120000; waited += 10)
                                     QThread::msleep(10);
                                 return testsupport::HttpReply::text("x");
                             });
                         if (!server.start())
                             return u"no server"_s;
                         SetMessageSink([](const QString &) {});
                         TZ3950 z;
                         z.CfgFilePath = home.path() + u'/';
                         // Files f0.txt to f9.txt already exist in the profile folder under the
                         // same names the server lists.
                         for (int i = 0; i < 10; ++i)
                             writeFile(z.CfgFilePath + u"f%1.txt"_s.arg(i), "mine");
                         z.CfgURL = server.baseUrl();
                         QElapsedTimer timer;
                         timer.start();
                         EngineInitializeSteps()->DownloadFilesFromServer(z);
                         const double seconds = double(timer.elapsed()) / 1000;
                         // Set only after the timing, so the held requests end at once and the
                         // server can be torn down without waiting out the two minutes.
                         released = true;
                         return u"start-up went on after %1 s"_s.arg(seconds, 0, 'f', 2);
                     },
                     {},
                     "30 s for each name"});
#endif
#if defined(HALVIK_BENCH_WINDOWS)
    for (const int objects : {100000, 2500000}) {
        cases.push_back(
            {"JSON of " + std::to_string(objects) + " objects shown on the JSON page",
             [objects, file = writeFile(path(u"objects%1.json"_s.arg(objects)),
                                        hostile::manyObjectsAnswer(objects))] {
                 OwnWindows windows;
                 // The record page and its JSON tab are shown before loading, so the load fills
                 // the visible pane and the tree.
                 fMain->ui.PControl->setCurrentWidget(fMain->RecordPage);
                 fMain->RecordPage->ShowTab(TRecordPage::TTab::Json);
                 QElapsedTimer timer;
                 timer.start();
                 fMain->JsonPanel->LoadJsonFromFile(file);
                 fMain->grab();
                 const double shown = double(timer.elapsed()) / 1000;
                 const QAbstractItemModel *tree = fMain->RecordPage->JsonTree().model();
                 int rows = 0;
                 // Counts every row at every depth by descending through column 0 of each row;
                 // count({}) starts from the invisible root.
                 std::function<void(const QModelIndex &)> count = [&](const QModelIndex &at) {
                     rows += tree->rowCount(at);
                     for (int r = 0; r < tree->rowCount(at); ++r)
                         count(tree->index(r, 0, at));
                 };
                 count({});
                 // The report says "said to be cut" when the panel holds more text than the pane
                 // shows.
                 return u"shown in %1 s; the memo shows %2 characters%3; %4 rows of the tree "
                        u"made"_s.arg(shown, 0, 'f', 2)
                            .arg(fMain->RecordPage->JsonPane().toPlainText().size())
                            .arg(fMain->JsonPanel->JsonText().size() >
                                         fMain->RecordPage->JsonPane().toPlainText().size()
                                     ? u", said to be cut"_s
                                     : QString())
                            .arg(rows);
             },
             {},
             objects == 100000 ? "3.9 s, 486 MB (a delivery answer)"
                               : "102 s, 9.3 GB (a delivery answer of 20 MB)"});
    }
#endif

    std::printf("Hostile inputs: outcome, time and peak memory of each (%s)\n",
                kCapMemory ? "address space capped at 8 GiB" : "AddressSanitizer, no cap");
    // A child starts with what it shares with this process.
    std::printf("A case that does nothing peaks at %ld MB.\n\n",
                inChild([] { return QString(); }).peakMegabytes);
    for (const Case &c : cases) {
        // An empty --only keeps every case.
        if (!only.isEmpty() && !QString::fromStdString(c.what).contains(only))
            continue;
        // A fresh child for each case, so one case's memory and any crash it causes never carry
        // over to the next.
        const Outcome o = inChild(c.run);
        // At most 400 characters of the outcome are printed; the times are the child's wall and
        // processor seconds.
        std::printf("%s\n  %s\n  %.2f s (processor %.2f s), peak %ld MB\n", c.what.c_str(),
                    qPrintable(o.text.left(400)), o.seconds, o.processorSeconds, o.peakMegabytes);
        if (!c.firstFound.empty())
            std::printf("  first found: %s\n", c.firstFound.c_str());
        // The reference tool runs after the case, in a child of its own under the same limit.
        const QString reference = referenceFigures(c.reference);
        if (!reference.isEmpty())
            std::printf("  beside: %s\n", qPrintable(reference));
        std::printf("\n");
        // Flushed after each case, so a long run can be followed as it goes even when stdout is a
        // file or a pipe.
        std::fflush(stdout);
    }
    return 0;
}
