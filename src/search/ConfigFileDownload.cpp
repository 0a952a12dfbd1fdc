#include "search/ConfigFileDownload.h"

#include "platform/ClientDataSet.h"
#include "platform/FileTime.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "record/SortedLines.h"
#include "search/ProfileTable.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QScopeGuard>

#include <climits>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kUserAgent(http::BrowserUserAgent);

// The kinds of file a configuration server hands out, by their ending:
// profiles and tables, text lists, the translation file, transliterations,
// validation lists, ini files. Programs and libraries are not among them:
// nothing fetched is ever run.
const char16_t *const kAcceptedKinds[] = {u".XML", u".CDS", u".TXT", u".SIB",
                                          u".TRL", u".VAL", u".UTF", u".INI"};

bool isAcceptedKind(const QString &name)
{
    const QString upper = rtl::UpperCase(name);
    for (const char16_t *kind : kAcceptedKinds)
        if (upper.endsWith(QString::fromUtf16(kind)))
            return true;
    return false;
}

// A name that can only mean a file of the configuration folder itself.
bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name.contains(u".."_s))
        return false;
    for (const QChar c : name)
        if (!c.isLetterOrNumber() && c != u'_' && c != u'-' && c != u'.')
            return false;
    return true;
}

const QString kNotPlain = u" : not a file name of the configuration folder"_s;

// The site of "cfg" + site + ".xml".
QString siteOfProfileFile(const QString &name)
{
    return name.mid(3, name.size() - 7);
}

// Dates of the list of changed files: "yyyy-mm-dd hh:mm:ss" in UTC, zeros
// when unknown.
QString memoDate(const QDateTime &value)
{
    return value.isValid() ? rtl::FormatDateTime(u"yyyy-mm-dd hh:mm:ss"_s, value.toUTC())
                           : u"0000-00-00 00:00:00"_s;
}

http::Options requestOptions(const http::Options &own, const QByteArray &userAgent)
{
    http::Options options = own;
    options.userAgent = userAgent;
    return options;
}

// Adds the site to the user's "Sites" (kept sorted, without duplicates, no
// empty entry) and returns the list.
QStringList addToUserSites(const QString &key, const QString &site)
{
    TRegistry reg;
    if (!reg.OpenKey(key, true))
        throw ERegistryException(u"Failed to open key %1"_s.arg(key));
    QStringList sites = reg.ReadString(u"Sites"_s).split(u';', Qt::SkipEmptyParts);
    SortLines(sites, true);
    AddSortedLine(sites, site);
    reg.WriteString(u"Sites"_s, sites.join(u';'));
    return sites;
}

// A site profile is written as the profile table's own save writes it: its
// owner's alone when it holds a secret, and so is one that cannot be read.
plainfile::Access downloadedAccess(const QString &name, const QByteArray &bytes)
{
    if (!TConfigFileDownload::IsSiteProfileFile(name))
        return plainfile::Access::Kept;
    try {
        TClientDataSet profile;
        profile.SetXMLData(QString::fromUtf8(bytes));
        return ProfileAccess(profile);
    } catch (const EDatabaseError &) {
        return plainfile::Access::OwnerOnly;
    }
}

} // namespace

void TConfigFileDownload::log(const QString &message) const
{
    if (OnLog)
        OnLog(message);
}

bool TConfigFileDownload::IsSiteProfileFile(const QString &FileName)
{
    return FileName.size() > 7 && FileName.startsWith(u"cfg"_s, Qt::CaseInsensitive) &&
           FileName.endsWith(u".xml"_s, Qt::CaseInsensitive);
}

QString TConfigFileDownload::GetHTTPData(const QString &URL, bool GetLastModified)
{
    const http::Options options = requestOptions(Http, kUserAgent);
    if (GetLastModified) {
        const http::Response head = http::Head(URL, options);
        if (!head.ok)
            throw EHTTPError(URL + u" : "_s + head.error);
        RemoteTime = head.lastModified;
    }
    const http::Response response = http::Get(URL, options);
    if (!response.ok)
        throw EHTTPError(URL + u" : "_s + response.error);
    return http::DecodeBody(response.body, response.contentType);
}

bool TConfigFileDownload::Downloadfile(const QString &aFile, QDateTime &LocalTime,
                                       QStringList *Memo)
{
    RemoteTime = QDateTime();
    if (!isPlainFileName(aFile)) {
        log(u"Files: "_s + aFile + kNotPlain);
        return false;
    }
    const http::Options options = requestOptions(Http, kUserAgent);
    const QString first = CfgURL + aFile;
    const QString second = CfgURL2 + aFile;
    bool firstAnswered = false;
    const http::Response head = http::Head(first, options);
    if (head.ok) {
        RemoteTime = head.lastModified;
        firstAnswered = true;
    } else {
        log(u"Files: "_s + first + u" : "_s + head.error);
        // The second address is not asked for a date, so a local copy stays.
        if (CfgURL2.isEmpty() || LocalTime.isValid())
            return false;
    }

    LocalTime = LocalTime.toUTC();
    RemoteTime = RemoteTime.toUTC();
    AddMemoLine(Memo, rtl::DateTimeToStr(LocalTime) + u'\t' + rtl::DateTimeToStr(RemoteTime) +
                          u'\t' + aFile);
    // A copy the server gives no date for is never replaced; a missing one is
    // always fetched.
    if (LocalTime.isValid() && (!RemoteTime.isValid() || LocalTime >= RemoteTime))
        return false;

    if (OnDownloadFile)
        OnDownloadFile(aFile);
    QByteArray bytes;
    const auto fetch = [&](const QString &url, const QString &failure) {
        const http::Response response = http::Get(url, options);
        if (response.ok && !response.body.isEmpty()) {
            bytes = response.body;
            return true;
        }
        log(failure + url + u" : "_s +
            (response.ok ? u"the server sent an empty file"_s : response.error));
        return false;
    };
    const bool fetched = (firstAnswered && fetch(first, u"Files: "_s)) ||
                         (!CfgURL2.isEmpty() && fetch(second, u"Unable to load "_s));
    if (!fetched)
        return false;

    // Written beside the old copy and renamed over it: an interrupted write
    // leaves the old file as it was.
    const QString path = CfgFilePath + aFile;
    plainfile::SaveFile file(path, downloadedAccess(aFile, bytes));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        log(u"Files: "_s + path + u" : "_s + file.errorString());
        return false;
    }
    return true;
}

void TConfigFileDownload::AddMemoLine(QStringList *Memo, const QString &line)
{
    if (!Memo)
        return;
    Memo->append(line);
    if (OnMemoLine)
        OnMemoLine(line);
}

bool TConfigFileDownload::DownloadFilesFromServer(QStringList *Memo)
{
    // However the check ends, a user without sites gets those of the server.
    struct SitesAtEnd
    {
        TConfigFileDownload &z;
        ~SitesAtEnd()
        {
            if (z.SiteList.isEmpty())
                z.SiteList = z.SiteListServer;
        }
    } sitesAtEnd{*this};

    // Every request gets what is left of the whole download's time, at most
    // its own time-out.
    const QDeadlineTimer deadline(qMax(0, DeadlineMs));
    const http::Options ownHttp = Http;
    const auto restoreHttp = qScopeGuard([this, ownHttp] { Http = ownHttp; });
    const auto withinDeadline = [&] {
        const int left = int(qMin<qint64>(deadline.remainingTime(), INT_MAX));
        Http.timeoutMs = qMax(1, qMin(ownHttp.timeoutMs, left));
        Http.connectTimeoutMs = qMax(1, qMin(ownHttp.connectTimeoutMs, left));
        return !deadline.hasExpired();
    };

    QString list;
    QString address = CfgURL + u"filelist.txt"_s;
    withinDeadline();
    try {
        list = GetHTTPData(address, false);
    } catch (const EHTTPError &e) {
        log(u"Files: "_s + e.message());
        bool reached = false;
        if (!CfgURL2.isEmpty() && withinDeadline()) {
            address = CfgURL2 + u"filelist.txt"_s;
            try {
                list = GetHTTPData(address, false);
                reached = true;
            } catch (const EHTTPError &second) {
                log(u"Files: "_s + second.message());
            }
        }
        if (!reached)
            ShowMessage(address + u" unreachable"_s);
    }

    AddMemoLine(Memo, u"Local date (GMT)\t\tRemote date (GMT)\tFileName"_s);
    AddMemoLine(Memo, u" "_s);
    SiteListServer.clear();

    QStringList ownFiles = OwnFiles;
    for (QString &own : ownFiles)
        own = QFileInfo(own).fileName();
    ownFiles.removeAll(QString());

    const QStringList lines = rtl::SplitListText(list);
    const int count = int(lines.size());
    bool result = false;
    QStringList newSites;
    // Files and new sites left for the next download, and whether the
    // deadline left them.
    int filesLeft = 0;
    int sitesLeft = 0;
    bool outOfTime = false;
    int filesChecked = 0;
    for (const QString &line : lines) {
        const QString name = rtl::Trim(line.section(u'~', 0, 0));
        if (name.isEmpty() || !isAcceptedKind(name))
            continue;
        if (!isPlainFileName(name)) {
            log(u"Files: "_s + name + kNotPlain);
            continue;
        }
        const bool profile = IsSiteProfileFile(name);
        if (profile)
            SiteListServer.append(siteOfProfileFile(name));
        if (std::any_of(ownFiles.cbegin(), ownFiles.cend(),
                        [&name](const QString &own) { return rtl::SameText(own, name); }))
            continue;

        QDateTime localTime = fileModificationTime(CfgFilePath + name);
        const bool newSite = profile && !localTime.isValid();
        if (newSite && newSites.size() >= MaxNewSites) {
            ++sitesLeft;
            continue;
        }
        if (outOfTime || filesChecked >= MaxDownloadFiles || !withinDeadline()) {
            outOfTime = outOfTime || filesChecked < MaxDownloadFiles;
            ++filesLeft;
            continue;
        }
        ++filesChecked;
        if (!localTime.isValid()) {
            if (OnCheckfilesFromServer)
                OnCheckfilesFromServer(u"Download: "_s + name, count);
            result = Downloadfile(name, localTime, Memo);
            if (result && profile) {
                const QString site = siteOfProfileFile(name);
                try {
                    SiteList = addToUserSites(SettingsKey, site);
                    newSites.append(site);
                } catch (const ERegistryException &e) {
                    log(u"Sites: "_s + e.message());
                }
            }
        } else {
            if (OnCheckFile)
                OnCheckFile(name);
            result = Downloadfile(name, localTime, Memo);
            if (result) {
                if (OnCheckfilesFromServer)
                    OnCheckfilesFromServer(name, count);
                AddMemoLine(Memo,
                            memoDate(localTime) + u'\t' + memoDate(RemoteTime) + u'\t' + name);
            }
        }
    }

    // One message for the whole download, however many sites it brought.
    QStringList said;
    if (!newSites.isEmpty())
        said.append(u"New site / Nouveau réservoir / Neue Datenbank: "_s + newSites.join(u", "_s));
    if (sitesLeft > 0 || filesLeft > 0) {
        const QString left =
            u"Configuration download from %1: %2 new sites and %3 other files were left for the "
            u"next download (%4)"_s.arg(address.left(address.size() - 12))
                .arg(sitesLeft)
                .arg(filesLeft)
                .arg(outOfTime
                         ? u"the download took longer than %1 s"_s.arg((DeadlineMs + 999) / 1000)
                         : u"at most %1 new sites and %2 files are taken at a time"_s
                               .arg(MaxNewSites)
                               .arg(MaxDownloadFiles));
        log(u"Files: "_s + left);
        AddMemoLine(Memo, left);
        said.append(left);
    }
    if (!said.isEmpty())
        ShowMessage(said.join(u"\r\n"_s));
    return result;
}

QDateTime TConfigFileDownload::GetFileLastAccessTime(const QString &FileName)
{
    const QFileInfo info(FileName);
    if (!info.exists())
        return QDateTime();
    // A file date of the original's runtime counts seconds in twos.
    QDateTime date = info.lastRead().toLocalTime();
    const QTime time = date.time();
    date.setTime(QTime(time.hour(), time.minute(), time.second() - time.second() % 2));
    return date;
}

std::optional<QDateTime> TConfigFileDownload::GetLastModifiedInternetFileDate(const QString &URL)
{
    const http::Response response = http::Head(URL, requestOptions(Http, "MyApp"));
    if (!response.ok)
        return std::nullopt;
    return response.lastModified;
}
