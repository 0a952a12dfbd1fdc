// The delivery to the cataloguing system, made with what it asks of the
// window.

#include "mainwindow/uMain.h"

#include "mainwindow/Delivery.h"
#include "mainwindow/FileImport.h"
#include "mainwindow/Validation.h"

// Gives the delivery its access to the window through callbacks, each calling back into the window
// when the delivery uses it. Validate passes the delivery's continuation on to aValidateExecute,
// which calls it once the validator ends. Assigning Delivery destroys any earlier delivery.
void TfMain::MakeDelivery()
{
    TDelivery::THooks hooks;
    hooks.MainText = [this](const QString &id) { return MainText(id); };
    hooks.Config = [this] { return fConfig.get(); };
    hooks.Validator = [this] { return FVericat.get(); };
    hooks.ImportDialog = [this] { return fImportDLG.get(); };
    hooks.Validate = [this](const std::function<void()> &then) {
        Validation->aValidateExecute(this, then);
    };
    // Returns a reference, so the delivery can both read and set the stop flag that Validation
    // holds.
    hooks.StopCopyToVirtua = [this]() -> bool & { return Validation->StopCopyToVirtua; };
    hooks.ImportFile = [this](const QString &fileName) {
        FileImport->ImportCommandLineFile(fileName);
    };
    hooks.ClientPresent = [this] { IsVirtuaPresent = true; };
    Delivery = std::make_unique<TDelivery>(
        *this, ForDialogs(), *ui.aVirtua, *ui.Importerunenoticevirtua1, *ui.aFusion, *ui.ToolBar1,
        *RecordPage, *Z3950, *SRU, *XmlPanels, *JsonPanel, PageHooks(), std::move(hooks));
}
