// Search request files: what a search needs but its results (the query of
// the search and SRU pages, the ticked sites, the maximum, the sort window's
// order and filters), saved and loaded by the cataloguer, read at start and
// after every new search from the user's default request, and named on the
// command line. The file's text is search/SearchRequestFile.h's, the request
// search/SearchRequest.h's TSearchRecord, which the sort window and the
// search page fill and show.

#include "mainwindow/RequestFiles.h"

#include "dialogs/uFilter.h"
#include "mainwindow/uSearchPage.h"
#include "platform/MessageSink.h"
#include "search/SearchRequestFile.h"
#include "search/uZ3950compo.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

const QStringList kFilter{u"File SRC (*.src *.SRC)"_s, u"All files (*)"_s};

// The dialog, run; true when a file was chosen. The list of its file-name
// completion would stay on the screen after it when the name was typed and
// Enter pressed: it goes with the dialog.
bool chooseRequestFile(QFileDialog &dialog)
{
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    for (const QCompleter *completion : dialog.findChildren<QCompleter *>())
        if (QAbstractItemView *list = completion->popup())
            list->hide();
    return chosen;
}

} // namespace

// ---------------------------------------------------------------------------
// Set-up

TRequestFiles::TRequestFiles(QWidget &window, TSearchPage &search, const TZ3950 &z3950,
                             THooks hooks)
    : m_search(search)
    , m_z3950(z3950)
    , m_hooks(std::move(hooks))
{
    ODLG = new QFileDialog(&window);
    ODLG->setObjectName(u"ODLG"_s);
    ODLG->setOption(QFileDialog::DontUseNativeDialog);
    connect(&m_search, &TSearchPage::saveRequestRequested, this, &TRequestFiles::BsaveRequestClick);
    connect(&m_search, &TSearchPage::loadRequestRequested, this, &TRequestFiles::BLoadRequestClick);
}

// ---------------------------------------------------------------------------
// Filling, writing and reading

void TRequestFiles::FormToRequest(TSearchRecord &Request)
{
    Request.Format.clear();
    if (TfFilter *filter = m_hooks.Filter())
        filter->FillRequest(Request);
    m_search.FillRequest(Request);
}

void TRequestFiles::WriteRequestFile(const TSearchRecord &Request, const QString &FileName)
{
    requestfile::Write(Request, FileName);
}

void TRequestFiles::ReadRequestFile(const QString &FileName)
{
    // Read and checked whole before any window changes; a value that is no
    // number or yes/no stops the showing at its line, as it stopped the
    // reading.
    const TRequestReading reading = requestfile::Load(FileName);
    TfFilter *filter = m_hooks.Filter();
    m_search.BUncheckAllClick();
    if (filter)
        filter->ShowRequest(reading);
    m_search.ShowRequest(reading);
    if (filter)
        filter->ShowSecondCondition(reading.Request);
    m_search.EnableSaveRequest();
}

bool TRequestFiles::LoadRequestFile(const QString &FileName)
{
    try {
        ReadRequestFile(FileName);
    } catch (const EMessageError &e) {
        ShowMessage(u"Export error : "_s + e.message());
        return false;
    }
    return true;
}

bool TRequestFiles::ReadDefaultSearchFile()
{
    const QString name = m_z3950.DefaultSearchFile;
    if (name.isEmpty() || !QFileInfo(name).isFile())
        return false;
    ReadRequestFile(name);
    return true;
}

// ---------------------------------------------------------------------------
// The buttons

void TRequestFiles::BsaveRequestClick()
{
    ODLG->setNameFilters(kFilter);
    ODLG->setAcceptMode(QFileDialog::AcceptSave);
    ODLG->setFileMode(QFileDialog::AnyFile);
    if (!chooseRequestFile(*ODLG))
        return;
    TSearchRecord request;
    request.Clear();
    FormToRequest(request);
    try {
        WriteRequestFile(request, ODLG->selectedFiles().first());
    } catch (const EInOutError &e) {
        ShowMessage(e.message());
    }
}

void TRequestFiles::BLoadRequestClick()
{
    ODLG->setNameFilters(kFilter);
    ODLG->setAcceptMode(QFileDialog::AcceptOpen);
    ODLG->setFileMode(QFileDialog::ExistingFile);
    if (chooseRequestFile(*ODLG)) {
        try {
            ReadRequestFile(ODLG->selectedFiles().first());
        } catch (const EMessageError &e) {
            ShowMessage(e.message());
            return;
        }
        if (TfFilter *filter = m_hooks.Filter())
            filter->ManageFilter();
    }
    // The component takes the sort window's order and filters, also when
    // nothing was loaded.
    m_hooks.ApplyFilter();
}
