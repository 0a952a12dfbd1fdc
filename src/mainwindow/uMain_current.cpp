// The moves from entry to entry of the result list, made with what they ask
// of the window.

#include "mainwindow/uMain.h"

#include "mainwindow/CurrentRecord.h"

void TfMain::MakeCurrentRecord()
{
    TCurrentRecord::THooks hooks;
    hooks.MainText = [this](const QString &id) { return MainText(id); };
    const TCurrentRecord::TActions actions{
        .aPrev = ui.aPrev, .aNext = ui.aNext, .aGoTo = ui.aGoTo, .aSaveRecord = ui.aSaveRecord};
    CurrentRecord = std::make_unique<TCurrentRecord>(*RecordPage, *ResultPage, *SearchPage, *Z3950,
                                                     *ResultTree, *this, *ui.PControl, actions,
                                                     PageHooks(), std::move(hooks));
}
