#pragma once

// Enrichment of the current entry: a summary and a cover looked up by ISBN,
// and the track titles of the audio CD in the drive.

#include "mainwindow/WindowHooks.h"

#include <QObject>

#include <memory>

class QAction;
class QModelIndex;
class QPersistentModelIndex;
class TCDDBConnect;
class TFGoogle;
class TLatestRequestRunner;
class TRecord;
class TRecordPage;
class TResultPage;
class TZ3950;
struct TBookData;
struct TMyRec;

class TEnrichment : public QObject
{
public:
    // The window's actions of the same names.
    struct TActions
    {
        QAction *aGoogleDatas = nullptr;
        QAction *GoogleDatas1 = nullptr;
        QAction *GoogleDatas2 = nullptr;
        QAction *heActivate = nullptr;
        QAction *AGetCDTitles = nullptr;
    };
    // Where book data and CD titles come from and go (the installation's
    // settings, read when a lookup starts).
    struct TSources
    {
        QString GoogleURL;
        QString AmazonURL;
        QString SummaryZone;
        QString CDTitlesZone;
    };
    // What the lookups ask of the window beyond the pages.
    struct THooks
    {
        // A text of the main window's rows by its id.
        std::function<QString(const QString &)> MainText;
        std::function<TSources()> Sources;
        // The window's book-data window (made after the enrichment).
        std::function<TFGoogle *()> Google;
        // The results come from an OAI harvest: no book data is looked up.
        std::function<bool()> FromOAI;
        // The failure lines of the last search, which status panel 3 shows
        // joined while nothing else was said there.
        std::function<QStringList()> SiteFailures;
        // The cover address a double click on the cover opens.
        std::function<void(const QString &)> SetImageURL;
        // A cover image loaded and shown, and the cover loads stopped.
        std::function<void(const QString &)> LoadCoverImage;
        std::function<void()> StopCovers;
        // The current record saved into its entry ("Enregistrer").
        std::function<void()> SaveRecord;
        // Ok or No to a question in the window's message dialog; true for Ok.
        std::function<bool(const QString &text, const QString &objectName)> AskOkNo;
        // The list page's received text and grid show the lines.
        std::function<void(const QStringList &)> ShowReceived;
        // The node shows the entry again.
        std::function<void(TRecord &, const QModelIndex &)> FillNodeData;
    };

    // window takes the switch and the CD action as its own keys and parents
    // the server's messages; the book-data menu goes to the list page, the
    // CD titles into the record page's text when there are no results.
    TEnrichment(QWidget &window, TActions actions, TResultPage &results, TRecordPage &record,
                TZ3950 &z3950, TWindowHooks hooks, THooks enrichment);
    ~TEnrichment() override;

    // The CDDB service of the CD titles.
    std::unique_ptr<TCDDBConnect> CDDB;
    // "Google datas": the focused node's summary and cover, kept or looked up.
    void aGoogleDatasExecute(QObject *Sender = nullptr);
    // "Récupérer résumé + vignette" into CheckGoogle.
    void heActivateExecute();
    // "Récupérer résumé" and "Google datas": the lookup window, modal.
    void GoogleDatas1Click();
    // "Chercher les titres de CD": the disc's titles into the current entry.
    void AGetCDTitlesExecute();
    // Adds the fields to the current entry, whose lines are then sorted (a
    // leader line first); when the entry has a field of the tag already, the
    // cataloguer is asked first. False when nothing was added.
    bool AddFieldsToCurrentEntry(const QStringList &fields, const QString &tag);
    // A record's lines sorted, a leader line first; none dropped. byTag sorts
    // by tag only (fields of one tag keep their order), else by whole text.
    static QStringList SortedEntryLines(const QStringList &lines, bool byTag);

    // The book data of a node's entry looked up; shown when it arrives, if
    // the node still shows the entry.
    void AskGoogleData(const QModelIndex &node, const QString &isbn);
    // The book-data action and menu as the node's summary and cover say.
    void ShowGoogleState(const TMyRec &data);
    // The network lookups of book data, covers and CD titles give up at once
    // and take no more: the window is closing.
    void StopLookups();

private:
    void SetUpEnrichment();
    void GoogleDataArrived(const QPersistentModelIndex &node, quint64 entry, const TBookData &data);
    void CDTitlesArrived(const TCDDBConnect &lookup, int code, const QString &text);
    QString MainText(const QString &id) const { return m_hooks.MainText(id); }

    QWidget &m_parent;
    TActions m_actions;
    TResultPage &m_results;
    TRecordPage &m_record;
    TZ3950 &m_z3950;
    TWindowHooks m_window;
    THooks m_hooks;
    // Last, so that it stops before the rest goes.
    std::unique_ptr<TLatestRequestRunner> fCDLookups;
};
