#pragma once

// The feeding of fields into the record open in the cataloguing client's
// editor: each line of the data memo goes through the client's add-field
// dialog (Ctrl+Shift+A, the tag, TAB, the indicators, Return), then its data
// into the new field, steps CopyDelay apart. The client's controls are no
// windows of this desktop and cannot be read: its 040 and site-code fields
// are not brought up to date here, and the cataloguer is told so. Keys go
// only while a window of the client is in front; the cataloguer's clipboard
// is given back at the end.

#include <QDialog>

#include "dialogs/IMainWindow.h"
#include "platform/WindowDriver.h"

#include "ui_uVirtuaFeed.h"

class TVirtuaHandOver;
struct TFeedLine;

class TFVirtuaFeed : public QDialog
{
    Q_OBJECT

public:
    explicit TFVirtuaFeed(IMainWindow &main, QWidget *parent = nullptr);

    Ui::TFVirtuaFeed ui;

    // The record fetched for the merge holds the site's own field.
    bool SiteField = false;

    // Runs the feeding of the data memo's lines, the controls disabled
    // meanwhile; eDelay becomes the main search's CopyDelay.
    void StartButtonClick();
    // A line at the end of the message memo, scrolled to.
    void Display(const QString &Msg);

    // Refused while the feeding runs.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString Text(const QString &id) const;
    void Feed();
    // The client's main window and editor, each reported; 0 when missing.
    WindowHandle FindMainWindow();
    WindowHandle FindEditor();
    // One field through the add-field dialog; false when the feeding must
    // stop.
    bool SendField(TVirtuaHandOver &handOver, WindowHandle editor, const TFeedLine &field);
    // The text pasted through the clipboard, then the pause.
    bool PasteText(TVirtuaHandOver &handOver, const QString &text);
    // The editor in front again, unless the cataloguer brought another
    // program's window there.
    bool EditorToFront(TVirtuaHandOver &handOver, WindowHandle editor);
    void Pause();

    IMainWindow &m_main;
    bool m_running = false;
};
