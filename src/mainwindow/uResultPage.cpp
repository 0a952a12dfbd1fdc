#include "mainwindow/uResultPage.h"

TResultPage::TResultPage(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
}
