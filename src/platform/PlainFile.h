#pragma once

// Files written whole or not at all, and error files of predictable names (a
// date and time in the name), added to rather than rewritten.

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace plainfile {

// Adds the bytes to the end of a plain file, made when missing. Writers that
// fail within the time the name counts share the file, so nothing is
// truncated; the name is predictable, so a symbolic link or anything but a
// plain file under it is not written through. False, with why saying the
// reason, when the bytes could not all be written.
bool Append(const QString &fileName, const QByteArray &bytes, QString *why);

// Who may read a file written whole: a file that holds a secret is its
// owner's alone; any other keeps the mode of the file it replaces (a new one
// gets the default of the umask).
enum class Access { Kept, OwnerOnly };

// A file written through a temporary file beside it and renamed over it by
// commit(). Every write, the flush to the disk and the close are checked
// before the rename, so a full disk or any other failure leaves the file that
// was there as it was, and commit() says so. A device, so that writers that
// stream (XML, ISO 2709) write to it as they go. A file not committed is
// removed with the object. A symbolic link is written through to its target.
class SaveFile : public QIODevice
{
public:
    explicit SaveFile(const QString &fileName = {}, Access access = Access::Kept);
    ~SaveFile() override;
    SaveFile(const SaveFile &) = delete;
    SaveFile &operator=(const SaveFile &) = delete;

    void setFileName(const QString &fileName) { m_fileName = fileName; }
    QString fileName() const { return m_fileName; }
    void setAccess(Access access) { m_access = access; }

    // Write-only: any other mode is refused.
    bool open(OpenMode mode) override;
    // False, with errorString() saying why, when any write failed or the
    // file could not be flushed, closed or renamed into place.
    bool commit();
    // Drops what was written: the old file stays.
    void cancelWriting();
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool fail(int error);
    void discard();

    QString m_fileName;
    QByteArray m_target; // the path renamed over, links resolved
    QByteArray m_temporary;
    Access m_access;
    int m_fd = -1;
    bool m_failed = false;
};

// Writes the file through a SaveFile: a file that was there stays as it was
// when the new one cannot be written whole. False, with why saying the file
// and the reason, when it could not.
bool WriteWhole(const QString &fileName, const QByteArray &bytes, QString *why,
                Access access = Access::Kept);

} // namespace plainfile
