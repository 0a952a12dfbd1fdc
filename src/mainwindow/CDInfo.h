#pragma once

// An audio CD's table of contents and its CDDB disc id, through libdiscid.
// Positions are in frames, 75 a second, counted as CDDB counts them: the
// first track of a pressed disc starts at 150, after the lead-in, and the
// lead-out is the disc's own.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

// A disc or a drive that cannot be read; the message is the library's own.
class ECDError : public std::runtime_error
{
public:
    explicit ECDError(const QString &message);
    QString Message() const;
};

// A track position: minutes, seconds and frames.
struct TOC
{
    int min = 0;
    int sec = 0;
    int frames = 0;
    bool operator==(const TOC &) const = default;
};

// The table of contents as read: the first track's number, each track's
// start and the lead-out, in frames.
struct TCDToc
{
    int firstTrack = 1;
    QList<int> offsets;
    int leadOut = 0;
};

// Where a table of contents comes from: a drive, or a test's own.
class TTocSource
{
public:
    virtual ~TTocSource() = default;
    // ECDError when there is no disc or no device.
    virtual TCDToc Read() const = 0;
};

// The disc in a drive (a device such as "/dev/sr0").
class TDriveTocSource : public TTocSource
{
public:
    explicit TDriveTocSource(QString device);
    TCDToc Read() const override;

private:
    QString m_device;
};

// A table of contents given whole.
class TFixedTocSource : public TTocSource
{
public:
    explicit TFixedTocSource(TCDToc toc);
    TCDToc Read() const override;

private:
    TCDToc m_toc;
};

class TCDInfo
{
public:
    static constexpr int FramesPerSecond = 75;
    static constexpr int FramesPerMinute = 4500;

    // The system's CD devices, the default one first; only those that exist.
    static QStringList Drives();

    // Reads the disc of the drive; ECDError when it cannot.
    void OpenDevice(const QString &drive);
    // Reads the table of contents of the source; ECDError when it cannot, or
    // when libdiscid refuses it.
    void Open(const TTocSource &source);

    int TotalTrackCount() const;
    // Track n, from 1.
    TOC TrackPosition(int track) const;
    TOC TrackLength(int track) const;
    // Seconds from the first track's start to the lead-out.
    int TotalCDLength() const;
    // The CDDB disc id, as libdiscid computes it.
    quint32 CDDBDiscId() const;
    // The id as 8 lower-case hexadecimal digits.
    QString CDDBDiscIDHex() const;

    static int TOCToFrames(const TOC &toc);
    static TOC FramesToTOC(int frames);
    // Minutes, ":" and seconds with two digits.
    static QString TOCToString(const TOC &toc);

private:
    TCDToc m_toc;
    QString m_discId;
};
