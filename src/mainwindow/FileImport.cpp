// Importing record files through the import dialog: the "Importer..."
// command, the clipboard's text imported as XML, the command line's file,
// the import's hand-over, and the removal of duplicate entries.

#include "mainwindow/FileImport.h"

#include "dialogs/uImportDlg.h"
#include "mainwindow/RecordDisplay.h"
#include "mainwindow/ResultTree.h"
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

TFileImport::TFileImport(QWidget &window, QAction &import, QAction &paste, TRecordPage &record,
                         TResultPage &results, TZ3950 &z3950, TZ3950Thrd &runner,
                         TWindowHooks hooks, THooks fileImport)
    : m_parent(window)
    , m_import(import)
    , m_paste(paste)
    , m_record(record)
    , m_results(results)
    , m_z3950(z3950)
    , m_runner(runner)
    , m_window(std::move(hooks))
    , m_hooks(std::move(fileImport))
{
    SetUpImport();
}

void TFileImport::SetUpImport()
{
    connect(&m_import, &QAction::triggered, this, &TFileImport::aImportExecute);
    connect(&m_paste, &QAction::triggered, this, &TFileImport::PasteFromClipboard);
}

void TFileImport::aImportExecute()
{
    m_hooks.KeepSortOrder();
    TfImportDLG &dialog = *m_hooks.ImportDialog();
    dialog.exec();
    // Closed while a file was still being indexed: the rest follows the
    // import's end.
    dialog.AfterImport([this] {
        m_z3950.OnDisplayRecord = nullptr;
        if (m_runner.RecordList.IsEmpty() && m_z3950.RecordList.IsEmpty())
            return;
        m_window.ShowPage(&m_results);
        m_z3950.ActiveRecord = 1;
        m_z3950.LoadFromProfile(m_record.Site());
        for (const QString &name : kImportActions)
            if (auto *action = m_parent.findChild<QAction *>(name, Qt::FindDirectChildrenOnly))
                action->setEnabled(true);
    });
}

void TFileImport::ImportCommandLineFile(const QString &fileName)
{
    TfImportDLG &dialog = *m_hooks.ImportDialog();
    dialog.SetFileName(fileName);
    // Showing the dialog chooses XML; the file's name says its format, and
    // ISO 2709 files are read as UTF-8.
    dialog.show();
    const QString lower = fileName.toLower();
    dialog.SetFormat(lower.endsWith(u".xml"_s)    ? TfImportDLG::XmlUtf8
                     : lower.endsWith(u".json"_s) ? TfImportDLG::Json
                                                  : TfImportDLG::IsoUtf8);
    dialog.bImportClick(&m_parent);
    dialog.AfterImport([this] { m_z3950.OnDisplayRecord = nullptr; });
}

void TFileImport::PasteFromClipboard()
{
    if (!m_hooks.PasteSiteChosen())
        return;
    TfImportDLG &dialog = *m_hooks.ImportDialog();
    if (!m_z3950.RecordList.IsEmpty()) {
        const bool merge =
            QMessageBox::question(&m_parent, m_parent.windowTitle(), u"Fusion?"_s,
                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        dialog.SetMerge(merge);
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
    dialog.SetFileName(path);
    dialog.SetFormat(TfImportDLG::XmlUtf8);
    // The records are the site's of the record page's box, which the paste
    // asked for.
    dialog.ChooseSite(m_record.Site());
    dialog.bImportClick(&m_parent);
    dialog.AfterImport([this] { m_z3950.OnDisplayRecord = nullptr; });
}

void TFileImport::HandOverImport()
{
    if (!m_hooks.FromOAI())
        m_runner.RecordList.Clear();
    m_runner.RecordList.AddAll(std::move(m_z3950.RecordList));
    m_hooks.HandOverResults();
}

QString TFileImport::ConvertHarvested(const TRecord &entry)
{
    // The entry read once: the memo shows its lines and the conversion reads
    // them.
    const QStringList lines = entry.Lines();
    m_record.SetMarcText(lines.join(u'\n'));
    TVikNotice &notice = *m_z3950.Notice;
    notice.SetLeader(entry.Leader());
    const QStringList shown = recorddisplay::LinesAsShown(lines);
    const std::optional<QStringList> converted = m_hooks.TransformLines(shown);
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

void TFileImport::deletedoubles()
{
    TRecordList &list = m_z3950.RecordList;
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
        m_z3950.DelRecord(*it);
    m_z3950.Notice->Clear();
    m_window.ShowGrid();
}
