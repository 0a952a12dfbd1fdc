// Importing record files through the import dialog: the "Importer..."
// command, the clipboard's text imported as XML, the command line's file,
// the import's hand-over, and the removal of duplicate entries.

#include "dialogs/uImportDlg.h"
#include "mainwindow/RecordDisplay.h"
#include "mainwindow/ResultTree.h"
#include "mainwindow/uMain.h"
#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "mainwindow/uSearchPage.h"
#include "platform/MessageSink.h"
#include "platform/PlainFile.h"
#include "platform/RtlText.h"
#include "record/uVikNotice.h"
#include "search/uZ3950compo.h"
#include "search/uZ3950compo_thrd.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMessageBox>
#include <QSet>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// The actions that need results, on once an import gave some.
const QStringList kImportActions{u"aSelectNotice"_s, u"aGetHeadings"_s, u"aGoTo"_s, u"a001"_s};

} // namespace

void TfMain::SetUpImport()
{
    connect(ui.aImport, &QAction::triggered, this, &TfMain::aImportExecute);
    connect(ui.bPaste, &QAction::triggered, this, &TfMain::PasteFromClipboard);
}

void TfMain::aImportExecute()
{
    SaveSortResult = Z3950->SortResult;
    fImportDLG->exec();
    // Closed while a file was still being indexed: the rest follows the
    // import's end.
    fImportDLG->AfterImport([this] {
        Z3950->OnDisplayRecord = nullptr;
        if (Z3950Thrd->RecordList.IsEmpty() && Z3950->RecordList.IsEmpty())
            return;
        ui.PControl->setCurrentWidget(ResultPage);
        Z3950->ActiveRecord = 1;
        Z3950->LoadFromProfile(RecordPage->Site());
        for (const QString &name : kImportActions)
            if (auto *action = findChild<QAction *>(name, Qt::FindDirectChildrenOnly))
                action->setEnabled(true);
    });
}

void TfMain::ImportCommandLineFile(const QString &fileName)
{
    fImportDLG->SetFileName(fileName);
    // Showing the dialog chooses XML; the file's name says its format, and
    // ISO 2709 files are read as UTF-8.
    fImportDLG->show();
    const QString lower = fileName.toLower();
    fImportDLG->SetFormat(lower.endsWith(u".xml"_s)    ? TfImportDLG::XmlUtf8
                          : lower.endsWith(u".json"_s) ? TfImportDLG::Json
                                                       : TfImportDLG::IsoUtf8);
    fImportDLG->bImportClick(this);
    fImportDLG->AfterImport([this] { Z3950->OnDisplayRecord = nullptr; });
}

void TfMain::PasteFromClipboard()
{
    if (!PasteSiteChosen())
        return;
    if (!Z3950->RecordList.IsEmpty()) {
        const bool merge =
            QMessageBox::question(this, windowTitle(), u"Fusion?"_s,
                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        fImportDLG->SetMerge(merge);
    }
    QString text = rtl::Trim(QApplication::clipboard()->text());
    if (text.isEmpty()) {
        ShowMessage(u"Le presse-papiers ne contient pas de données textuelles."_s);
        return;
    }
    text.replace(u"- <"_s, u"<"_s);
    text.remove(u"<<"_s);
    text.remove(u">>"_s);
    // The text goes through a file of its own, as any imported XML file.
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(u"tmp.xml"_s);
    plainfile::SaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        ShowMessage(u"%1: %2"_s.arg(path, file.errorString()));
        return;
    }
    fImportDLG->SetFileName(path);
    fImportDLG->SetFormat(TfImportDLG::XmlUtf8);
    // The records are the site's of the record page's box, which the paste
    // asked for.
    fImportDLG->ChooseSite(RecordPage->Site());
    fImportDLG->bImportClick(this);
    fImportDLG->AfterImport([this] { Z3950->OnDisplayRecord = nullptr; });
}

void TfMain::HandOverImport()
{
    if (!FromOAI)
        Z3950Thrd->RecordList.Clear();
    Z3950Thrd->RecordList.AddAll(std::move(Z3950->RecordList));
    HandOverResults(false);
}

QString TfMain::ConvertHarvested(const TRecord &entry)
{
    // The entry read once: the memo shows its lines and the conversion reads
    // them.
    const QStringList lines = entry.Lines();
    RecordPage->SetMarcText(lines.join(u'\n'));
    TVikNotice &notice = *Z3950->Notice;
    notice.SetLeader(entry.Leader());
    const QStringList shown = recorddisplay::LinesAsShown(lines);
    const std::optional<QStringList> converted = TransformLines(shown, this);
    if (!converted) {
        // Not converted: the record as received, when it holds more than
        // its leader.
        const bool leaderOnly =
            lines.isEmpty() || (lines.size() == 1 && lines.first().startsWith(u"LDR"_s));
        return leaderOnly ? QString() : shown.join(u"\r\n"_s);
    }
    if (notice.TextMARC().isEmpty())
        return {};
    return converted->join(u"\r\n"_s);
}

void TfMain::deletedoubles()
{
    TRecordList &list = Z3950->RecordList;
    if (list.IsEmpty())
        return;
    QSet<QString> seen;
    QList<int> doubles;
    for (int i = 0; i < list.Count(); ++i) {
        const TRecord *entry = list.Objects(i);
        const QString bibId = entry->BibID();
        if (bibId.isEmpty())
            continue;
        // The same 001 from two sites names two records.
        const QString key = entry->HostName() + u'\x1F' + bibId;
        if (seen.contains(key))
            doubles.append(i);
        else
            seen.insert(key);
    }
    for (auto it = doubles.crbegin(); it != doubles.crend(); ++it)
        Z3950->DelRecord(*it);
    Z3950->Notice->Clear();
    ShowGrid();
}
