#include "mainwindow/uSearchPage.h"

TSearchPage::TSearchPage(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
}
