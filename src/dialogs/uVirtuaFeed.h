#pragma once

// The feeding of fields into the record open in the cataloguing client's
// editor: first its 040 and site-code fields are brought up to date (read
// and written through the client's cell memo), then each line of the data
// memo goes through the client's add-field dialog (Ctrl+Shift+A, the tag,
// TAB, the indicators, Return), and its data, once the cell memo has moved
// to the new field, into it; steps CopyDelay apart. The client's controls are
// reached through handover/ClientWindows.h; without it they cannot be read:
// the 040 and site-code fields are then left alone, the cataloguer is told
// so, and each field waits a fixed pause. Keys go only while a window of the
// client is in front; the cataloguer's clipboard is given back at the end.

#include <QDialog>

#include "dialogs/IMainWindow.h"
#include "handover/ClientWindows.h"
#include "handover/WindowDriver.h"

#include <functional>
#include <optional>

#include "gui/TestAccess.h"
#include "ui_uVirtuaFeed.h"

class TVirtuaHandOver;
struct TFeedLine;

class TFVirtuaFeed : public QDialog
{
    Q_OBJECT

public:
    explicit TFVirtuaFeed(IMainWindow &main, QWidget *parent = nullptr);

    // The lines to feed into the client, one field a line.
    void SetData(const QStringList &lines);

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
    friend struct TestAccess;
    Ui::TFVirtuaFeed ui;
    QString Text(const QString &id) const;
    void Feed();
    // The client's main window and editor, each reported; 0 when missing.
    WindowHandle FindMainWindow();
    WindowHandle FindEditor();
    // The editor's cell memo (a child "TMemo" of the client's editor), up to
    // 51 look-ups CopyDelay apart, reported; 0 when missing.
    ClientWindow FindMemo(ClientWindows &client, ClientWindow editor);
    // Where the cell memo is, and its text; nullopt when it cannot be read.
    std::optional<QPoint> MemoPlace(ClientWindows &client, ClientWindow memo);
    std::optional<QString> MemoText(ClientWindows &client, ClientWindow memo);
    struct MemoCell
    {
        QPoint place;
        QString text;
    };
    std::optional<MemoCell> ReadMemoCell(ClientWindows &client, ClientWindow memo);
    // One key that moves the client's selection, then the wait until the
    // cell memo has left its place, up to 50 look-ups CopyDelay apart: a busy
    // client moves it a while after the key. Stuck when it did not move (the
    // last row); Failed when the key could not go or the memo not be read.
    enum class CellMove { Moved, Stuck, Failed };
    // The wait, up to 50 look-ups CopyDelay apart, until the memo's place
    // (nullopt: no memo, or not readable) differs from the one before: Failed
    // when a memo that was there can no longer be read.
    CellMove WaitForMemoMove(const std::function<std::optional<QPoint>()> &place,
                             const std::optional<QPoint> &before);
    CellMove MoveCell(TVirtuaHandOver &handOver, ClientWindows &client, ClientWindow memo,
                      quint16 key);
    // The selected row's data cell, three TABs from its tag, and its text;
    // nullopt when a key could not go, the cell did not move or the memo
    // could not be read.
    std::optional<QString> DataCell(TVirtuaHandOver &handOver, ClientWindows &client,
                                    ClientWindow memo);
    // The 040 field ends with the site's "$d" subfields and the site-code
    // field names the site; true when the 040 field was reached (its and the
    // site-code's lines are then not sent). Sets `stopped` when a key could
    // not go.
    bool Update040(TVirtuaHandOver &handOver, ClientWindows &client, ClientWindow editor,
                   bool &stopped);
    // The site-code field's row, from the selected one down; true when it
    // was reached and its cell updated.
    bool UpdateSiteField(TVirtuaHandOver &handOver, ClientWindows &client, ClientWindow memo,
                         bool &stopped);
    // One key to the client's editor, then the pause given (the event loop
    // running); false when it could not go.
    bool Key(TVirtuaHandOver &handOver, quint16 key, int pauseMs);
    // The window is this one or the window it was opened from: the client's
    // editor takes the front back from it once the add-field dialog closed.
    bool StartedFrom(WindowHandle window) const;
    // One field through the add-field dialog; false when the feeding must
    // stop. With the client's controls in reach, the data waits until the
    // cell memo shows the new field's empty data cell: moved from the cell
    // selected before the dialog opened, or showing another text there.
    bool SendField(TVirtuaHandOver &handOver, WindowHandle editor, const TFeedLine &field,
                   ClientWindows *client, ClientWindow clientEditor, ClientWindow &memo);
    // The text pasted through the clipboard, then the pause.
    bool PasteText(TVirtuaHandOver &handOver, const QString &text);
    // The editor in front again, unless the cataloguer brought another
    // program's window there.
    bool EditorToFront(TVirtuaHandOver &handOver, WindowHandle editor);
    void Pause();

    IMainWindow &m_main;
    bool m_running = false;
};
