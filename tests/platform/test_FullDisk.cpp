// Every writer that replaces a file whole, on a small tmpfs left with one
// page free: the write fails, says so naming the file, and the file that was
// there keeps its bytes; no temporary file is left behind. Then, with room
// again, the same write goes through.

#include "platform/ClientDataSet.h"
#include "platform/DocxWriter.h"
#include "platform/IniFile.h"
#include "platform/PlainFile.h"
#include "platform/Registry.h"
#include "platform/XlsxWriter.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {

// Text that does not compress, so that a zipped file is as large as it.
QString noise(qsizetype size)
{
    QString text;
    while (text.size() < size)
        text += QString::number(QRandomGenerator::global()->generate64(), 36);
    text.truncate(size);
    return text;
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A writer of the file at path with about size bytes of new content: true
// when it says it wrote it, with what it said in said.
using Writer = std::function<bool(const QString &path, qsizetype size, QString &said)>;

bool writeWhole(const QString &path, qsizetype size, QString &said)
{
    return plainfile::WriteWhole(path, noise(size).toLatin1(), &said);
}

bool streamed(const QString &path, qsizetype size, QString &said)
{
    // Written in small pieces, as the XML and ISO 2709 exports write.
    plainfile::SaveFile file(path);
    bool ok = file.open(QIODevice::WriteOnly);
    const QByteArray bytes = noise(size).toLatin1();
    for (qsizetype at = 0; ok && at < bytes.size(); at += 100)
        ok = file.write(bytes.mid(at, 100)) >= 0;
    ok = file.commit();
    said = path + u": "_s + file.errorString();
    return ok;
}

bool iniWrite(const QString &path, qsizetype size, QString &said)
{
    said = errorOf<EIniFileException>([&] {
        TIniFile ini(path);
        ini.WriteString(u"Added"_s, u"Value"_s, noise(size));
    });
    return said.isEmpty();
}

bool tableSave(const QString &path, qsizetype size, QString &said)
{
    TClientDataSet table;
    table.DeclareFields({{u"Text"_s, TFieldType::WideMemo, 0}});
    table.CreateDataSet();
    table.Append();
    table.FieldByName(u"Text"_s).SetAsString(noise(size));
    table.Post();
    said = errorOf<EDatabaseError>([&] { table.SaveToFile(path); });
    return said.isEmpty();
}

bool docxSave(const QString &path, qsizetype size, QString &said)
{
    docx::TDocxWriter document(u"Arial"_s, 10);
    document.Paragraph();
    document.Run(noise(size));
    return document.Save(path, &said);
}

bool xlsxWrite(const QString &path, qsizetype size, QString &said)
{
    return xlsx::WriteTable(path, {u"Caption"_s}, {{noise(size)}}, &said);
}

} // namespace

TEST(FullDisk, AWriterThatCannotWriteTheWholeFileKeepsTheOldOneAndSaysSo)
{
    const struct
    {
        const char *writer;
        const char *name;
        Writer write;
    } cases[] = {
        {"plainfile::WriteWhole", "whole.txt", writeWhole},
        {"plainfile::SaveFile written in pieces", "pieces.xml", streamed},
        {"TIniFile::WriteString", "settings.ini", iniWrite},
        {"TClientDataSet::SaveToFile", "table.xml", tableSave},
        {"TDocxWriter::Save", "letter.docx", docxSave},
        {"xlsx::WriteTable", "table.xlsx", xlsxWrite},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.writer);
        SmallDisk disk(64);
        if (!disk.isMounted())
            GTEST_SKIP() << disk.why().toStdString();
        const QString path = disk.filePath(QString::fromLatin1(c.name));
        // An ini that the writer can read and add to; any other file is
        // replaced whole.
        const QByteArray old = "[Old]\r\nKey=" + noise(9 * 1024).toLatin1() + "\r\n";
        writeFile(path, old);
        ASSERT_TRUE(disk.fill(4096));

        QString said;
        EXPECT_FALSE(c.write(path, 8 * 1024, said));
        EXPECT_TRUE(said.contains(path)) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
            << said.toStdString();
        EXPECT_EQ(readFile(path), old);
        EXPECT_EQ(namesIn(disk.path()), (QStringList{u".filler"_s, QString::fromLatin1(c.name)}));

        // With room again the write goes through.
        QFile::remove(disk.filePath(u".filler"_s));
        EXPECT_TRUE(c.write(path, 8 * 1024, said)) << said.toStdString();
        EXPECT_NE(readFile(path), old);
    }
}

TEST(FullDisk, SettingsThatCannotBeSavedLeaveTheOldFileAndAreSaid)
{
    // The settings' own folder is the small disk.
    const QString folder = QFileInfo(QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                               u"Brelum"_s, u"halvik4"_s)
                                         .fileName())
                               .absolutePath();
    SmallDisk disk(64, folder);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString key = u"\\Software\\Brelum\\halvik4"_s;
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString(u"Sites"_s, u"DEMO;LOC"_s);
        reg.WriteString(u"History"_s, noise(8 * 1024));
        ASSERT_TRUE(reg.CloseKey());
    }
    const QString file = disk.filePath(u"halvik4.conf"_s);
    const QByteArray old = readFile(file);
    ASSERT_GT(old.size(), 8 * 1024);
    ASSERT_TRUE(disk.fill(4096));

    RecordingMessageSink sink;
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString(u"More"_s, noise(6 * 1024));
        EXPECT_FALSE(reg.CloseKey());
    }
    ASSERT_EQ(sink.messages().size(), 1);
    EXPECT_TRUE(sink.messages().first().contains(file)) << sink.messages().first().toStdString();
    EXPECT_TRUE(sink.messages().first().contains(u"left as it was"_s));
    EXPECT_EQ(readFile(file), old);
    EXPECT_EQ(namesIn(disk.path()), (QStringList{u".filler"_s, u"halvik4.conf"_s}));
    // The file read again holds the old values.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(key));
    EXPECT_EQ(reg.ReadString(u"Sites"_s), u"DEMO;LOC"_s);
    EXPECT_FALSE(reg.ValueExists(u"More"_s));
}
