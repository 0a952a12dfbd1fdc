#pragma once

// A CDDB service asked over HTTP ("cddb.cgi", protocol level 4): the disc in
// a drive looked up by its id, its entry read. A value: a lookup may run on a
// copy off the window's thread, the copy then taken back whole.

#include <QString>
#include <QStringList>

#include "platform/HttpClient.h"

#include <functional>
#include <memory>

class TTocSource;

class TCDDBConnect
{
public:
    // The code of a disc that cannot be read (no disc, no device).
    static constexpr int NoDisc = -1;
    // The code of an answer that is no CDDB reply (an error page, nothing).
    static constexpr int NoReply = 0;
    static constexpr int TimeoutMs = 15000;

    QString Version = QStringLiteral("1.03 - 24/12/2002");
    // The service's base address, "cddb.cgi" below it; empty until set.
    QString Server;
    QString UserName = QStringLiteral("Unknown");
    QString HostName = QStringLiteral("Unknown");
    QString ClientName = QStringLiteral("Unknown");
    QString ClientVersion = QStringLiteral("1.0");
    http::Proxy Proxy;
    // Set by another thread to make the request under way give up; not owned.
    const std::atomic<bool> *Cancel = nullptr;
    QString Drive;

    // Of the last disc and reply.
    QString CDDBDiscIdHex;
    int CDTotalTrackCount = 0;
    int CDTotalLenght = 0;
    int LastError = 0;
    QStringList ReponseServeur;
    // Why the last command got no CDDB reply (LastError NoReply).
    enum class TFailure { None, NoServer, Unreachable, NotCddb };
    TFailure Failure = TFailure::None;
    long HttpStatus = 0;
    QString HttpError;

    // Told of each request's address and of each reply.
    std::function<void(const QString &url)> OnSendData;
    std::function<void(int code, const QString &reply)> OnReceiveData;

    // Where a drive's table of contents is read; the drive itself unless set
    // (tests hand in their own).
    std::function<std::unique_ptr<TTocSource>(const QString &drive)> TocSource;
    // The CD drives; the system's unless set.
    std::function<QStringList()> DriveLister;

    QStringList GetDriveList() const;
    // One command; the reply as text, LastError its code (NoReply, with an
    // empty text, when there is none: Failure says why).
    QString SendCommand(const QString &Cmd);
    // Reads the disc of the drive and asks for it; Code is the reply's code,
    // or NoDisc. With one exact match the disc's entry is read and returned.
    QString InfoForCurrentCD(const QString &drive, int &Code);
    // Reads the entry of a query reply line ("200 category discid title").
    QString Read(const QString &QueryLine);
    QString Help(const QString &Cmd);
    QString Sites();
    QString MessageOfTheDay();
    QString Stats();
    QString Users();
    // Of the last read reply.
    QStringList GetTrackNameList() const;
    QStringList GetTrackExtList() const;
    QString GetAlbumName() const;
    QString GetArtistName() const;
    QString GetCategorie() const;
    // The disc id, track count and length of Drive read again.
    void RefreshCD();

    // The code in the reply's first three characters; NoReply when they are
    // not three digits.
    static int ReplyCode(const QString &reply);

private:
    std::unique_ptr<TTocSource> sourceFor(const QString &drive) const;
    QStringList valuesOf(const QString &key) const;
    QString discTitle() const;
};
