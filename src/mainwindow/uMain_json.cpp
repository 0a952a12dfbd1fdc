// The JSON page of the record panel: a JSON file or record shown as text and
// as a tree of its members, its paths listed, and its conversions to XML and
// to MARC.

#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uSearchPage.h"
#include "platform/JsonPathReader.h"
#include "platform/MessageSink.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_sru.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

using namespace Qt::StringLiterals;

bool TfMain::LoadJsonFromFile(const QString &FName)
{
    Ui::TRecordPage &record = RecordPage->ui;
    record.cSite->setCurrentText(u"OVRA"_s);
    Z3950->LoadFromProfile(u"OVRA"_s);
    QString name = FName;
    if (name.isEmpty()) {
        name = QFileDialog::getOpenFileName(this, QString(), QString(),
                                            u"File JSON (*.json *.JSON);;All files (*)"_s);
        if (name.isEmpty())
            return false;
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessage(u"%1: %2"_s.arg(name, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    JsonPathReader json;
    // A file that is not JSON leaves the page and the results as they were.
    if (!json.parse(bytes)) {
        ShowMessage(u"%1: %2"_s.arg(name, json.parseError()));
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    record.MemoJSON->setPlainText(QString::fromUtf8(bytes));
    try {
        SRU->SearchJSON(Z3950->SRUURL, true, nullptr, name);
    } catch (const std::exception &e) {
        ShowMessage(QString::fromUtf8(e.what()));
    }
    QApplication::restoreOverrideCursor();
    return true;
}

QString TfMain::XslOutput() const
{
    return SearchPage->ui.MOutPut->toPlainText();
}
