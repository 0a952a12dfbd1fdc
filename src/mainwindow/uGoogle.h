#pragma once

// The book-data lookup window; created at start and reused. For an ISBN it
// asks the volumes service for the book's summary and covers, and a cover
// page for a picture when the service has none; the lookups run off the
// window's thread, so that neither a click nor a slow service waits.

#include <QDialog>

#include "platform/HttpClient.h"

#include <functional>
#include <memory>

#include "gui/TestAccess.h"
#include "ui_uGoogle.h"

class TCoverLoader;
class TLatestRequestRunner;

// What the volumes service says of a book.
struct TBookVolume
{
    bool found = false;     // a volume holds the ISBN
    QString description;    // one line, trimmed, without a final "," or "."
    QString imageLink;      // http or https addresses only
    QString smallImageLink; //
    QString pageLink;       // the book's page on the service
    QString volumeText;     // the volume's data as received, for reading
};

// What one lookup gives the window and its caller.
struct TBookData
{
    QString isbn; // as asked (SearchIsbn)
    TBookVolume volume;
    // The cover page's picture, asked when the service gave no small image.
    QString coverPageImage;
    // The summary field made of the description (empty without one) and the
    // small picture: the service's, else the cover page's.
    QString summary;
    QString smallImageLink;
    // The service could not be reached at all (no network, no name, no
    // connection): no answer, not even an error status.
    bool unreachable = false;
};

class TFGoogle : public QDialog
{
    Q_OBJECT

public:
    // How long each request may take.
    static constexpr int ConnectTimeoutMs = 5000;
    static constexpr int TimeoutMs = 10000;

    explicit TFGoogle(QWidget *parent = nullptr);
    ~TFGoogle() override;

    // Settings, from the main window. GoogleURL holds the service's key: it is
    // never shown nor logged.
    QString GoogleURL;
    QString AmazonURL;
    QString SiteName;
    http::Proxy Proxy;

    // The field template of the settings; the window's own default stays
    // while it is empty.
    void SetSummaryZone(const QString &zone);

    // The prepared summary field and the covers of the last lookup shown.
    QString Summary;
    QString ImageLink;
    QString SmallImageLink;
    QString ISBN;

    // The ISBN as the services are asked it: before its first blank (a
    // qualifier such as "(br.)" goes), trimmed, without hyphens.
    static QString SearchIsbn(const QString &isbn);
    // The address with its first "#DATAS" replaced by the ISBN, percent-encoded.
    static QString RequestUrl(const QString &address, const QString &isbn);
    // The volume of a volumes-service answer whose industry identifiers hold
    // the ISBN; not found when the answer is not such JSON or none does.
    static TBookVolume ParseDoc(const QString &answer, const QString &isbn);
    // The picture address of a cover page: on the first line that holds
    // "SS500" and a double quote followed by "http", from that "http" to the
    // next double quote. Empty when none, or when it is not http or https.
    static QString AmazonImageAddress(const QString &page);
    // The field template with the description, the site's name and the date.
    static QString SummaryField(const QString &fieldTemplate, const QString &description,
                                const QString &siteName);

    // The lookup for an ISBN (the node's text, qualifier and all), started
    // and left to run: the window shows what it finds when the answer is in,
    // and then done runs with it, on the window's thread. A newer lookup
    // takes the place of one not yet started. Nothing when GoogleURL is empty.
    using Done = std::function<void(const TBookData &)>;
    void Getgoogledatas(const QString &isbn, Done done);
    // The lookups under way give up, and no more are made: the program ends.
    void StopLookups();

    // "copier": the summary field to the caller's record; the window closes.
    // CopyField gets the lines and the template's tag.
    std::function<void(const QStringList &lines, const QString &tag)> CopyField;
    void BCopy1Click();
    void eGooglebooksClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend struct TestAccess;
    Ui::TFGoogle ui;
    void ShowBookData(const TBookData &data);
    void LoadCover(const QString &address, const QString &hint);
    void CoverArrived(quint64 ticket, const QImage &image);
    QString Text(const QString &id) const;

    QString fSummaryZone;
    std::unique_ptr<TLatestRequestRunner> fRequests;
    std::unique_ptr<TCoverLoader> fCovers;
    // The newest lookup asked: only its answer is shown.
    quint64 fAsked = 0;
    quint64 fCoverTicket = 0;
};
