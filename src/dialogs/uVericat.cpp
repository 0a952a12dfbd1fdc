#include "dialogs/uVericat.h"

#include "dialogs/IMainWindow.h"
#include "gui/LanguageDispatcher.h"
#include "platform/ClientDataSet.h"
#include "platform/Registry.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "record/uVikNotice.h"
#include "search/SearchSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStyle>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kWindow = u"TFVericat"_s;
const QString kDefaultValidationFile = u"vtlsbimo.val"_s;
constexpr int kTitleLength = 40;

QString withFinalSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString escaped(const QString &text)
{
    QString html = text.toHtmlEscaped();
    html.replace(u"\r\n"_s, u"<br>"_s);
    html.replace(u'\r', u"<br>"_s);
    html.replace(u'\n', u"<br>"_s);
    return html;
}

// The title of the list: the first 245 $a of the record, cut to 40
// characters and "..." when longer.
QString titleOf(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (!line.startsWith(u"245"_s))
            continue;
        QString title = GetSubfield(line, u"a"_s);
        if (title.size() > kTitleLength)
            title = title.left(kTitleLength) + u"..."_s;
        return title;
    }
    return {};
}

QString bibIdOf(const QStringList &lines)
{
    for (const QString &line : lines)
        if (line.startsWith(u"001"_s))
            return rtl::Trim(line.mid(3));
    return {};
}

// The error file's lines that report an error: the validator's control
// number line, its "No errors" line and empty lines are left out.
QStringList errorLines(QStringList lines)
{
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString &line = lines.at(i);
        if (line.startsWith(u"001 "_s) || line.contains(u"No errors"_s) ||
            rtl::Trim(line).isEmpty())
            lines.removeAt(i);
    }
    return lines;
}

} // namespace

TFVericat::TFVericat(IMainWindow &mainWindow, QWidget *parent)
    : QDialog(parent)
    , fMainWindow(mainWindow)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, kWindow);
    connect(ui.BOK, &QPushButton::clicked, this, &QDialog::close);
    connect(ui.LCount, &QPushButton::clicked, this, &QDialog::close);
    connect(ui.BStop, &QPushButton::clicked, this, &TFVericat::BStopClick);
    connect(ui.BcopyToclipboard, &QPushButton::clicked, this, &TFVericat::BcopyToclipboardClick);
    connect(ui.BNoVirtuaCopy, &QPushButton::clicked, this, &TFVericat::BNoVirtuaCopyClick);
    connect(ui.SGV, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { SGVDblClickCell(row); });
    for (const auto &[column, width] : {std::pair{0, 60}, {1, 110}, {2, 300}, {3, 110}})
        ui.SGV->setColumnWidth(column, width);
    ClearGrid();
}

TFVericat::~TFVericat()
{
    if (fRunning)
        fRunning->kill();
}

QString TFVericat::Text(const QString &id) const
{
    return TLanguageDispatcher::Instance().Text(kWindow, id);
}

void TFVericat::ClearGrid()
{
    ui.SGV->setRowCount(0);
}

void TFVericat::SetCounter(const QString &text, int image)
{
    ui.LCount->setText(text);
    // The status images: 3 done, 28 one record, 88 running.
    const QStyle::StandardPixmap icon = image == 88  ? QStyle::SP_BrowserReload
                                        : image == 3 ? QStyle::SP_DialogApplyButton
                                                     : QStyle::SP_FileIcon;
    ui.LCount->setIcon(style()->standardIcon(icon));
}

QString TFVericat::ValidationFileName(TClientDataSet *table, const QString &leader)
{
    if (!table || !table->Active())
        return kDefaultValidationFile;
    const QString type = rtl::CharAt(leader, 7);
    const QString level = rtl::CharAt(leader, 8);
    const int row = table->RecNo();
    const auto back = qScopeGuard([table, row] {
        if (row > 0)
            table->SetRecNo(row);
    });
    if (!table->Locate(u"BibLevel;DocType"_s, QVariantList{level, type}))
        return kDefaultValidationFile;
    // Only a file of the validation folder.
    const QString name = QFileInfo(rtl::Trim(table->FieldText(u"FileName"_s))).fileName();
    return name.isEmpty() ? kDefaultValidationFile : name;
}

void TFVericat::Validate(QObject *Sender, const QString &Leader, const QString &Record,
                         const std::function<void(bool stop)> &then)
{
    Validated = false;
    if (fRunning) {
        then(StopValidate); // one validator at a time
        return;
    }
    TProgramSettings &settings = fMainWindow.Settings();
    if (rtl::Trim(Leader).isEmpty()) {
        fMainWindow.ShowMyMessage(
            TLanguageDispatcher::Instance().Text(u"TFVericat"_s, u"IDS_5601"_s));
        then(false);
        return;
    }
    if (settings.VericatFilesDirectory.isEmpty()) {
        fMainWindow.ShowMyMessage(
            TLanguageDispatcher::Instance().Text(u"TFVericat"_s, u"IDS_5602"_s));
        then(false);
        return;
    }
    if (!QFileInfo(settings.VericatFilesDirectory).isDir()) {
        fMainWindow.ShowMyMessage(escaped(settings.VericatFilesDirectory +
                                          u" doesn't exists.\rPlease check configuration"_s));
        then(false);
        return;
    }
    settings.VericatFilesDirectory = withFinalSlash(settings.VericatFilesDirectory);
    settings.VericatDirectory = withFinalSlash(settings.VericatDirectory);

    const QString validationName = ValidationFileName(ValidationFiles, Leader);
    const QString validationFile = settings.VericatFilesDirectory + validationName;
    if (!QFileInfo(validationFile).isFile()) {
        fMainWindow.ShowMyMessage(escaped(validationFile + u" missing"_s));
        then(false);
        return;
    }

    QStringList lines = rtl::SplitListText(rtl::Trim(Record));
    if (!lines.isEmpty() && lines.first().startsWith(u"LDR"_s))
        lines.removeFirst();
    const QString bibId = bibIdOf(lines);
    const QString title = titleOf(lines);
    TVikNotice &notice = fMainWindow.RecordObject();
    notice.Clear();
    notice.SetLeader(Leader);
    notice.setTextMARC(lines);

    const QString folder = withFinalSlash(fMainWindow.ConfigFolder());
    const QString recordFile = folder + notice.FileName;
    const QString errorFile = folder + QFileInfo(notice.FileName).completeBaseName() + u".err"_s;
    try {
        QStringList fields = notice.TextMARC();
        const QByteArray iso = notice.ISO2709(Sender, fields, true);
        QFile out(recordFile);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(iso + "\r\n") != iso.size() + 2) {
            fMainWindow.ShowMyMessage(
                escaped(u"Error: "_s + recordFile + u": "_s + out.errorString()));
            then(false);
            return;
        }
        out.close();
        // An error file of an earlier run must not pass for this one's.
        QFile::remove(errorFile);
    } catch (const std::exception &e) {
        reportFailure(e);
        then(false);
        return;
    }

    QString program = settings.VericatProgram;
    if (program.isEmpty())
        program = settings.VericatDirectory + u"vericat.exe"_s;
    QStringList arguments{recordFile, validationFile, errorFile};
    if (program.endsWith(u".exe"_s, Qt::CaseInsensitive)) {
        for (QString &a : arguments)
            a = wine::WindowsPath(a);
        arguments.prepend(program);
        program = u"wine"_s;
    }
    RunValidator(
        program, arguments, settings.VericatDirectory,
        [this, then, errorFile, bibId, title, validationName](const QString &failure, bool ran) {
            if (!ran) {
                if (!failure.isEmpty())
                    fMainWindow.ShowMyMessage(escaped(u"Error: "_s + failure));
                then(StopValidate);
                return;
            }
            try {
                ListAnswer(errorFile, bibId, title, validationName);
            } catch (const std::exception &e) {
                reportFailure(e);
                then(false);
                return;
            }
            then(StopValidate);
        });
}

void TFVericat::ListAnswer(const QString &errorFile, const QString &bibId, const QString &title,
                           const QString &validationName)
{
    QFile answer(errorFile);
    if (!answer.open(QIODevice::ReadOnly)) {
        fMainWindow.ShowMyMessage(escaped(u"Error: "_s + errorFile + u" missing"_s));
        return;
    }
    const QByteArray bytes = answer.readAll();
    answer.close();
    Validated = true;
    sLog = rtl::SplitListText(QString::fromUtf8(bytes));
    sLog = errorLines(sLog);
    if (!sLog.isEmpty()) {
        const int row = ui.SGV->rowCount();
        ui.SGV->insertRow(row);
        const QStringList cells{QString::number(fMainWindow.ActiveResult()), bibId, title,
                                validationName, sLog.join(u'\n')};
        for (int c = 0; c < cells.size(); ++c)
            ui.SGV->setItem(row, c, new QTableWidgetItem(cells.at(c)));
    }
    if (!QFile::remove(errorFile))
        fMainWindow.ShowMyMessage(escaped(u"Error deleting "_s + errorFile));
    ui.SGV->resizeRowsToContents();
}

void TFVericat::reportFailure(const std::exception &e)
{
    const auto *message = dynamic_cast<const EMessageError *>(&e);
    fMainWindow.ShowMyMessage(
        escaped(u"Error: "_s + (message ? message->message() : QString::fromUtf8(e.what()))));
    Validated = false;
}

void TFVericat::RunValidator(const QString &program, const QStringList &arguments,
                             const QString &folder,
                             const std::function<void(const QString &failure, bool ran)> &done)
{
    auto *process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
    if (QFileInfo(folder).isDir())
        process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    fRunning = process;
    process->start();
    if (!process->waitForStarted(10000)) {
        fRunning = nullptr;
        const QString failure = program + u": "_s + process->errorString();
        delete process;
        done(failure, false);
        return;
    }
    // The rest follows the validator's end: the window's thread goes on
    // meanwhile, and Stop or the time-out ends the validator.
    auto *timeout = new QTimer(process);
    timeout->setSingleShot(true);
    auto timedOut = std::make_shared<bool>(false);
    connect(timeout, &QTimer::timeout, process, [process, timedOut] {
        *timedOut = true;
        process->kill();
    });
    const auto ended = [this, process, timeout, timedOut, program, done] {
        fRunning = nullptr;
        timeout->stop();
        process->deleteLater();
        if (*timedOut) {
            done(program + u": "_s + Text(u"IDS_2"_s), false);
            return;
        }
        if (StopValidate) {
            done(QString(), false);
            return;
        }
        if (process->exitStatus() != QProcess::NormalExit) {
            done(program + u": "_s + process->errorString(), false);
            return;
        }
        done(QString(), true);
    };
    connect(process, &QProcess::finished, this, ended);
    timeout->start(std::max(1, fMainWindow.Settings().VericatTimeout) * 1000);
}

void TFVericat::BStopClick()
{
    StopValidate = true;
    if (fRunning)
        fRunning->kill();
}

void TFVericat::BcopyToclipboardClick()
{
    QStringList rows;
    for (int r = 0; r < ui.SGV->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ui.SGV->columnCount(); ++c) {
            const QTableWidgetItem *item = ui.SGV->item(r, c);
            cells << (item ? item->text() : QString());
        }
        rows << cells.join(u'\t');
    }
    QApplication::clipboard()->setText(rows.join(u"\r\n"_s));
}

void TFVericat::BNoVirtuaCopyClick()
{
    fMainWindow.StopCopyToVirtua();
    close();
}

void TFVericat::SGVDblClickCell(int row)
{
    const QTableWidgetItem *item = ui.SGV->item(row, 0);
    bool ok = false;
    const int number = item ? item->text().toInt(&ok) : 0;
    if (ok && number > 0)
        fMainWindow.SelectResult(number);
}

QString TFVericat::Counter() const
{
    return ui.LCount->text();
}

int TFVericat::ErrorCount() const
{
    return ui.SGV->rowCount();
}

void TFVericat::EnableNoClientCopy()
{
    ui.BNoVirtuaCopy->setEnabled(true);
}
