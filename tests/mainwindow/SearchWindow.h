#pragma once

// The search tests' setting: the window tests' program folder with one site
// profile for each catalogue a test starts on 127.0.0.1, the user's list of
// those sites, and the search page as a cataloguer uses it.

#include "GuiTestSupport.h"

#include "dialogs/uWaitForResults.h"
#include "mainwindow/uSearchPage.h"
#include "search/uZ3950compo_thrd.h"

#include <QListWidget>

#include <gtest/gtest.h>

#include <utility>

namespace searchtest {

using namespace Qt::StringLiterals;
using guitest::PageWidget;
using guitest::waitUntil;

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
    // The record syntax a Z39.50 site asks for.
    QString Syntax = u"USMARC"_s;
    // A web site's explain file "=" full-record id, and its full-MARC flag.
    QString XmlRoot{};
    QString XmlCode{};
};

// The window tests' program folder, with a profile of ours for each site
// and the user's list of sites to use made of them.
inline void LayOutProgramFolder(const QList<Site> &sites)
{
    guitest::layOutProgramFolder();
    const QDir program(program::Folder());
    // The template's columns, with one row of ours.
    const QString xml = QString::fromUtf8(
        testsupport::readFile(guitest::sourcePath(u"resources/config/cfgDEMO.xml"_s)));
    const QString head = xml.left(xml.indexOf(u"<ROWDATA>"_s));
    QStringList names;
    for (const Site &s : sites) {
        const auto attr = [](const QString &name, const QString &value) {
            return u" %1=\"%2\""_s.arg(name, value.toHtmlEscaped());
        };
        QString row = u"<ROW"_s + attr(u"HostName"_s, s.Name) + attr(u"FORMAT"_s, s.Format);
        if (s.Format == u"5"_s)
            row += attr(u"URL"_s, s.Url) + attr(u"VARIA_1"_s, s.Mapping) +
                   attr(u"Z3950SYNTAX"_s, u"XML"_s) + attr(u"XMLROOT"_s, s.XmlRoot) +
                   attr(u"XMLCODE"_s, s.XmlCode);
        else
            row += attr(u"Z3950HOST"_s, u"127.0.0.1"_s) +
                   attr(u"Z3950PORT"_s, QString::number(s.Port)) + attr(u"Z3950DB"_s, s.Database) +
                   attr(u"Z3950CHARSET"_s, u"UTF8"_s) + attr(u"Z3950SYNTAX"_s, s.Syntax);
        if (s.Format != u"5"_s && !s.Url.isEmpty())
            row += attr(u"URL"_s, s.Url);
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

// The program started on that folder for a whole suite of tests, with the
// GUI's message sink.
// The message boxes it shows are answered and kept while it lives.
class SearchProgram
{
public:
    SearchProgram()
        : m_sink(std::make_unique<TGuiMessageSink>())
        , m_modal(std::make_unique<guitest::ModalWatcher>())
        , m_program(std::make_unique<guitest::StartedProgram>())
    {}
    bool started() const { return m_program->started(); }
    // The watcher that answers the program's modal dialogs.
    guitest::ModalWatcher &modal() { return *m_modal; }
    // The texts of the boxes answered since the last call.
    QStringList TakeMessages()
    {
        const QStringList texts = m_modal->texts().mid(m_taken);
        m_taken = m_modal->texts().size();
        return texts;
    }

private:
    std::unique_ptr<TGuiMessageSink> m_sink;
    std::unique_ptr<guitest::ModalWatcher> m_modal;
    std::unique_ptr<guitest::StartedProgram> m_program;
    qsizetype m_taken = 0;
};

// A suite of tests that share one program, started once over servers the
// suite starts; a suite whose servers or program could not start skips each
// case with the reason. Suite is the derived suite, so that each suite has
// a program of its own.
template <class Suite>
class ProgramSuite : public ::testing::Test
{
protected:
    // Starts the program on the folder laid out; false, with the reason,
    // when its start-up did not finish.
    static bool StartProgram()
    {
        s_program = new SearchProgram;
        if (s_program->started())
            return true;
        s_why = u"the main window did not finish its start-up"_s;
        delete std::exchange(s_program, nullptr);
        return false;
    }
    static void StopProgram() { delete std::exchange(s_program, nullptr); }

    void SetUp() override
    {
        if (!s_program)
            GTEST_FAIL() << s_why.toStdString();
    }

    static inline SearchProgram *s_program = nullptr;
    static inline QString s_why;
};

inline Ui::TSearchPage &Page()
{
    return TestAccess::Ui(*fMain->SearchPage);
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
inline bool Launch(int ms = testsupport::kHangMs)
{
    Page().BLaunch->click();
    return waitUntil([] { return !fMain->SearchRunning(); }, ms);
}

// How many entries of the main result list came from a site.
inline int EntriesOf(const QString &site)
{
    int n = 0;
    for (int i = 0; i < fMain->Z3950->RecordList.Count(); ++i)
        if (fMain->Z3950->RecordList.Objects(i)->HostName() == site)
            ++n;
    return n;
}

} // namespace searchtest
