#pragma once

// Search request files: what a search needs but its results, saved and
// loaded with the search page's buttons, read from the user's default
// request and named on the command line.

#include <QObject>

#include <functional>

class QFileDialog;
class QString;
class QWidget;
class TfFilter;
class TSearchPage;
class TSearchRecord;
class TZ3950;

class TRequestFiles : public QObject
{
public:
    // What the request files ask of the window beyond the search page.
    struct THooks
    {
        // The sort window, whose order and filters a request holds (made
        // with the window's dialogs, after the request files); null before.
        std::function<TfFilter *()> Filter;
        // The main search takes the sort window's order and filters.
        std::function<void()> ApplyFilter;
    };

    // search holds the query, the sites and the maximum, and its buttons
    // save and load; z3950 names the default request. window parents the
    // shared file dialog.
    TRequestFiles(QWidget &window, TSearchPage &search, const TZ3950 &z3950, THooks hooks);

    // A request file holds what a search needs but its results: 42 lines of
    // text, CR LF, in Windows-1252 (UTF-8 with a byte order mark when a value
    // needs it), read and written in one order.

    // The request filled from the windows.
    void FormToRequest(TSearchRecord &Request);
    // Writes the file (created or replaced whole); EInOutError when it cannot.
    void WriteRequestFile(const TSearchRecord &Request, const QString &FileName);
    // Reads a file straight into the windows, every site unticked first.
    // EInOutError when the file cannot be read; EConvertError at a number or
    // a yes/no that is neither, after which the controls set before keep
    // their new values.
    void ReadRequestFile(const QString &FileName);
    // ReadRequestFile, its error shown as "Export error : " and the message
    // (the command line's "-src").
    bool LoadRequestFile(const QString &FileName);
    // The default request of Z3950, when it names an existing file, read
    // into the windows; false when there is none. Errors go to the caller.
    bool ReadDefaultSearchFile();
    // "Sauver la recherche" and "Charger une recherche".
    void BsaveRequestClick();
    void BLoadRequestClick();
    // The window's shared file dialog.
    QFileDialog *ODLG = nullptr;

private:
    TSearchPage &m_search;
    const TZ3950 &m_z3950;
    THooks m_hooks;
};
