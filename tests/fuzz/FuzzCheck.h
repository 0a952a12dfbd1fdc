#pragma once

// What the fuzz targets share: a check that stops the run when a property
// that must hold does not, and a scratch folder of the run.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

// A property that must hold for every input: libFuzzer keeps the input that
// breaks it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// A folder of this run for the files a target writes; it is also the
// program folder and the working folder, so that nothing a target writes
// lands anywhere else.
inline QString fuzzFolder()
{
    static QTemporaryDir dir;
    static const bool ready = [] {
        qputenv("HALVIK_HOME", QFile::encodeName(dir.path()));
        return QDir::setCurrent(dir.path());
    }();
    Q_UNUSED(ready);
    return dir.path();
}

// The input written to a file of the run's folder; its path.
inline QString fuzzFile(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = fuzzFolder() + u'/' + name;
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    return path;
}

inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}
