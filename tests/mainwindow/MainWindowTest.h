#pragma once

// The program's windows made for one test and destroyed after it (the main
// window is not shown, so that its start-up steps do not run), results put
// into the main component's list, modal dialogs answered, screenshots.

#include "dialogs/uFilterRecord.h"
#include "mainwindow/Halvik.h"
#include "mainwindow/ResultTree.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "platform/RtlText.h"
#include "search/PrintQt.h"
#include "search/uZ3950compo.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace guitest {

using namespace Qt::StringLiterals;

// Runs the event loop until the condition holds or the time is out; the
// condition's value.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Answers every modal dialog that opens while it lives: its text is kept,
// a message box gets the button of the given text (else it is closed), an
// input box the given text (and OK, or Cancel when none is given).
class ModalAnswerer
{
public:
    explicit ModalAnswerer(QString button = {}, std::optional<QString> input = {})
        : m_button(std::move(button))
        , m_input(std::move(input))
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { answer(); });
        m_timer.start(10);
    }
    QStringList texts() const { return m_texts; }

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last)
            return;
        m_last = modal;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            m_texts << box->text();
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == m_button) {
                    b->click();
                    return;
                }
            }
            box->close();
        } else if (auto *input = qobject_cast<QInputDialog *>(modal)) {
            m_texts << input->windowTitle() + u'|' + input->labelText();
            if (m_input) {
                input->setTextValue(*m_input);
                input->accept();
            } else {
                input->reject();
            }
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            m_texts << dialog->objectName();
            dialog->reject();
        }
    }

    QString m_button;
    std::optional<QString> m_input;
    QStringList m_texts;
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

inline void saveScreenshot(QWidget *widget, const QString &name)
{
    // The window is never shown: its layouts are brought up to date here.
    for (QLayout *layout : widget->findChildren<QLayout *>())
        layout->activate();
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral(HALVIK_SCREENSHOTS));
    const QString file = QStringLiteral(HALVIK_SCREENSHOTS) + u'/' + name + u".png"_s;
    EXPECT_TRUE(widget->grab().save(file)) << file.toStdString();
}

// One entry of the main component's list, as a search adds it: the record
// object holds the record, the entry takes its fields.
inline void addRecord(TZ3950 &z, const QStringList &fields, const QString &leader,
                      const QString &display)
{
    z.Notice->Clear();
    z.Notice->SetLeader(leader);
    z.Notice->setTextMARC(fields);
    z.AddRecordToList(display, rtl::ListText(fields), leader, false);
}

// An entry made by hand, for the fields a search would not give.
inline TRecord &addEntry(TZ3950 &z, const QString &sort, const QString &author, const QString &isbd,
                         const QString &leader = {}, const QString &marc = {})
{
    auto entry = std::make_unique<TRecord>();
    entry->Sort = sort;
    entry->Author = author;
    entry->ISBD = isbd;
    entry->Leader = leader;
    entry->MARC = marc.isEmpty() ? u"001 "_s + sort + u"\r\n245 10 $a "_s + isbd + u"\r\n"_s : marc;
    entry->HostName = u"DEMO"_s;
    TRecord &kept = *entry;
    z.RecordList.AddObject(sort, std::move(entry));
    return kept;
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        halvik::CreateForms();
        main = fMain;
        main->resize(1150, 780);
        z = main->Z3950.get();
        z->Clear();
        z->DisplayOptions.insert(TZones::oTitle);
        z->DisplayOptions.insert(TZones::oAuthor);
    }
    void TearDown() override { halvik::DestroyForms(); }

    TResultTreeView *tree() const { return main->ResultPage->ui.TTW; }
    TResultTreeModel *model() const { return main->TTWModel(); }
    Ui::TResultPage &list() const { return main->ResultPage->ui; }
    Ui::TRecordPage &record() const { return main->RecordPage->ui; }
    TMyRec &dataOf(const QModelIndex &node) const { return *model()->Data(node); }
    QString textOf(const QModelIndex &node) const { return node.data().toString(); }
    QModelIndex current() const { return tree()->currentIndex(); }
    // Cell text of the field grid.
    QString cell(int row, int column) const
    {
        const QTableWidgetItem *item = list().SG->item(row, column);
        return item ? item->text() : QString();
    }

    TfMain *main = nullptr;
    TZ3950 *z = nullptr;
};

} // namespace guitest
