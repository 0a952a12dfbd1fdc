// Search request files: what a search needs but its results (the query of
// the search and SRU pages, the ticked sites, the maximum, the sort window's
// order and filters), saved and loaded by the cataloguer, read at start and
// after every new search from the user's default request, and named on the
// command line. The file's text is search/SearchRequestFile.h's; here its
// values go to and come from the windows, in the order of the lines.

#include "dialogs/uFilter.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uSearchPage.h"
#include "platform/ConvertError.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "search/SearchRequestFile.h"
#include "search/uZ3950compo.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QScopeGuard>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// A criterion saved as it was shown ("Titre (4)"): the item of the same use
// attribute in the user's language is chosen, so that a request saved in one
// language shows in another; a text of no item ("1003:name", an attribute
// the list lacks) is shown as it was saved.
void ShowCriterion(QComboBox *criterion, const QString &saved)
{
    const qsizetype open = saved.lastIndexOf(u'(');
    if (open >= 0 && saved.endsWith(u')')) {
        const QString attribute = saved.mid(open);
        for (int i = 0; i < criterion->count(); ++i) {
            if (criterion->itemText(i).endsWith(attribute)) {
                criterion->setCurrentIndex(i);
                return;
            }
        }
    }
    criterion->setEditText(saved);
}

// A value on its line: a line break in it would move every value after it.
QString oneLine(const QString &value)
{
    QString text = value;
    text.replace(u"\r\n"_s, u" "_s);
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QString yesNo(bool value)
{
    return value ? u"-1"_s : u"0"_s;
}

// An option combo's choice by its text; a text of another language finds
// the item of the same value (its first word), which is what the query
// takes. Nothing is chosen when no item has it.
void chooseOption(QComboBox *combo, const QString &text)
{
    int index = combo->findText(text);
    if (index < 0 && !rtl::Trim(text).isEmpty()) {
        const QString value = rtl::Trim(text).section(u' ', 0, 0);
        for (int i = 0; i < combo->count() && index < 0; ++i)
            if (rtl::Trim(combo->itemText(i)).section(u' ', 0, 0) == value)
                index = i;
    }
    combo->setCurrentIndex(index);
}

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

void TfMain::SetUpRequestFiles()
{
    ODLG = new QFileDialog(this);
    ODLG->setObjectName(u"ODLG"_s);
    ODLG->setOption(QFileDialog::DontUseNativeDialog);
    connect(SearchPage, &TSearchPage::saveRequestRequested, this, &TfMain::BsaveRequestClick);
    connect(SearchPage, &TSearchPage::loadRequestRequested, this, &TfMain::BLoadRequestClick);
}

// ---------------------------------------------------------------------------
// Filling and writing

void TfMain::FormToRequest(TSearchRecord &Request)
{
    const Ui::TSearchPage &page = SearchPage->ui;
    Request.Format.clear();
    if (fFilter) {
        const TfFilter::Choices f = fFilter->CurrentChoices();
        Request.SortBy = quint8(f.SortIndex);
        Request.SortField = f.SortField;
        Request.SortSubfield = f.SortSubfield;
        Request.ConditionSubfield = f.ConditionSubfield;
        Request.ConditionValue = f.ConditionValue;
        Request.ConditionSubField2 = f.ConditionSubfield2;
        Request.ConditionValue2 = f.ConditionValue2;
        Request.CallNumberSort = f.CallNumberSort;
        Request.FilterField = f.FilterField;
        Request.FilterSubfield = f.FilterSubfield;
        Request.FilterWord = f.FilterWord;
        Request.aNot = f.Not;
        // One location a line in the memo, ";" between them in the file.
        QString locations = f.Locations;
        locations.replace(u"\r\n"_s, u";"_s);
        locations.replace(u'\r', u';');
        locations.replace(u'\n', u';');
        if (locations.endsWith(u';'))
            locations.chop(1);
        Request.FilterLocation = locations;
        fFilter->isFiltered = !f.FilterField.isEmpty();
        Request.isFiltered = fFilter->isFiltered;
    }
    Request.MaxRec = page.eMaxRec->text();
    Request.Z_Site = SearchPage->TickedSites().join(u';');
    Request.Z_Index1 = page.cCrit1->currentText();
    Request.Z_Index2 = page.cCrit2->currentText();
    Request.Z_Index3 = page.cCrit3->currentText();
    Request.Z_SearchString1 = page.eSearchString1->text();
    Request.Z_SearchString2 = page.eSearchString2->text();
    Request.Z_SearchString3 = page.eSearchString3->text();
    Request.Z_Operator = quint8(SearchPage->OperatorIndex(1));
    Request.Z_Operator2 = quint8(SearchPage->OperatorIndex(2));
    Request.Z_Relation = page.cbRelation->currentText();
    Request.Z_Position = page.cbPosition->currentText();
    Request.Z_Structure = page.cbStructure->currentText();
    Request.Z_Truncation = page.cbTruncation->currentText();
    Request.Z_Completness = page.cbCompletness->currentText();
    Request.Z_ApplyOptionsTo = SearchPage->ApplyOptionsTo();
    Request.S_Site = page.CSRUSites->currentText();
    Request.S_Index1 = page.cSRUIndex1->currentText();
    Request.S_Index2 = page.cSRUIndex2->currentText();
    Request.S_Index3 = page.cSRUIndex3->currentText();
    Request.S_SearchString1 = page.eSRUSearchString1->text();
    Request.S_SearchString2 = page.eSRUSearchString2->text();
    Request.S_SearchString3 = page.eSRUSearchString3->text();
    Request.S_Operator = quint8(SearchPage->SRUOperatorIndex(1));
    Request.S_Operator2 = quint8(SearchPage->SRUOperatorIndex(2));
    Request.S_URL = page.eSRUUrl->text();
    Request.S_FullFormat = page.cFullFormat->isChecked();
}

void TfMain::WriteRequestFile(const TSearchRecord &Request, const QString &FileName)
{
    const TSearchRecord &r = Request;
    const bool z3950 = !r.Z_SearchString1.isEmpty() || !r.Z_SearchString2.isEmpty() ||
                       !r.Z_SearchString3.isEmpty();
    const QStringList lines{z3950 ? u"Z39.50"_s : u"SRU"_s,
                            QString::number(r.SortBy),
                            oneLine(r.SortField),
                            oneLine(r.SortSubfield),
                            oneLine(r.ConditionSubfield),
                            oneLine(r.ConditionValue),
                            yesNo(r.CallNumberSort),
                            oneLine(r.FilterField),
                            oneLine(r.FilterSubfield),
                            oneLine(r.FilterWord),
                            yesNo(r.aNot),
                            oneLine(r.FilterLocation),
                            yesNo(r.isFiltered),
                            oneLine(r.MaxRec),
                            oneLine(r.Z_Site),
                            oneLine(r.Z_Index1),
                            oneLine(r.Z_Index2),
                            oneLine(r.Z_Index3),
                            oneLine(r.Z_SearchString1),
                            oneLine(r.Z_SearchString2),
                            oneLine(r.Z_SearchString3),
                            QString::number(r.Z_Operator),
                            QString::number(r.Z_Operator2),
                            oneLine(r.Z_Relation),
                            oneLine(r.Z_Position),
                            oneLine(r.Z_Structure),
                            oneLine(r.Z_Truncation),
                            oneLine(r.Z_Completness),
                            QString::number(r.Z_ApplyOptionsTo),
                            oneLine(r.S_Site),
                            oneLine(r.S_Index1),
                            oneLine(r.S_Index2),
                            oneLine(r.S_Index3),
                            oneLine(r.S_SearchString1),
                            oneLine(r.S_SearchString2),
                            oneLine(r.S_SearchString3),
                            QString::number(r.S_Operator),
                            QString::number(r.S_Operator2),
                            oneLine(r.S_URL),
                            yesNo(r.S_FullFormat),
                            oneLine(r.ConditionSubField2),
                            oneLine(r.ConditionValue2)};
    Q_ASSERT(lines.size() == requestfile::LineCount);
    const QByteArray bytes = requestfile::Encode(lines, FileName);

    // Written beside and renamed over the old file: a failed write leaves it.
    plainfile::SaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(u"Cannot create file \"%1\". %2"_s.arg(FileName, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(u"Cannot write file \"%1\". %2"_s.arg(FileName, file.errorString()));
}

// ---------------------------------------------------------------------------
// Reading

void TfMain::ReadRequestFile(const QString &FileName)
{
    // Read and checked whole before any window changes.
    const QStringList lines = requestfile::Read(FileName);
    const auto line = [&lines](int n) { return lines.at(n - 1); };

    Ui::TSearchPage &page = SearchPage->ui;
    QListWidget *siteList = page.lbSiteMain;
    for (int i = 0; i < siteList->count(); ++i)
        siteList->item(i)->setCheckState(Qt::Unchecked);

    // Line 1, the kind of query, says nothing the other lines do not.
    if (fFilter) {
        // A value that is no number or yes/no stops the reading: what came
        // before it is shown.
        TfFilter::Choices f = fFilter->CurrentChoices();
        const auto show = qScopeGuard([&] { fFilter->SetChoices(f); });
        f.SortIndex = rtl::StrToInt(line(2));
        f.SortField = line(3);
        f.SortSubfield = line(4);
        f.ConditionSubfield = line(5);
        f.ConditionValue = line(6);
        f.CallNumberSort = rtl::StrToBool(line(7));
        f.FilterField = line(8);
        f.FilterSubfield = line(9);
        f.FilterWord = line(10);
        f.Not = rtl::StrToBool(line(11));
        f.Locations = QString(line(12)).replace(u';', u'\n');
        fFilter->isFiltered = !line(13).isEmpty() && rtl::StrToBool(line(13));
    }
    // The maximum is a number box: a text that is no number leaves it.
    int maximum = 0;
    if (rtl::TryStrToInt(line(14), maximum)) {
        page.eMaxRec->setValue(maximum);
        page.eSRUMaxRec->setValue(page.eMaxRec->value());
    }
    // One pass over the names and one over the sites, however many each.
    QSet<QString> named;
    for (const QString &name : line(15).split(u';')) {
        const QString site = rtl::Trim(name);
        if (!site.isEmpty())
            named.insert(site);
    }
    for (int i = 0; i < siteList->count() && !named.isEmpty(); ++i) {
        QListWidgetItem *item = siteList->item(i);
        if (named.contains(rtl::Trim(TextAfterTag(TSearchPage::SiteItemText(item)))))
            item->setCheckState(Qt::Checked);
    }
    for (int n = 1; n <= 3; ++n)
        ShowCriterion(SearchPage->Criterion(n), line(15 + n));
    for (int n = 1; n <= 3; ++n)
        SearchPage->SearchEdit(n)->setText(line(18 + n));
    if (!line(22).isEmpty())
        SearchPage->SetOperatorIndex(1, rtl::StrToInt(line(22)));
    if (!line(23).isEmpty())
        SearchPage->SetOperatorIndex(2, rtl::StrToInt(line(23)));
    const std::array<QComboBox *, 5> options = SearchPage->OptionCombos();
    for (size_t k = 0; k < options.size(); ++k)
        chooseOption(options[k], line(24 + int(k)));
    if (!line(29).isEmpty())
        SearchPage->SetApplyOptionsTo(rtl::StrToInt(line(29)));
    page.CSRUSites->setCurrentIndex(page.CSRUSites->findText(line(30)));
    for (int n = 1; n <= 3; ++n)
        SearchPage->SRUIndex(n)->setEditText(line(30 + n));
    for (int n = 1; n <= 3; ++n)
        SearchPage->SRUSearchEdit(n)->setText(line(33 + n));
    SearchPage->SetSRUOperatorIndex(1, line(37).isEmpty() ? 0 : rtl::StrToInt(line(37)));
    SearchPage->SetSRUOperatorIndex(2, line(38).isEmpty() ? 0 : rtl::StrToInt(line(38)));
    page.eSRUUrl->setText(line(39));
    page.cFullFormat->setChecked(!line(40).isEmpty() && rtl::StrToBool(line(40)));
    if (fFilter)
        fFilter->SetSecondCondition(line(41), line(42));
    SearchPage->EnableSaveRequest();
}

bool TfMain::LoadRequestFile(const QString &FileName)
{
    try {
        ReadRequestFile(FileName);
    } catch (const EMessageError &e) {
        ShowMessage(u"Export error : "_s + e.message());
        return false;
    }
    return true;
}

bool TfMain::ReadDefaultSearchFile()
{
    const QString name = Z3950->DefaultSearchFile;
    if (name.isEmpty() || !QFileInfo(name).isFile())
        return false;
    ReadRequestFile(name);
    return true;
}

// ---------------------------------------------------------------------------
// The buttons

void TfMain::BsaveRequestClick()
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

void TfMain::BLoadRequestClick()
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
        if (fFilter)
            fFilter->ManageFilter();
    }
    // The component takes the sort window's order and filters, also when
    // nothing was loaded.
    ApplyFilter(*Z3950);
}
