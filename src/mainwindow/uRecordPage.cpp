#include "mainwindow/uRecordPage.h"

TRecordPage::TRecordPage(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
}
