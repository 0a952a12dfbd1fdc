/*
 * Shows a list of sites for the cataloguer to pick from, where a double-click accepts the window.
 * RulesOf works on a copy of a profile table: it finds the row whose HOSTNAME matches the site
 * without regard to case, then returns each copied column's text in CopiedColumns order. It
 * returns nothing when the site is empty, the table is closed or no row matches.
 */
#include "dialogs/uCopyProfile.h"

#include "gui/LanguageDispatcher.h"
#include "platform/ClientDataSet.h"

using namespace Qt::StringLiterals;

namespace {

const QString kCopyWindow = u"TfCopyProfile"_s;
const QString kHostName = u"HOSTNAME"_s;

} // namespace

const QStringList TfCopyProfile::CopiedColumns = {u"LabelsToChange"_s,  u"FieldsToAdd"_s,
                                                  u"FieldsToReplace"_s, u"FieldsToIgnore"_s,
                                                  u"WordsToChange"_s,   u"SubFieldCodeToDelete"_s};

TfCopyProfile::TfCopyProfile(const QStringList &sites, QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, kCopyWindow);
    ui.LBSites->addItems(sites);
    connect(ui.LBSites, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

QString TfCopyProfile::SelectedSite() const
{
    const QListWidgetItem *item = ui.LBSites->currentItem();
    // A current item that is not selected counts as no choice.
    return item && item->isSelected() ? item->text() : QString();
}

std::optional<QList<std::pair<QString, QString>>>
TfCopyProfile::RulesOf(const TClientDataSet &table, const QString &site)
{
    TClientDataSet rows = table; // a copy: the caller's cursor stays
    if (site.isEmpty() || !rows.Active() ||
        !rows.Locate(kHostName, QVariant(site), TClientDataSet::loCaseInsensitive))
        return std::nullopt;
    QList<std::pair<QString, QString>> rules;
    for (const QString &column : CopiedColumns)
        rules.append({column, rows.FieldByName(column).AsString()});
    return rules;
}
