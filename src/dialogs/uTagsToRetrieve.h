#pragma once

// The list of source tags of the headings window, one a line.

#include <QDialog>

#include "gui/TestAccess.h"
#include "ui_uTagsToRetrieve.h"

class TfTagsToRetrieve : public QDialog
{
    Q_OBJECT

public:
    explicit TfTagsToRetrieve(QWidget *parent = nullptr);

    // The tags, one a line.
    QStringList Tags() const;
    void SetTags(const QStringList &tags);

private:
    friend struct TestAccess;
    Ui::TfTagsToRetrieve ui;
};
