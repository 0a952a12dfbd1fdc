/*
 * Turns an audio CD's table of contents into track positions, lengths and a CDDB disc id. A
 * TTocSource produces a TCDToc, either from a device through libdiscid or as a fixed value.
 * TCDInfo::Open checks that table, has libdiscid compute the freedb id from it and keeps both; the
 * accessors then only read the kept table. Drives lists the device paths that exist.
 */
#include "mainwindow/CDInfo.h"

#include <QFileInfo>

#include <discid/discid.h>

using namespace Qt::StringLiterals;

namespace {

struct DiscIdDeleter
{
    void operator()(DiscId *disc) const { discid_free(disc); }
};
using DiscIdHandle = std::unique_ptr<DiscId, DiscIdDeleter>;

DiscIdHandle newDisc()
{
    DiscIdHandle disc(discid_new());
    // A null handle means allocation failed; it surfaces as an ECDError like any read failure.
    if (!disc)
        throw ECDError(u"libdiscid: out of memory"_s);
    return disc;
}

QString errorOf(DiscId *disc)
{
    return QString::fromUtf8(discid_get_error_msg(disc));
}

} // namespace

ECDError::ECDError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

QString ECDError::Message() const
{
    return QString::fromStdString(what());
}

TDriveTocSource::TDriveTocSource(QString device)
    : m_device(std::move(device))
{}

TCDToc TDriveTocSource::Read() const
{
    DiscIdHandle disc = newDisc();
    // Features 0 asks only for the table of contents; a missing disc or device becomes an ECDError
    // with the library's message.
    if (!discid_read_sparse(disc.get(), m_device.toLocal8Bit().constData(), 0))
        throw ECDError(errorOf(disc.get()));
    TCDToc toc;
    toc.firstTrack = discid_get_first_track_num(disc.get());
    const int last = discid_get_last_track_num(disc.get());
    for (int track = toc.firstTrack; track <= last; ++track)
        toc.offsets.append(discid_get_track_offset(disc.get(), track));
    toc.leadOut = discid_get_sectors(disc.get());
    return toc;
}

TFixedTocSource::TFixedTocSource(TCDToc toc)
    : m_toc(std::move(toc))
{}

TCDToc TFixedTocSource::Read() const
{
    return m_toc;
}

QStringList TCDInfo::Drives()
{
    // The default device is checked first, then /dev/sr0 to /dev/sr9. A path is kept only if it
    // resolves, and only once per real device: if /dev/cdrom links to /dev/sr0, only /dev/cdrom
    // stays.
    QStringList candidates{QString::fromLocal8Bit(discid_get_default_device())};
    for (int n = 0; n < 10; ++n)
        candidates.append(u"/dev/sr"_s + QString::number(n));
    QStringList drives;
    for (const QString &device : candidates) {
        const QString target = QFileInfo(device).canonicalFilePath();
        if (target.isEmpty())
            continue;
        bool known = false;
        for (const QString &drive : drives)
            known = known || QFileInfo(drive).canonicalFilePath() == target;
        if (!known)
            drives.append(device);
    }
    return drives;
}

void TCDInfo::OpenDevice(const QString &drive)
{
    Open(TDriveTocSource(drive));
}

void TCDInfo::Open(const TTocSource &source)
{
    TCDToc toc = source.Read();
    // firstTrack 1 with 12 offsets gives last 12; an empty list or a track number above 99 is
    // refused.
    const int last = toc.firstTrack + int(toc.offsets.size()) - 1;
    if (toc.offsets.isEmpty() || toc.firstTrack < 1 || last > 99)
        throw ECDError(u"No audio track"_s);
    // discid_put takes the lead-out first, then each track at its number.
    int offsets[100] = {};
    offsets[0] = toc.leadOut;
    for (qsizetype i = 0; i < toc.offsets.size(); ++i)
        offsets[toc.firstTrack + i] = toc.offsets.at(i);
    DiscIdHandle disc = newDisc();
    if (!discid_put(disc.get(), toc.firstTrack, last, offsets))
        throw ECDError(errorOf(disc.get()));
    m_discId = QString::fromLatin1(discid_get_freedb_id(disc.get()));
    // The stored table changes only after libdiscid accepts it, so a failed Open keeps the
    // previous disc.
    m_toc = std::move(toc);
}

int TCDInfo::TotalTrackCount() const
{
    return int(m_toc.offsets.size());
}

TOC TCDInfo::TrackPosition(int track) const
{
    if (track < 1 || track > TotalTrackCount())
        return {};
    return FramesToTOC(m_toc.offsets.at(track - 1));
}

TOC TCDInfo::TrackLength(int track) const
{
    if (track < 1 || track > TotalTrackCount())
        return {};
    // The last track ends at the lead-out. With offsets {150, 16000} and lead-out 30000, track 2
    // lasts 14000 frames, giving {3, 6, 50}.
    const int end = track < TotalTrackCount() ? m_toc.offsets.at(track) : m_toc.leadOut;
    return FramesToTOC(end - m_toc.offsets.at(track - 1));
}

int TCDInfo::TotalCDLength() const
{
    if (m_toc.offsets.isEmpty())
        return 0;
    // Each term is truncated to whole seconds separately: 30000/75 - 150/75 = 400 - 2 = 398.
    return m_toc.leadOut / FramesPerSecond - m_toc.offsets.first() / FramesPerSecond;
}

quint32 TCDInfo::CDDBDiscId() const
{
    // Hex parse of the stored id; text that does not parse gives 0.
    return m_discId.toUInt(nullptr, 16);
}

QString TCDInfo::CDDBDiscIDHex() const
{
    return m_discId;
}

int TCDInfo::TOCToFrames(const TOC &toc)
{
    return toc.min * FramesPerMinute + toc.sec * FramesPerSecond + toc.frames;
}

TOC TCDInfo::FramesToTOC(int frames)
{
    return {frames / FramesPerMinute, frames % FramesPerMinute / FramesPerSecond,
            frames % FramesPerSecond};
}

QString TCDInfo::TOCToString(const TOC &toc)
{
    // Frames are dropped: {3, 6, 50} gives "3:06".
    return QString::number(toc.min) + u':' + QString::number(toc.sec).rightJustified(2, u'0');
}
