#pragma once

// The XML page of the record panel (the current record as MARCXML and the
// tools on that text), the XML source pane of the OAI page with its style
// sheet, and "Surf", which fetches an address into the record views.

#include "mainwindow/WindowHooks.h"
#include "mainwindow/uSearchPage.h"
#include "platform/Job.h"

#include <QObject>

class QAction;
class TfBrowse;
class TfImportDLG;
class TRecordPage;
class TSRU;
class TZ3950;
namespace http {
struct Response;
}

class TXmlPanels : public QObject
{
public:
    // What the panels ask of the window beyond the pages.
    struct THooks
    {
        // The whole text of the current record (the record copy), for a
        // memo that shows it cut.
        std::function<QString()> RecordText;
        // The import comes from the OAI page.
        std::function<void()> SetFromOAI;
        // The window's import dialog and address prompt (made after the
        // panels).
        std::function<TfImportDLG *()> ImportDialog;
        std::function<TfBrowse *()> Browser;
        // The clipboard's text imported as XML.
        std::function<void()> PasteFromClipboard;
    };

    // The record's MARC text goes to XML and back through z3950; "Surf"
    // (surf) fetches with sru's HTTP options; dialogParent parents the
    // dialogs.
    TXmlPanels(TRecordPage &record, TSearchPage &page, TZ3950 &z3950, TSRU &sru,
               QWidget &dialogParent, QAction &surf, TWindowHooks window, THooks hooks);
    // A fetch of "Surf" still under way gives up at once.
    ~TXmlPanels() override;

    // What the XML source pane gives the import to read: the style sheet's
    // output when one is set; nothing without one, since the pane's records
    // were read into the list when it was loaded.
    QString XslOutput() const;
    // The MARCXML of MemoX into MXML, with or without the "marc:" prefix.
    void ConvertMarcToXML(bool MarcHeader);
    // The tools on MXML's text: "Format", "Copy", "NoMarc", "Marc",
    // "ToMarc".
    void XmlTextTool(const QString &tool);
    // The XML source pane's text read: shown again as the cursor writes it,
    // through the style sheet into the output pane when one is set, else
    // copied there and its records read into the list. False (and said)
    // when it is not XML or the sheet fails.
    bool ProcessXmlSource(const QString &text);
    void BXMLOpenClick();
    // "List": the pane's records handed over through the import dialog.
    void BCopyToGridClick();
    // "Appliquer feuille de style" and "XSL |".
    void bXSLOpenClick();
    // "Surf": the address of the prompt shown, or fetched into the record
    // views when the answer is XML.
    void BSurfClick();
    // A fetch of "Surf" is under way (its answer has not come yet).
    bool Surfing() const { return fSurfing; }
    // An address "Surf" may fetch: http or https with a host, written as it
    // is sent; empty, with the reason, otherwise.
    static QString SurfAddress(const QString &text, QString *why = nullptr);

private:
    void SurfFetched(const QString &address, const http::Response &response);

    TRecordPage &m_record;
    TSearchPage &m_page;
    TZ3950 &m_z3950;
    TSRU &m_sru;
    QWidget &m_dialogParent;
    TWindowHooks m_window;
    THooks m_hooks;
    TSearchPage::TXmlWidgets m_ui;
    // "Surf"'s fetch, and what its answer continues with.
    TJob fSurfFetch;
    bool fSurfing = false;
};
