#pragma once

// The program's windows as a cataloguer meets them, for the search tests: a
// program folder with the shipped configuration and one site profile for
// each catalogue a test starts on 127.0.0.1, the user's site list, the
// windows created as the program creates them, and the main window shown
// through its start-up. Message boxes that open are answered and kept.

#include "dialogs/uWaitForResults.h"
#include "mainwindow/GuiMessageSink.h"
#include "mainwindow/Halvik.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uSearchPage.h"
#include "platform/ProgramFolder.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_thrd.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace searchtest {

using namespace Qt::StringLiterals;

// A site profile: a Z39.50 catalogue, or a web search (format "5") with its
// address and its map of use attributes to SRU indexes.
struct Site
{
    QString Name{};
    int Port = 0;
    QString Database = u"Default"_s;
    QString Format = u"1"_s;
    QString Url{};
    QString Mapping{};
};

// Lays out the program folder: the shipped configuration without its site
// profiles, one profile per site, the program's ini under the name of the
// test program, and the user's list of sites to use.
inline void LayOutProgramFolder(const QList<Site> &sites)
{
    const QDir source(QStringLiteral(HALVIK_SOURCE_DIR "/resources/config"));
    QDir program(program::Folder());
    for (const QString &name : source.entryList(QDir::Files)) {
        if (name.startsWith(u"cfg"_s))
            continue;
        program.remove(name);
        QFile::copy(source.filePath(name), program.filePath(name));
    }
    program.remove(QFileInfo(TZ3950::GetIniFile(u".ini"_s)).fileName());
    QFile::copy(source.filePath(u"halvik.ini"_s), TZ3950::GetIniFile(u".ini"_s));

    // The template's columns, with one row of ours.
    const QString xml = QString::fromUtf8(testsupport::readFile(source.filePath(u"cfgDEMO.xml"_s)));
    const QString head = xml.left(xml.indexOf(u"<ROWDATA>"_s));
    QStringList names;
    for (const Site &s : sites) {
        const auto attr = [](const QString &name, const QString &value) {
            return u" %1=\"%2\""_s.arg(name, value.toHtmlEscaped());
        };
        QString row = u"<ROW"_s + attr(u"HostName"_s, s.Name) + attr(u"FORMAT"_s, s.Format);
        if (s.Format == u"5"_s)
            row += attr(u"URL"_s, s.Url) + attr(u"VARIA_1"_s, s.Mapping) +
                   attr(u"Z3950SYNTAX"_s, u"XML"_s);
        else
            row += attr(u"Z3950HOST"_s, u"127.0.0.1"_s) +
                   attr(u"Z3950PORT"_s, QString::number(s.Port)) + attr(u"Z3950DB"_s, s.Database) +
                   attr(u"Z3950CHARSET"_s, u"UTF8"_s) + attr(u"Z3950SYNTAX"_s, u"USMARC"_s);
        row += attr(u"XMLI1"_s, u"0"_s) + u"/>"_s;
        testsupport::writeFile(
            program.filePath(u"cfg"_s + s.Name + u".xml"_s),
            (head + u"<ROWDATA>"_s + row + u"</ROWDATA></DATAPACKET>"_s).toUtf8());
        names.append(s.Name);
    }
    const QString settings = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Brelum/halvik4.conf"_s;
    QDir().mkpath(QFileInfo(settings).path());
    testsupport::writeFile(settings, (u"[General]\nSites=\""_s + names.join(u';') +
                                      u"\"\nLocalSite="_s + names.value(0) + u'\n')
                                         .toUtf8());
}

// Runs the event loop, as the GUI thread does, until cond holds.
inline bool WaitFor(const std::function<bool()> &cond, int ms = 15000)
{
    const QDeadlineTimer deadline(ms);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Answers every message box that opens (the plain ones of the engine and
// the main window's message dialog) and keeps their texts.
class MessageBoxes : public QObject
{
public:
    MessageBoxes()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible())
                    continue;
                m_texts.append(box->text());
                box->accept();
            }
        });
        m_timer.start(10);
    }
    QStringList Texts() const { return m_texts; }
    void Clear() { m_texts.clear(); }
    // A box whose text holds part was answered.
    bool Seen(const QString &part) const
    {
        return std::any_of(m_texts.begin(), m_texts.end(),
                           [&](const QString &t) { return t.contains(part); });
    }

private:
    QTimer m_timer;
    QStringList m_texts;
};

// The program's windows, created and started as the program does it.
class Program
{
public:
    // False with the reason when the main window did not finish its start.
    bool Start(QString *why)
    {
        m_sink = std::make_unique<TGuiMessageSink>();
        halvik::CreateForms();
        bool started = false;
        QObject::connect(fMain, &TfMain::startupFinished, fMain, [&started] { started = true; });
        fMain->show();
        if (!WaitFor([&] { return started; }, 30000)) {
            *why = u"the main window did not finish its start-up"_s;
            return false;
        }
        return true;
    }
    ~Program()
    {
        if (fMain)
            halvik::DestroyForms();
        m_sink.reset();
    }

private:
    std::unique_ptr<TGuiMessageSink> m_sink;
};

inline Ui::TSearchPage &Page()
{
    return fMain->SearchPage->ui;
}

// Ticks exactly the sites named.
inline void Tick(const QStringList &sites)
{
    QListWidget *list = Page().lbSiteMain;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem *item = list->item(i);
        item->setCheckState(sites.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
}

// The search page as a cataloguer leaves it before a new search.
inline void ClearPage()
{
    Ui::TSearchPage &p = Page();
    for (QLineEdit *e : {p.eSearchString1, p.eSearchString2, p.eSearchString3})
        e->clear();
    p.cCrit1->setCurrentIndex(0);
    p.cCrit2->setCurrentIndex(1);
    p.cCrit3->setCurrentIndex(1);
    for (QComboBox *c : fMain->SearchPage->OptionCombos())
        c->setCurrentIndex(0);
    fMain->SearchPage->SetApplyOptionsTo(0);
    fMain->SearchPage->SetOperatorIndex(1, 0);
    fMain->SearchPage->SetOperatorIndex(2, 0);
    for (QCheckBox *c : {p.cFusion, p.cIndex, p.cNoDisplay, p.cSaveInFile, p.cExactMatchZ})
        c->setChecked(false);
    p.eMaxRec->setValue(20);
}

// Presses "Lancer" and waits until the search is over (its records handed
// over, or the launch refused).
inline bool Launch(int ms = 30000)
{
    Page().BLaunch->click();
    return WaitFor([] { return !fMain->SearchRunning(); }, ms);
}

// How many entries of the main result list came from a site.
inline int EntriesOf(const QString &site)
{
    int n = 0;
    for (int i = 0; i < fMain->Z3950->RecordList.Count(); ++i)
        if (fMain->Z3950->RecordList.Objects(i)->HostName == site)
            ++n;
    return n;
}

inline void SaveScreenshot(QWidget *w, const QString &name)
{
    QDir().mkpath(QStringLiteral(HALVIK_SCREENSHOTS));
    w->grab().save(QStringLiteral(HALVIK_SCREENSHOTS) + u'/' + name + u".png"_s);
}

} // namespace searchtest
