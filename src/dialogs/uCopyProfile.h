#pragma once

// The profile copy window of the configuration window: the cataloguer picks
// a site whose rule columns are copied into the profile being edited.

#include <QDialog>

#include <optional>
#include <utility>

#include "gui/TestAccess.h"
#include "ui_uCopyProfile.h"

class TClientDataSet;

class TfCopyProfile : public QDialog
{
    Q_OBJECT

public:
    explicit TfCopyProfile(const QStringList &sites, QWidget *parent = nullptr);

    // The site picked, empty when none.
    QString SelectedSite() const;

    // The rule columns a copy takes; the words to ignore ("FieldsToDelete")
    // stay the site's own.
    static const QStringList CopiedColumns;

    // The rule columns of a site's row of a profile table, by column; nothing
    // when the site is not there.
    static std::optional<QList<std::pair<QString, QString>>> RulesOf(const TClientDataSet &table,
                                                                     const QString &site);

private:
    friend struct TestAccess;
    Ui::TfCopyProfile ui;
};
