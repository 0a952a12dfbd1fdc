/*
 * Keeps the login field in upper case as it is typed, and refuses every close that goes through
 * done, accept and reject alike, while that field is empty, showing the window's translated
 * message instead.
 */
#include "mainwindow/uLogin.h"

#include "gui/LanguageDispatcher.h"
#include "platform/RtlText.h"

using namespace Qt::StringLiterals;

TFLogin::TFLogin(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, u"TFLogin"_s);
    connect(ui.eUser, &QLineEdit::textEdited, this, [this](const QString &text) {
        ui.LError->clear();
        const QString upper = rtl::UpperCase(text);
        if (upper != text) {
            // setText does not raise textEdited again, but it moves the cursor to the end, so the
            // place is kept and put back.
            const int cursor = ui.eUser->cursorPosition();
            ui.eUser->setText(upper);
            ui.eUser->setCursorPosition(cursor);
        }
    });
    connect(ui.BOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TFLogin::done(int result)
{
    if (ui.eUser->text().isEmpty()) {
        ui.LError->setText(TLanguageDispatcher::Instance().Text(u"TFLogin"_s, u"IDS_1"_s));
        return;
    }
    QDialog::done(result);
}

QString TFLogin::UserName() const
{
    return ui.eUser->text();
}
