#pragma once

// The first-use window: the folders of the cataloguing client and of the
// validator, and the library's cataloguing site, chosen once and written to
// the user's settings. The main window presets the folders it finds and
// shows it modally.

#include <QDialog>

#include "dialogs/IMainWindow.h"

#include "gui/TestAccess.h"
#include "ui_uCheckVirtuaWndName.h"

class TfCheckVirtuaWndName : public QDialog
{
    Q_OBJECT

public:
    explicit TfCheckVirtuaWndName(IMainWindow &main, QWidget *parent = nullptr);

    // The client's root folder.
    QString Dir;
    // The folders the window offers, found by the caller: the client's, its
    // validation files', and the validator's.
    void SetClientFolders(const QString &client, const QString &validation);
    void SetValidatorFolder(const QString &folder);

    // The site tree from the lines of a site list ("group TAB name TAB
    // code", UTF-8): one node per group, under it one node per site,
    // "code name". Without text, the file "library_symbols.txt" of the
    // program folder is read; without that file, the cataloguer is told.
    void ListOvraSites(const QString &text = QString());
    // A site node chosen: its code and name into the site fields and the
    // search component. A group node sets nothing.
    void TWClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();

    // The previous version's settings key, read for the folders.
    static QString PreviousKey();

    // Closing is refused while a site list offers sites and none is chosen;
    // otherwise the choices go to the search component and the settings.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend struct TestAccess;
    Ui::TfCheckVirtuaWndName ui;
    bool MayClose();
    void FormClose();
    QString Text(const QString &id, const QString &fallback) const;
    // A folder chosen in the folder dialog, empty when cancelled.
    QString ChosenFolder(const QString &start);

    IMainWindow &m_main;
};
