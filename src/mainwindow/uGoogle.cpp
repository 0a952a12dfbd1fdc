/*
 * Looks a book up by ISBN in a JSON volume service and, when that gives no small cover, in a page
 * of a second site, then shows summary, volume text, page link and cover in the dialog.
 * Getgoogledatas posts the requests to fRequests; the function that work returns builds the
 * summary, shows the answer only when it belongs to the latest call, counted by fAsked, and passes
 * every answer to done. Covers come through fCovers and are shown only for the latest cover
 * ticket. BCopy1Click hands the summary's lines to CopyField for the zone typed in eMarcfield.
 */
#include "mainwindow/uGoogle.h"

#include "gui/LanguageDispatcher.h"
#include "gui/ShellOpen.h"
#include "mainwindow/CoverLoader.h"
#include "platform/JsonPathReader.h"
#include "platform/LatestRequestRunner.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"

#include <QMouseEvent>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString kWindow = u"TFGoogle"_s;

// An ISBN as identifiers are compared: without hyphens or blanks, "x" as "X".
QString comparable(const QString &isbn)
{
    // Example: "978-2-07-0-x" becomes "9782070X".
    QString out;
    for (const QChar c : isbn)
        if (c != u'-' && c != u' ')
            out.append(c.toUpper());
    return out;
}

// A final "," and then a final "." go, as the field ends with its own mark.
QString withoutFinalMarks(QString text)
{
    // Example: "Paris.," loses the comma and then the dot; "Paris,." loses only the dot.
    if (text.endsWith(u','))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QString webAddress(const QString &address)
{
    // An address TCoverLoader cannot fetch becomes empty, so it is neither shown nor loaded.
    return TCoverLoader::IsFetchable(address) ? address : QString();
}

} // namespace

TFGoogle::TFGoogle(QWidget *parent)
    : QDialog(parent)
    , fRequests(std::make_unique<TLatestRequestRunner>())
    , fCovers(std::make_unique<TCoverLoader>(
          [this](quint64 ticket, const QImage &image) { CoverArrived(ticket, image); }))
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, kWindow);
    connect(ui.BCopy1, &QPushButton::clicked, this, &TFGoogle::BCopy1Click);
    ui.eGooglebooks->installEventFilter(this);
}

TFGoogle::~TFGoogle() = default;

QString TFGoogle::Text(const QString &id) const
{
    return TLanguageDispatcher::Instance().Text(kWindow, id);
}

QString TFGoogle::SearchIsbn(const QString &isbn)
{
    QString key = isbn;
    // Only the first word counts and its hyphens go: " 2-07-0 (br.)" gives "2070".
    const qsizetype blank = rtl::Trim(key).indexOf(u' ');
    key = rtl::Trim(key);
    if (blank >= 0)
        key = rtl::Trim(key.left(blank));
    key.remove(u'-');
    return key;
}

QString TFGoogle::RequestUrl(const QString &address, const QString &isbn)
{
    // Only the first "#DATAS" takes the encoded ISBN; an address without it is returned unchanged.
    return rtl::StringReplace(address, u"#DATAS"_s,
                              QString::fromLatin1(QUrl::toPercentEncoding(isbn)),
                              rtl::ReplaceFirst);
}

TBookVolume TFGoogle::ParseDoc(const QString &answer, const QString &isbn)
{
    TBookVolume volume;
    const QString wanted = comparable(SearchIsbn(isbn));
    JsonPathReader reader;
    // An empty ISBN or an answer that does not parse gives a volume not found.
    if (wanted.isEmpty() || !reader.parse(answer))
        return volume;
    const int items = reader.arraySize(u"items"_s);
    // The first item with any identifier equal to the ISBN, once both are made comparable, is the
    // one read; both loops stop there.
    for (int i = 0; i < items && !volume.found; ++i) {
        const QString info = u"items["_s + QString::number(i) + u"].volumeInfo"_s;
        const int ids = reader.arraySize(info + u".industryIdentifiers"_s);
        for (int j = 0; j < ids && !volume.found; ++j) {
            const QString id = reader.text(info + u".industryIdentifiers["_s + QString::number(j) +
                                           u"].identifier"_s);
            volume.found = comparable(id) == wanted;
        }
        if (!volume.found)
            continue;
        volume.description = withoutFinalMarks(
            rtl::Trim(JsonPathReader::OneLine(reader.text(info + u".description"_s))));
        volume.imageLink = webAddress(rtl::Trim(reader.text(info + u".imageLinks.thumbnail"_s)));
        volume.smallImageLink =
            webAddress(rtl::Trim(reader.text(info + u".imageLinks.smallThumbnail"_s)));
        volume.pageLink = webAddress(rtl::Trim(reader.text(info + u".canonicalVolumeLink"_s)));
        // The matched item's volumeInfo, when its text parses, is shown indented.
        JsonPathReader one;
        if (one.parse(reader.text(info)))
            volume.volumeText = one.indentedText();
    }
    return volume;
}

QString TFGoogle::AmazonImageAddress(const QString &page)
{
    if (!page.contains(u"SS500"_s))
        return {};
    // The first line holding both "SS500" and a quoted "http" decides the result: its address runs
    // to the next quote, or without one to the line's end minus its last character, and an
    // unfetchable address gives empty without trying later lines.
    for (const QString &line : rtl::SplitListText(page)) {
        const qsizetype quote = line.indexOf(u"\"http"_s);
        if (!line.contains(u"SS500"_s) || quote < 0)
            continue;
        const qsizetype start = quote + 1;
        const qsizetype end = line.indexOf(u'"', start);
        const QString address =
            end >= 0 ? line.mid(start, end - start) : line.mid(start, line.size() - start - 1);
        return webAddress(address);
    }
    return {};
}

QString TFGoogle::SummaryField(const QString &fieldTemplate, const QString &description,
                               const QString &siteName)
{
    // The description goes in last, so that no text of the service is read
    // as a macro.
    QString field = rtl::StringReplace(fieldTemplate, u"@SITENAME@"_s, siteName, rtl::ReplaceFirst);
    // Site name first, then the date macro, then the description, each replacing only its first
    // mark.
    field = ExpandDateMacro(field);
    return rtl::StringReplace(field, u"#DATAS"_s, description, rtl::ReplaceFirst);
}

void TFGoogle::Getgoogledatas(const QString &isbn, Done done)
{
    Summary.clear();
    ImageLink.clear();
    SmallImageLink.clear();
    ui.M1->clear();
    ISBN = SearchIsbn(isbn);
    // fAsked grows even when nothing is asked, so an earlier answer still coming is not shown;
    // done is not called for such a call.
    const quint64 ticket = ++fAsked;
    if (GoogleURL.isEmpty() || ISBN.isEmpty())
        return;
    http::Options options;
    options.connectTimeoutMs = ConnectTimeoutMs;
    options.timeoutMs = TimeoutMs;
    options.proxy = Proxy;
    // The runner's cancel flag lets StopLookups abort requests under way.
    options.cancel = fRequests->CancelFlag();
    const QString google = RequestUrl(GoogleURL, ISBN);
    const QString amazon = AmazonURL.isEmpty() ? QString() : RequestUrl(AmazonURL, ISBN);
    const QString asked = ISBN;
    fRequests->Post([this, ticket, options, google, amazon, asked, done = std::move(done)] {
        TBookData data;
        data.isbn = asked;
        // A failed request is an empty answer; its reason is not logged, since
        // the address holds the key.
        const http::Response answer = http::Get(google, options);
        if (answer.ok)
            data.volume = ParseDoc(http::DecodeBody(answer.body, answer.contentType), asked);
        // Unreachable means a failure with no HTTP status, not a refused or empty answer.
        data.unreachable = !answer.ok && answer.status == 0;
        // The second site is asked only when it is set and the first answer has no small
        // thumbnail.
        if (data.volume.smallImageLink.isEmpty() && !amazon.isEmpty()) {
            const http::Response page = http::Get(amazon, options);
            if (page.ok)
                data.coverPageImage =
                    AmazonImageAddress(http::DecodeBody(page.body, page.contentType));
        }
        return std::function<void()>([this, ticket, data, done]() mutable {
            const TBookVolume &volume = data.volume;
            // The summary uses eMarcfield's text as it is when the answer is shown, not when it
            // was asked.
            if (volume.found && !volume.description.isEmpty())
                data.summary = SummaryField(ui.eMarcfield->text(), volume.description, SiteName);
            // Example: with no small thumbnail, the second site's image becomes the small image
            // link passed to done.
            data.smallImageLink =
                volume.smallImageLink.isEmpty() ? data.coverPageImage : volume.smallImageLink;
            if (ticket == fAsked)
                ShowBookData(data);
            if (done)
                done(data);
        });
    });
}

void TFGoogle::StopLookups()
{
    fRequests->Stop();
    fCovers->Stop();
}

void TFGoogle::ShowBookData(const TBookData &data)
{
    const TBookVolume &volume = data.volume;
    ImageLink = volume.imageLink;
    SmallImageLink = volume.smallImageLink;
    ui.M2->setPlainText(volume.volumeText);
    ui.eGooglebooks->setText(volume.pageLink);
    if (!volume.found)
        ui.IMG->hide();
    // A volume found with an empty summary shows the IDS_1 text, which BCopy1Click never copies.
    if (volume.found && ui.M1->toPlainText().isEmpty()) {
        Summary = data.summary;
        ui.M1->setPlainText(Summary.isEmpty() ? Text(u"IDS_1"_s) : Summary);
    }
    if (!SmallImageLink.isEmpty()) {
        // The large thumbnail is preferred and is the tooltip; with only a small one the tooltip
        // is empty; with neither, the second site's image is loaded.
        LoadCover(ImageLink.isEmpty() ? SmallImageLink : ImageLink, ImageLink);
    } else if (!data.coverPageImage.isEmpty()) {
        SmallImageLink = data.coverPageImage;
        LoadCover(SmallImageLink, SmallImageLink);
    }
}

void TFGoogle::LoadCover(const QString &address, const QString &hint)
{
    ui.IMG->setToolTip(hint);
    fCovers->SetProxy(Proxy);
    // Each load takes a new ticket, so a cover still coming for an earlier one is ignored.
    fCovers->Fetch(++fCoverTicket, address);
}

void TFGoogle::CoverArrived(quint64 ticket, const QImage &image)
{
    // A null image leaves the cover as it was, hidden when the volume was not found.
    if (ticket != fCoverTicket || image.isNull())
        return;
    ui.IMG->setPixmap(QPixmap::fromImage(
        image.scaled(ui.IMG->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    ui.IMG->show();
}

void TFGoogle::BCopy1Click()
{
    const QString text = ui.M1->toPlainText();
    // "No summary" tells the cataloguer; it is no field of the record.
    if (!rtl::Trim(text).isEmpty() && text != Text(u"IDS_1"_s) && CopyField) {
        QStringList lines;
        for (const QString &line : text.split(u'\n'))
            if (!rtl::Trim(line).isEmpty())
                lines.append(line);
        CopyField(lines, ui.eMarcfield->text().left(3));
    }
    close();
}

void TFGoogle::eGooglebooksClick()
{
    const QString address = ui.eGooglebooks->text();
    if (TCoverLoader::IsFetchable(address))
        ShellOpen(QUrl(address));
}

void TFGoogle::SetSummaryZone(const QString &zone)
{
    fSummaryZone = zone;
    // An empty zone keeps the field's text; showEvent applies the zone again, so an edit to the
    // field is replaced each time the dialog opens.
    if (!zone.isEmpty())
        ui.eMarcfield->setText(zone);
}

void TFGoogle::showEvent(QShowEvent *event)
{
    SetSummaryZone(fSummaryZone);
    QDialog::showEvent(event);
}

bool TFGoogle::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release over the page link opens it.
    if (watched == ui.eGooglebooks && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        eGooglebooksClick();
    return QDialog::eventFilter(watched, event);
}
