// The page "Liste": its widgets and the signals the window follows. (The
// result tree's rebuild and commands are in ResultTreePanel.cpp.)

#include "mainwindow/uResultPage.h"

#include "gui/EventAction.h"
#include "gui/FlowLayout.h"

TResultPage::TResultPage(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    // The row of buttons wraps rather than widens the window past the screen.
    TFlowLayout::Replace(ui.PResultTop);
    ui.PResultTop = nullptr;

    connect(ui.BNavPrior, &QToolButton::clicked, this, [this] { Q_EMIT navigateRequested(false); });
    connect(ui.BNavNext, &QToolButton::clicked, this, [this] { Q_EMIT navigateRequested(true); });
    connect(ui.BDeploy, &QPushButton::clicked, this, &TResultPage::deployRequested);
    connect(ui.BShowFacets, &QPushButton::clicked, this, &TResultPage::facetsRequested);
    connect(ui.cFilterResult, &QCheckBox::toggled, this, &TResultPage::facetsToggled);
    connect(ui.BWord, &QToolButton::clicked, this, &TResultPage::wordRequested);
    connect(ui.BDouble, &QPushButton::clicked, this, &TResultPage::doublesRequested);
    connect(ui.MResultRec, &QPlainTextEdit::textChanged, this, &TResultPage::receivedTextChanged);
    connect(ui.cGoogleCheck, &QCheckBox::clicked, this, &TResultPage::googleCheckClicked);
    new TEventAction(
        ui.IMG, QEvent::MouseButtonDblClick, [this] { Q_EMIT coverDoubleClicked(); },
        TEventAction::Then::Consume);
}
