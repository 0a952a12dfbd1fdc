/*
 * A dialog holding MARC text in its MMarc editor: SetText replaces the text, and Save asks for a
 * file name and writes it through SaveTo, reporting any failure in a message.
 */
#include "dialogs/uMarcDisplay.h"

#include "gui/LanguageDispatcher.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"

#include <QFileDialog>

using namespace Qt::StringLiterals;

TFMarcDisplay::TFMarcDisplay(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    connect(ui.BSave, &QToolButton::clicked, this, &TFMarcDisplay::BSaveClick);
    connect(ui.BQuit, &QToolButton::clicked, this, &QDialog::close);
    TLanguageDispatcher::Instance().Register(this, u"TFMarcDisplay"_s);
}

bool TFMarcDisplay::SaveTo(const QString &fileName, QString *why) const
{
    plainfile::SaveFile file(fileName);
    // Line ends are written as CRLF, and the bytes as UTF-8.
    const QByteArray bytes = ui.MMarc->toPlainText().replace(u'\n', u"\r\n"_s).toUtf8();
    // A failed open, a short write or a failed commit all return false, with the file's error
    // string as the reason.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}

void TFMarcDisplay::BSaveClick()
{
    const QString name = QFileDialog::getSaveFileName(
        this, QString(), QString(), u"File mrk (*.mrk);;txt (*.txt);;All files (*)"_s);
    // An empty name means the file dialog was cancelled.
    if (name.isEmpty())
        return;
    QString why;
    if (!SaveTo(name, &why))
        ShowMessage(u"%1: %2"_s.arg(name, why));
}

void TFMarcDisplay::SetText(const QString &text)
{
    ui.MMarc->setPlainText(text);
}
