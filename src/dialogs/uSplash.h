#pragma once

// The splash window: shown without modality while the program starts, each
// start-up step written into its info label; freed when start-up is over.
// It is an ordinary window, not one kept above the others, so that a window
// the start opens meanwhile (the first-use window, a message) comes above it.

#include <QWidget>

#include "gui/TestAccess.h"
#include "ui_uSplash.h"

class TfSplash : public QWidget
{
    Q_OBJECT

public:
    // Sizes the window to its picture and centres it on the screen.
    explicit TfSplash(QWidget *parent = nullptr);

    // The texts the splash shows, in the active language.
    enum Step {
        GettingInfos = 1,
        CheckConfigFiles,
        CreatingRegistryKeys,
        GetLanguage,
        ConfigOk,
        InitializingRegistry,
        Motto
    };
    static QString StepText(Step step);
    // The program's version under the picture.
    void SetVersion(const QString &version);

    // Writes a step into BInfo and paints it at once: start-up runs without
    // returning to the event loop.
    void SetInfo(const QString &text);

Q_SIGNALS:
    void infoShown(const QString &text);

private:
    friend struct TestAccess;
    Ui::TfSplash ui;
};
