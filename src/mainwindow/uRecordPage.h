#pragma once

// The page "Notice - HTML" of the main window: the current record converted to the
// local format, as HTML, MARC text, JSON and MARCXML, with its site, language and
// country boxes and the authority panel.
// The main window reaches the controls through ui.

#include <QWidget>

#include "ui_uRecordPage.h"

class TRecordPage : public QWidget
{
    Q_OBJECT

public:
    explicit TRecordPage(QWidget *parent = nullptr);

    Ui::TRecordPage ui;

    // --- what the SRU and OAI pages and the JSON and XML panels ask of the page ---
    // The site box: its text set, focus given, and whether its text is one
    // of its sites (as written).
    void SetSite(const QString &site) { ui.cSite->setCurrentText(site); }
    void FocusSite() { ui.cSite->setFocus(); }
    bool SiteListed() const { return ui.cSite->findText(ui.cSite->currentText()) >= 0; }
    // The authority panel shown or put away.
    void ShowAuthorities(bool on) { ui.AdvTP->setVisible(on); }
    // The XML pane (MXML), and its text.
    QPlainTextEdit &XmlPane() const { return *ui.MXML; }
    QString XmlText() const { return ui.MXML->toPlainText(); }
    void SetXmlText(const QString &text) { ui.MXML->setPlainText(text); }
    // The JSON pane (MemoJSON).
    QPlainTextEdit &JsonPane() const { return *ui.MemoJSON; }
};
