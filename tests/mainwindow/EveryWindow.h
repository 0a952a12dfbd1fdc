/*
 * Builds, in one object, the windows that the program's commands create on demand, and pairs each
 * of them with the name the translation table knows it by. The list also holds windows already
 * made elsewhere and reached through global pointers such as fMain. The dialogs owned here are
 * members built in declaration order, most of them from the main window's ForDialogs(), so fMain
 * must already exist. The list of name and widget pairs is built last, from the addresses of those
 * members. Tests walk windows() or look one window up by name with window().
 */
#pragma once

// Every window of the program beside the main window and the windows the
// start creates with it: those that their commands make on demand, made here
// once, each with the name under which the translation table knows it.

#include "dialogs/uBrowse.h"
#include "dialogs/uCheckVirtuaWndName.h"
#include "dialogs/uConfig.h"
#include "dialogs/uCopyProfile.h"
#include "dialogs/uDoubling.h"
#include "dialogs/uExportBy.h"
#include "dialogs/uExportDLG.h"
#include "dialogs/uFileDownload.h"
#include "dialogs/uFilter.h"
#include "dialogs/uFilterRecord.h"
#include "dialogs/uFindDLG.h"
#include "dialogs/uFopMsg.h"
#include "dialogs/uFusion.h"
#include "dialogs/uHLISO.h"
#include "dialogs/uHeadings.h"
#include "dialogs/uISBNCheck.h"
#include "dialogs/uImportDlg.h"
#include "dialogs/uLabelsToChange.h"
#include "dialogs/uMarcDisplay.h"
#include "dialogs/uPrint.h"
#include "dialogs/uPrintWord.h"
#include "dialogs/uSplash.h"
#include "dialogs/uTagsToRetrieve.h"
#include "dialogs/uTestPorts.h"
#include "dialogs/uTransform.h"
#include "dialogs/uVericat.h"
#include "dialogs/uVirtuaFeed.h"
#include "dialogs/uWait.h"
#include "dialogs/uWaitForResults.h"
#include "mainwindow/JsonPanel.h"
#include "mainwindow/uAbout.h"
#include "mainwindow/uCheckAuthorities.h"
#include "mainwindow/uDownLoadVersion.h"
#include "mainwindow/uGoogle.h"
#include "mainwindow/uLogin.h"
#include "mainwindow/uMain.h"
#include "support/ProgramForms.h"

#include <QList>
#include <QUrl>

namespace guitest {

using namespace Qt::StringLiterals;

// Made after the main window's forms (halvik::CreateForms) and destroyed
// before them.
class EveryWindow
{
public:
    // The list mixes pointers to global forms, which this object does not delete, with addresses
    // of its own members. All the members are declared above m_windows, so they are built before
    // this list is. report.PreviewDialog() depends on that order, because it calls into a TfPrint
    // that must already be constructed.
    EveryWindow()
        : m_windows{{u"TfMain"_s, fMain},
                    {u"TfWaitForResults"_s, fWaitForResults},
                    {u"TfFilter"_s, fFilter},
                    {u"TfFilterRecord"_s, fFilterRecord},
                    {u"TFGoogle"_s, FGoogle},
                    {u"TfTransform"_s, &transform},
                    {u"TfExportBy"_s, &exportBy},
                    {u"TFVericat"_s, FVericat},
                    {u"TFISBN"_s, &isbnChecker},
                    {u"TFDoubling"_s, &doubling},
                    {u"TFHLISO"_s, &lookup},
                    {u"TfWait"_s, &wait},
                    {u"TfImportDLG"_s, fImportDLG},
                    {u"TfBrowse"_s, fBrowse},
                    {u"TFMarcDisplay"_s, &marcDisplay},
                    {u"TfPrint"_s, &report.PreviewDialog()},
                    {u"TfPrintWord"_s, &word},
                    {u"TfExportDLG"_s, &exporter},
                    {u"TFFopMsg"_s, &fop},
                    {u"TfCheckVirtuaWndName"_s, &firstUse},
                    {u"TfFusion"_s, &merge},
                    {u"TFVirtuaFeed"_s, &feed},
                    {u"TFCheckAuthorities"_s, FCheckAuthorities},
                    {u"TfTestPorts"_s, &connectionTest},
                    {u"TfFileDownload"_s, &update},
                    {u"TfHeadings"_s, &headingsList},
                    {u"TfTagsToRetrieve"_s, &sourceTags},
                    {u"TfFindDLG"_s, fMain->JsonPanel->FindDLG},
                    {u"TfCopyProfile"_s, &copyProfile},
                    {u"TfLabelsToChange"_s, &labels},
                    {u"TfConfig"_s, fConfig},
                    {u"TfAbout"_s, &about},
                    {u"TFLogin"_s, &login},
                    {u"TFUpdateVersion"_s, &newVersion},
                    {u"TfSplash"_s, &splash}}
    {}
    // Copying is refused because m_windows holds the addresses of this object's own dialogs, so a
    // copy would list the original's widgets.
    EveryWindow(const EveryWindow &) = delete;
    EveryWindow &operator=(const EveryWindow &) = delete;

    struct Window
    {
        QString name;
        // Either a member of an EveryWindow or a global form. It can be used only while that owner
        // lives.
        QWidget *widget;
    };
    const QList<Window> &windows() const { return m_windows; }
    // Linear search in list order. It returns the widget of the first entry whose name is exactly
    // equal, case included, or nullptr when none matches.
    QWidget *window(const QString &name) const
    {
        for (const Window &w : m_windows)
            if (w.name == name)
                return w.widget;
        return nullptr;
    }

private:
    // Every initializer that calls fMain->ForDialogs() dereferences fMain when EveryWindow is
    // constructed. The main forms must therefore exist at that point.
    TfTransform transform{fMain->ForDialogs()};
    TfExportBy exportBy;
    TFISBN isbnChecker{fMain->ForDialogs()};
    TFDoubling doubling{fMain->ForDialogs()};
    TFHLISO lookup{fMain->ForDialogs()};
    TfWait wait;
    TFMarcDisplay marcDisplay;
    TfPrint report{fMain->ForDialogs()};
    TfPrintWord word{fMain->ForDialogs()};
    TfExportDLG exporter{fMain->ForDialogs()};
    TFFopMsg fop;
    TfCheckVirtuaWndName firstUse{fMain->ForDialogs()};
    TfFusion merge{fMain->ForDialogs()};
    TFVirtuaFeed feed{fMain->ForDialogs()};
    TfTestPorts connectionTest{fMain->ForDialogs()};
    TfFileDownload update{fMain->ForDialogs(), QString(), QString()};
    TfCopyProfile copyProfile{{}};
    TfLabelsToChange labels{QString()};
    TfHeadings headingsList{fMain->ForDialogs()};
    TfTagsToRetrieve sourceTags;
    TfAbout about{u"www.example.org"_s, fMain};
    TFLogin login{fMain};
    TFUpdateVersion newVersion{u"4.7"_s, QUrl(u"http://www.example.org/version/"_s), fMain};
    TfSplash splash;
    // Declared last, so that every dialog member above is already built when the constructor fills
    // this list.
    QList<Window> m_windows;
};

} // namespace guitest
