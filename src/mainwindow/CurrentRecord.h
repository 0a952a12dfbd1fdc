#pragma once

// The moves from one entry of the result list to another (the previous and
// next buttons and actions, and "Aller à" a number), and the current entry's
// cover. The tree's current node changing does the rest of the showing.

#include "mainwindow/WindowHooks.h"

#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QImage;
class QTabWidget;
class QWidget;
class TCoverLoader;
class TRecordPage;
class TResultPage;
class TResultTreePanel;
class TSearchPage;
class TZ3950;

class TCurrentRecord : public QObject
{
public:
    // The window's actions of the same names.
    struct TActions
    {
        QAction *aPrev = nullptr;
        QAction *aNext = nullptr;
        QAction *aGoTo = nullptr;
        // A move drops a grid edit not saved.
        QAction *aSaveRecord = nullptr;
    };
    // What the moves ask of the window beyond the pages.
    struct THooks
    {
        // A text of the main window's rows by its id.
        std::function<QString(const QString &)> MainText;
    };

    // z3950 holds the results and the current entry's number; tree the tree
    // of the list page whose current node the moves change; window parents
    // the number's question; pages holds the list and record pages.
    TCurrentRecord(TRecordPage &record, TResultPage &results, TSearchPage &search, TZ3950 &z3950,
                   TResultTreePanel &tree, QWidget &window, QTabWidget &pages,
                   const TActions &actions, TWindowHooks hooks, THooks moves);
    ~TCurrentRecord() override;

    // Whether the last key pressed in the tree, or the last move of the
    // navigation buttons, went up.
    bool up = false;
    bool AmazonImgChecked = false;

    void aPrevExecute();
    void aNextExecute();
    void BNavClick(bool forward);
    void aGoToExecute();
    // The node of entry number text becomes current; a text that is not a
    // number shows the conversion error.
    void GoToRecord(const QString &text);

    // The cover address picked by a double click on the cover.
    QString ImageURL;
    // The cover image of an address; shown when it arrives, if its entry is
    // still current.
    void LoadCoverImage(const QString &address);
    // The cover hidden, and a picture still on its way dropped when it comes.
    void HideCover();
    // The downloads of covers stopped.
    void StopCovers();
    void IMGDblClick();

private:
    QString MainText(const QString &id) const { return m_hooks.MainText(id); }
    void CoverArrived(quint64 ticket, const QImage &image);

    TRecordPage &m_record;
    TResultPage &m_results;
    TSearchPage &m_search;
    TZ3950 &m_z3950;
    TResultTreePanel &m_tree;
    QWidget &m_parent;
    QTabWidget &m_pages;
    TActions m_actions;
    TWindowHooks m_window;
    THooks m_hooks;
    std::unique_ptr<TCoverLoader> m_covers;
    quint64 m_coverTicket = 0;
};
