/*
 * Runs the web authority check dialog: the main window fills the grid through AddRecordRow and
 * AddCandidateRow, and the dialog turns double-clicks and buttons into calls back through OnChange
 * and OnSearch. A candidate's link cell keeps its record line index under Qt::UserRole and a
 * written mark under Qt::UserRole + 1, which stops a second write. A double-click on an identifier
 * builds its page address, keeps it for the Surf button and opens it; done forgets it. Captions,
 * title and site button follow the language dispatcher's changes.
 */
#include "mainwindow/uCheckAuthorities.h"

#include "gui/LanguageDispatcher.h"
#include "gui/ShellOpen.h"
#include "platform/RtlText.h"
#include "record/nubUtils.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QColor kSkyBlue(0xA6, 0xCA, 0xF0);

QString otherSite(const QString &site)
{
    // The button offers the site not shown: "IDREF", after FoldAccents, gives "GND", and any other
    // site gives "IDREF".
    return FoldAccents(site) == u"IDREF"_s ? u"GND"_s : u"IDREF"_s;
}

} // namespace

TFCheckAuthorities::TFCheckAuthorities(QWidget *parent)
    : QDialog(parent)
{
    ui.setupUi(this);
    TLanguageDispatcher::Instance().Register(this, u"TFCheckAuthorities"_s);
    connect(ui.Grid, &QTableWidget::cellDoubleClicked, this, &TFCheckAuthorities::GridDblClickCell);
    connect(ui.BSearchAuthority, &QPushButton::clicked, this,
            &TFCheckAuthorities::BSearchAuthorityClick);
    // Clicking the filter box reruns the search in the site shown; without OnSearch nothing
    // happens.
    connect(ui.cbFilter, &QCheckBox::clicked, this, [this] {
        if (OnSearch)
            OnSearch(Site);
    });
    connect(ui.BQuit, &QPushButton::clicked, this, &QDialog::close);
    connect(ui.BSurf, &QPushButton::clicked, this, &TFCheckAuthorities::BSurfClick);
    connect(&TLanguageDispatcher::Instance(), &TLanguageDispatcher::languageChanged, this, [this] {
        ShowColumnCaptions();
        // The title and site button are redone only once a site has been shown.
        if (!Site.isEmpty())
            ShowSite(Site);
    });
    ClearGrid();
}

void TFCheckAuthorities::ShowColumnCaptions()
{
    ui.Grid->setHorizontalHeaderLabels(
        {text(u"IDS_NAME"_s), text(u"IDS_ID"_s), QString(), text(u"IDS_CLICK"_s)});
}

QString TFCheckAuthorities::text(const QString &id) const
{
    return TLanguageDispatcher::Instance().Text(u"TFCheckAuthorities"_s, id);
}

void TFCheckAuthorities::ClearGrid()
{
    QTableWidget *grid = ui.Grid;
    // clear drops the captions with the items, so they are set again after the column count; the
    // heading column stretches while the others fit their contents.
    grid->clear();
    grid->setRowCount(0);
    grid->setColumnCount(4);
    ShowColumnCaptions();
    QHeaderView *header = grid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(Heading, QHeaderView::Stretch);
}

void TFCheckAuthorities::AddRecordRow(const QString &line)
{
    QTableWidget *grid = ui.Grid;
    const int row = grid->rowCount();
    grid->insertRow(row);
    // A record row fills all four cells in sky blue but only the heading has text; its link cell
    // has no UserRole data, so a double-click on it writes nothing.
    for (int column = Heading; column <= Link; ++column) {
        auto *cell = new QTableWidgetItem(column == Heading ? line : QString());
        cell->setBackground(kSkyBlue);
        grid->setItem(row, column, cell);
    }
}

void TFCheckAuthorities::AddCandidateRow(const QString &line, int lineIndex)
{
    QTableWidget *grid = ui.Grid;
    const int row = grid->rowCount();
    grid->insertRow(row);
    // Without "$0" indexOf gives -1 and left(-1) keeps the whole line as the heading.
    const qsizetype zero = line.indexOf(u"$0"_s);
    const QString identifier = rtl::Trim(GetSubfield(line, u"0"_s));
    grid->setItem(row, Heading, new QTableWidgetItem(rtl::TrimRight(line.left(zero))));
    auto *id = new QTableWidgetItem(identifier);
    id->setForeground(Qt::blue);
    grid->setItem(row, Identifier, id);
    // A 1XX candidate shows its relator code, a 4XX one the record line.
    const bool heading =
        line.startsWith(u'1') || line.startsWith(u"70"_s) || line.startsWith(u"71"_s);
    const QString relator =
        rtl::Contains(line, u"$4"_s) ? rtl::Trim(GetSubfield(line, u"4"_s)) : QString();
    // Example: "700 ...$4070" shows relator "070"; a line starting "4" shows its record line index
    // instead.
    grid->setItem(row, Relator,
                  new QTableWidgetItem(heading ? relator : QString::number(lineIndex)));
    // Only a candidate with an identifier can be written.
    if (identifier.isEmpty())
        return;
    auto *link = new QTableWidgetItem(style()->standardIcon(QStyle::SP_ArrowRight),
                                      u" "_s + text(u"IDS_CHANGE"_s));
    QFont underlined = link->font();
    underlined.setUnderline(true);
    link->setFont(underlined);
    link->setData(Qt::UserRole, lineIndex);
    grid->setItem(row, Link, link);
}

void TFCheckAuthorities::ShowSite(const QString &site)
{
    Site = site;
    setWindowTitle(text(u"IDS_5901"_s).arg(site));
    ui.BSearchAuthority->setText(otherSite(site));
}

QString TFCheckAuthorities::IdentifierAddress(const QString &identifier) const
{
    QString id = identifier;
    // The IdRef prefix is matched in any case; the identifier is appended, percent-encoded, to the
    // text IDS_3. Other identifiers lose "(DE-588)" and go in quotes after IDS_5, so "(DE-588)123"
    // ends in "%22123%22".
    if (id.startsWith(u"(IDREF)"_s, Qt::CaseInsensitive)) {
        id.remove(u"(IDREF)"_s).remove(u"(IdRef)"_s);
        return text(u"IDS_3"_s) + QString::fromLatin1(QUrl::toPercentEncoding(rtl::Trim(id)));
    }
    id.remove(u"(DE-588)"_s);
    return text(u"IDS_5"_s) +
           QString::fromLatin1(QUrl::toPercentEncoding(u'"' + rtl::Trim(id) + u'"'));
}

void TFCheckAuthorities::BSurfClick()
{
    if (!fSurfAddress.isEmpty())
        ShellOpen(QUrl(fSurfAddress));
}

void TFCheckAuthorities::done(int result)
{
    // The kept address is forgotten and Surf disabled each time the dialog finishes through done.
    fSurfAddress.clear();
    ui.BSurf->setEnabled(false);
    QDialog::done(result);
}

void TFCheckAuthorities::GridDblClickCell(int row, int column)
{
    QTableWidget *grid = ui.Grid;
    if (column == Identifier) {
        const QTableWidgetItem *id = grid->item(row, Identifier);
        if (id && !id->text().isEmpty()) {
            fSurfAddress = IdentifierAddress(id->text());
            ui.BSurf->setEnabled(true);
            BSurfClick();
        }
        return;
    }
    QTableWidgetItem *link = grid->item(row, Link);
    // Record rows have no link; a written candidate is not written twice.
    if (column != Link || !link || !link->data(Qt::UserRole).isValid() ||
        link->data(Qt::UserRole + 1).toBool() || !OnChange)
        return;
    const QString heading = grid->item(row, Heading)->text();
    // The same 1XX, 70X and 71X test as AddCandidateRow, made on the heading text, decides whether
    // the relator is sent.
    const bool withRelator =
        heading.startsWith(u'1') || heading.startsWith(u"70"_s) || heading.startsWith(u"71"_s);
    const QString relator = withRelator ? grid->item(row, Relator)->text() : QString();
    if (!OnChange(link->data(Qt::UserRole).toInt(), rtl::CopyFrom(heading, 8),
                  grid->item(row, Identifier)->text(), relator))
        return;
    // The row is marked only when OnChange reports the write; a false answer leaves the candidate
    // writable.
    link->setData(Qt::UserRole + 1, true);
    link->setText(u" "_s + text(u"IDS_CHANGED"_s));
    link->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    link->setForeground(Qt::red);
}

void TFCheckAuthorities::BSearchAuthorityClick()
{
    // The filter is unchecked before searching the site offered by the button.
    ui.cbFilter->setChecked(false);
    const QString site = ui.BSearchAuthority->text();
    if (OnSearch)
        OnSearch(site);
}

bool TFCheckAuthorities::Filtered() const
{
    return ui.cbFilter->isChecked();
}

void TFCheckAuthorities::SetFiltered(bool on)
{
    ui.cbFilter->setChecked(on);
}
