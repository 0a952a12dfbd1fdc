#pragma once

// The configuration download: the files that the library network's
// configuration server lists in "filelist.txt" are compared with those of
// the configuration folder, and each missing or newer one is fetched. A new
// site profile adds its site to the user's site list.
//
// What the server names is outside input: only plain file names of the
// configuration kinds are fetched, into the configuration folder and nowhere
// else, never a program or library and never the program's own ini or
// profile table. A file is replaced whole or not at all, with the bytes the
// server sent.

#include "platform/HttpClient.h"
#include "platform/MessageError.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A configuration server's answer that could not be had.
class EHTTPError : public EMessageError
{
public:
    using EMessageError::EMessageError;
};

class TConfigFileDownload
{
public:
    static constexpr int MaxDownloadFiles = 500;
    static constexpr int MaxNewSites = 50;

    // The configuration server's addresses, each ending with "/", and the
    // configuration folder the files go to (ending with "/").
    QString CfgURL;
    QString CfgURL2;
    QString CfgFilePath;
    // Names of files that belong to this installation alone (its own ini and
    // profile table): never fetched.
    QStringList OwnFiles;
    // How the requests go out: time-outs, trusted authorities, size cap,
    // proxy.
    http::Options Http;
    // The whole download ends after this time.
    int DeadlineMs = 120000;
    // The user's settings key, whose "Sites" a new site joins.
    QString SettingsKey;
    // The user's sites (a user without any gets the server's at the end of
    // a download) and the sites of the profiles the server lists.
    QStringList SiteList;
    QStringList SiteListServer;
    // The server's Last-Modified date of the file checked last (UTC);
    // invalid when the server gave none.
    QDateTime RemoteTime;

    // Failures of single files and requests.
    std::function<void(const QString &message)> OnLog;
    // The file being checked, a file about to be fetched, and a line added
    // to the memo.
    std::function<void(const QString &file)> OnCheckFile;
    std::function<void(const QString &file)> OnDownloadFile;
    std::function<void(const QString &line)> OnMemoLine;
    // A file fetched or about to be, with the number of lines of the list.
    std::function<void(const QString &what, int fileCount)> OnCheckfilesFromServer;

    // Checks the files that "filelist.txt" of the configuration server
    // (CfgURL, else CfgURL2) lists and fetches each missing or newer one into
    // CfgFilePath; a new site profile adds its site to the user's "Sites" and
    // is announced. Only plain file names of the configuration kinds are
    // taken, never OwnFiles. One file's failure is logged and the others are
    // still checked; a list that neither address gives is reported through
    // the message sink. Memo, when given, receives a header and a line of
    // dates for each file checked. True when the last file tried was fetched.
    // What a server lists is bounded: at most MaxDownloadFiles files are
    // checked and MaxNewSites new sites taken per download, and the whole
    // download ends after DeadlineMs; what is left waits for the next
    // download. The new sites are announced in one message, together with
    // what was left.
    bool DownloadFilesFromServer(QStringList *Memo = nullptr);
    // Checks one file against LocalTime (invalid when there is no local
    // copy) and fetches it when the server's copy is newer, or when there is
    // no local copy; a copy without a server date is never replaced. CfgURL2
    // is tried when CfgURL fails. The file is replaced whole or not at all;
    // a name that is not a plain file name is refused.
    // LocalTime comes back in UTC. True when the file was fetched.
    bool Downloadfile(const QString &aFile, QDateTime &LocalTime, QStringList *Memo);
    // Adds a line to the download's memo, when there is one, and tells
    // OnMemoLine.
    void AddMemoLine(QStringList *Memo, const QString &line);
    // The text of one address (decoded as the answer says); with
    // GetLastModified a HEAD request first sets RemoteTime. Throws
    // EHTTPError when the server cannot be reached or refuses.
    QString GetHTTPData(const QString &URL, bool GetLastModified);
    // The Last-Modified date the address answers (invalid when it gives
    // none); nothing when it cannot be reached.
    std::optional<QDateTime> GetLastModifiedInternetFileDate(const QString &URL);

    // The file's last-access date in local time, to two seconds; invalid when
    // the file does not exist.
    static QDateTime GetFileLastAccessTime(const QString &FileName);
    // A per-site profile file: "cfg" + site + ".xml", without regard to case.
    static bool IsSiteProfileFile(const QString &FileName);

private:
    void log(const QString &message) const;
};
