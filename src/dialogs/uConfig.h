#pragma once

// The configuration window. Created at start and reused; besides its pages it
// owns the program's mapping tables and the scratch profile table, which the
// main window hands to the search engine and the record object for the whole
// run. Its editing and saving come with the configuration commands; what is
// here is what start-up uses: the site lists, the local and authority site
// boxes, the style box and the tables.

#include <QDialog>

#include "dialogs/IMainWindow.h"
#include "platform/ClientDataSet.h"
#include "platform/HttpClient.h"

#include "ui_uConfig.h"

class TfConfig : public QDialog
{
    Q_OBJECT

public:
    explicit TfConfig(IMainWindow &mainWindow, QWidget *parent = nullptr);
    ~TfConfig() override;

    Ui::TfConfig ui;

    // The engine's scratch profile table (the 46 profile columns).
    TClientDataSet CDSTEMP;
    // Mapping tables, bound to their files by the main window.
    TClientDataSet CDSUnimarc;
    TClientDataSet CDSInterMarc;
    TClientDataSet CDSMarc21;
    TClientDataSet CDSCountryCodes;
    // Subfield moves of the conversions: an empty table made with the window.
    TClientDataSet CDSSubfields;
    // The validator's files by bibliographic level and document type
    // ("vericat.xml" of the configuration folder).
    TClientDataSet CDSVericat;
    // The proxy settings the main window fills.
    http::Options HTTPCli;

    // The style number of each choice of the style box, in box order.
    static int StyleOfChoice(int position);
    // Applies the style chosen in the style box to the main window and keeps
    // the choice in the user's settings ("AppStyle").
    void cStyleChange();

    // The cataloguing client's edit-window title for a user-interface
    // language (1 French, 2 English, 3 German); empty for others.
    static QString VirtuaEditionWndNameFor(int language);

private:
    IMainWindow &fMainWindow;
};

extern TfConfig *fConfig;
