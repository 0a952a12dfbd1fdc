/*
 * Talks to a CDDB service through its HTTP gateway and keeps what the last exchange left behind.
 * Every request goes through SendCommand, which builds the cddb.cgi address, fetches it and
 * records LastError, Failure and the HTTP status. InfoForCurrentCD reads the drive's table of
 * contents and sends a query; on an exact match it calls Read, which stores the entry's lines. The
 * Get* accessors only parse those stored lines, so they describe the last Read.
 */
#include "mainwindow/CDDBConnect.h"

#include "mainwindow/CDInfo.h"
#include "platform/Ansi.h"
#include "platform/RtlText.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Percent-encodes the UTF-8 bytes, so the output is ASCII and Latin-1 decoding keeps it unchanged;
// a space becomes %20.
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

QStringList TCDDBConnect::GetDriveList() const
{
    return DriveLister ? DriveLister() : TCDInfo::Drives();
}

std::unique_ptr<TTocSource> TCDDBConnect::sourceFor(const QString &drive) const
{
    // An injected factory wins; otherwise the named device itself is read.
    if (TocSource)
        return TocSource(drive);
    return std::make_unique<TDriveTocSource>(drive);
}

int TCDDBConnect::ReplyCode(const QString &reply)
{
    // "200 rock 1a2b3c4d Title" gives 200; "20", or any first three characters that are not all
    // digits, gives NoReply.
    if (reply.size() < 3)
        return NoReply;
    for (int i = 0; i < 3; ++i)
        if (reply.at(i) < u'0' || reply.at(i) > u'9')
            return NoReply;
    return reply.left(3).toInt();
}

QString TCDDBConnect::SendCommand(const QString &Cmd)
{
    // Reset before anything else, so a call that never reaches the network (empty Server) leaves
    // no earlier code behind; NoServer stands until a request is made.
    LastError = NoReply;
    Failure = TFailure::NoServer;
    HttpStatus = 0;
    HttpError.clear();
    QString reply;
    QString base = rtl::Trim(Server);
    while (base.endsWith(u'/'))
        base.chop(1);
    if (!base.isEmpty()) {
        // Cmd goes in as given: callers encode each argument and join them with '+'.
        const QString url = base + u"/cddb.cgi?cmd="_s + Cmd + u"&hello="_s + encoded(UserName) +
                            u'+' + encoded(HostName) + u'+' + encoded(ClientName) + u'+' +
                            encoded(ClientVersion) + u"&proto=4"_s;
        if (OnSendData)
            OnSendData(url);
        http::Options options;
        options.timeoutMs = TimeoutMs;
        options.proxy = Proxy;
        options.cancel = Cancel;
        const http::Response answer = http::Get(url, options);
        HttpStatus = answer.status;
        HttpError = answer.error;
        // Protocol level 4 answers in Latin-1.
        const QString body = ansi::decode(answer.body);
        // Only a body opening with a three-digit code counts; an error page or empty body returns
        // an empty text.
        LastError = ReplyCode(body);
        if (LastError != NoReply) {
            Failure = TFailure::None;
            reply = body;
        } else {
            // Status 0 means no HTTP answer arrived at all; any other status with a non-CDDB body
            // is NotCddb.
            Failure = answer.status == 0 ? TFailure::Unreachable : TFailure::NotCddb;
        }
    }
    if (OnReceiveData)
        OnReceiveData(LastError, reply);
    return reply;
}

QString TCDDBConnect::InfoForCurrentCD(const QString &drive, int &Code)
{
    // Code stays NoDisc when the disc cannot be read; exceptions other than ECDError pass on to
    // the caller.
    Code = NoDisc;
    TCDInfo disc;
    try {
        disc.Open(*sourceFor(drive));
    } catch (const ECDError &) {
        return {};
    }
    CDDBDiscIdHex = disc.CDDBDiscIDHex();
    CDTotalTrackCount = disc.TotalTrackCount();
    CDTotalLenght = disc.TotalCDLength();
    QString command = u"cddb+query+"_s + CDDBDiscIdHex + u'+' + QString::number(CDTotalTrackCount);
    for (int track = 1; track <= CDTotalTrackCount; ++track)
        command += u'+' + QString::number(TCDInfo::TOCToFrames(disc.TrackPosition(track)));
    command += u'+' + QString::number(CDTotalLenght);
    QString result = rtl::Trim(SendCommand(command));
    // Code keeps the query's code; after a read, LastError holds the read's own code instead.
    Code = LastError;
    if (Code == 200) {
        const qsizetype blank = result.indexOf(u' ');
        // Only 200 (one exact match) leads to a read; other codes return the query reply. "200
        // rock 1a2b3c4d Title" passes "rock 1a2b3c4d Title".
        result = Read(blank < 0 ? QString() : result.mid(blank + 1));
    }
    return result;
}

QString TCDDBConnect::Read(const QString &QueryLine)
{
    QString line = QueryLine;
    if (line.startsWith(u"210"_s) || line.startsWith(u"200"_s))
        line = rtl::Trim(line.mid(3));
    const QStringList words = rtl::Trim(line).split(u' ', Qt::SkipEmptyParts);
    const QString category = words.value(0);
    const QString discId = words.value(1);
    const QString reply =
        SendCommand(u"cddb+read+"_s + encoded(category) + u'+' + encoded(discId) + u'+');
    ReponseServeur = rtl::SplitListText(reply);
    return reply;
}

QString TCDDBConnect::Help(const QString &Cmd)
{
    return SendCommand(u"help+"_s + encoded(Cmd));
}

QString TCDDBConnect::Sites()
{
    return SendCommand(u"sites"_s);
}

QString TCDDBConnect::MessageOfTheDay()
{
    return SendCommand(u"motd"_s);
}

QString TCDDBConnect::Stats()
{
    return SendCommand(u"stat"_s);
}

QString TCDDBConnect::Users()
{
    return SendCommand(u"whom"_s);
}

QStringList TCDDBConnect::valuesOf(const QString &key) const
{
    QStringList values;
    for (const QString &line : ReponseServeur) {
        // Case-insensitive prefix test against an upper-case key: "TTITLE" matches "ttitle12=...".
        // A line without '=' adds an empty value.
        if (!line.left(int(key.size())).toUpper().startsWith(key))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        values.append(equals < 0 ? QString() : line.mid(equals + 1));
    }
    return values;
}

QStringList TCDDBConnect::GetTrackNameList() const
{
    return valuesOf(u"TTITLE"_s);
}

QStringList TCDDBConnect::GetTrackExtList() const
{
    return valuesOf(u"EXTT"_s);
}

QString TCDDBConnect::discTitle() const
{
    // The last "DTITLE" line wins.
    const QStringList titles = valuesOf(u"DTITLE"_s);
    return titles.isEmpty() ? QString() : titles.last();
}

QString TCDDBConnect::GetAlbumName() const
{
    const QString title = discTitle();
    const qsizetype slash = title.indexOf(u'/');
    // "Artist / Album" gives "Album"; a title without '/' has no album, and the whole title is
    // then the artist.
    return slash < 0 ? QString() : rtl::Trim(title.mid(slash + 1));
}

QString TCDDBConnect::GetArtistName() const
{
    const QString title = discTitle();
    const qsizetype slash = title.indexOf(u'/');
    return rtl::Trim(slash < 0 ? title : title.left(slash));
}

QString TCDDBConnect::GetCategorie() const
{
    return ReponseServeur.isEmpty() ? QString()
                                    : rtl::Trim(ReponseServeur.first()).section(u' ', 1, 1);
}

void TCDDBConnect::RefreshCD()
{
    TCDInfo disc;
    // Unlike InfoForCurrentCD, an ECDError here reaches the caller, and the stored values stay as
    // they were.
    disc.Open(*sourceFor(Drive));
    CDDBDiscIdHex = disc.CDDBDiscIDHex();
    CDTotalTrackCount = disc.TotalTrackCount();
    CDTotalLenght = disc.TotalCDLength();
}
