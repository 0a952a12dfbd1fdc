#pragma once

// Delivery of the current record to the cataloguing system: the client's
// record file opened through its menus, one field typed into its editor (F6
// to F10), the import of the record open in it, and MARCXML posted to an
// Invenio or Alma service.

#include "mainwindow/WindowHooks.h"

#include <QObject>

class IMainWindow;
class QAction;
class QToolBar;
class TfConfig;
class TfImportDLG;
class TFVericat;
class TJsonPanel;
class TRecordPage;
class TSRU;
class TXmlPanels;
class TZ3950;
namespace http {
struct Options;
}

class TDelivery : public QObject
{
public:
    // What a delivery asks of the window beyond the record page and the
    // panels.
    struct THooks
    {
        // A text of the main window's rows by its id.
        std::function<QString(const QString &)> MainText;
        // The window's configuration, validation and import dialogs (made
        // after the delivery).
        std::function<TfConfig *()> Config;
        std::function<TFVericat *()> Validator;
        std::function<TfImportDLG *()> ImportDialog;
        // The record of the page shown validated; then runs once the
        // validator has ended.
        std::function<void(const std::function<void()> &then)> Validate;
        // Set by the validation window's "no copy": the copy to the client
        // under way is not made.
        std::function<bool &()> StopCopyToVirtua;
        // A record file imported through the import dialog.
        std::function<void(const QString &)> ImportFile;
        // The first-use window has run: the client counts as present.
        std::function<void()> ClientPresent;
    };

    // The record goes from the record page, through z3950's record object
    // (the client, its record file) or as MARCXML (the XML panel) to the
    // REST endpoints that sru holds; a service's answer shows in the JSON
    // panel. window parents the dialogs and the function keys; virtua,
    // importRecord and fusion are the window's actions of the same names,
    // toolBar the one that shows virtua.
    TDelivery(QWidget &window, IMainWindow &forDialogs, QAction &virtua, QAction &importRecord,
              QAction &fusion, QToolBar &toolBar, TRecordPage &record, TZ3950 &z3950, TSRU &sru,
              TXmlPanels &xml, TJsonPanel &json, TWindowHooks hooks, THooks delivery);

    // "V&irtua": the current record to the system the record object's
    // ExeName names (the client, "INVENIO" or "ALMA"); nothing without an
    // authority-check site.
    void aVirtuaExecute(QObject *Sender = nullptr);
    // "F&usion...": the merge window, modal.
    void aFusionExecute();
    // The REST endpoints and key of the local site's profile into SRU (not
    // for the client).
    void LoadUrls();
    // The client's main window brought to the front; IDS_45 when missing.
    bool GetWndVirtua();
    // One field in MARC text form typed into the client's editor: a new
    // field with its tag and indicators, then its subfields pasted. True
    // when every key was sent. WndName is not used.
    bool DoCopy(const QString &Line, const QString &WndName);
    // The client's add-field dialog (Ctrl+Shift+A) given the tag and the
    // indicators (none when both are blanks), then Return.
    bool NewField(const QString &Tag, QChar I1, bool NoWait, QChar I2);
    // "Importer une notice virtua": the client saves its record, which is
    // imported and merged with the results.
    void Importerunenoticevirtua1Click();
    // The first-use window, modal; then the client's window titles and the
    // site into the user's settings. Returns false.
    bool CheckVirtuaWndName();
    // The per-user record file: the configuration folder + the record
    // object's FileName.
    QString VirtuaRecordFile() const;
    // How long the import waits for the client to save its record.
    int VirtuaSaveTimeoutMs = 30000;

private:
    // The delivery commands and F6 to F10.
    void SetUpVirtua();
    void FunctionKeyMacro(int number);
    void CopyToVirtua();
    void CopyValidatedToVirtua();
    void PostToInvenio(bool OpenEditPage, QString &BibID);
    void PostToAlma();
    http::Options DeliveryOptions() const;
    QString MainText(const QString &id) const { return m_hooks.MainText(id); }

    QWidget &m_parent;
    IMainWindow &m_forDialogs;
    QAction &m_virtua;
    QAction &m_importRecord;
    QAction &m_fusion;
    QToolBar &m_toolBar;
    TRecordPage &m_record;
    TZ3950 &m_z3950;
    TSRU &m_sru;
    TXmlPanels &m_xml;
    TJsonPanel &m_json;
    TWindowHooks m_window;
    THooks m_hooks;
};
