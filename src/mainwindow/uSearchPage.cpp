/*
 * Builds the search page and carries a search request between its widgets and a TSearchRecord. The
 * constructor fills the criterion and option combos from French tables, groups the operator and
 * option-scope radio buttons into button groups whose ids are their positions, builds three
 * criteria menus from one shared table, and wires edits, boxes and buttons to the page's signals
 * and slots. FillRequest reads every tab into the record. ShowRequest writes a saved record back,
 * matching saved criterion and option texts to the items of the language shown. The remaining
 * slots quote or unquote terms and tick sites in the list.
 */
#include "mainwindow/uSearchPage.h"

#include "platform/RtlText.h"
#include "record/nubUtils.h"
#include "search/SearchRequest.h"

#include <QAction>
#include <QButtonGroup>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QSet>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// An item of the criteria menus: its caption is the criterion that goes into
// the combo. The three menus hold the same items but for a few; Menus says
// which hold an item (bit 0 the first menu). The captions of the other
// languages come from the translation table, by the action's name (menu
// name, "_", key).
struct TCriterionItem
{
    // Item is an action of the menu. Submenu opens a submenu. InSubmenu goes into the last submenu
    // opened in that menu, or into the menu itself when none has been opened yet.
    enum Kind { Item, Submenu, InSubmenu };
    const char16_t *Key;
    const char16_t *Caption;
    Kind What = Item;
    // By default an item is in all three menus.
    int Menus = 0b111;
};

// kOthers is kSecond and kThird together, that is, the second and the third menu.
constexpr int kFirst = 0b001;
constexpr int kOthers = 0b110;
constexpr int kSecond = 0b010;
constexpr int kThird = 0b100;

// The order here is the order of the menus' entries. A Key repeated under masks that do not
// overlap gives each menu its own caption under the same key, as VirtuaYear does for the first
// menu and for the other two.
const TCriterionItem kCriteriaItems[] = {
    {u"Abstract", u"Abstract (62)"},
    {u"Year", u"Année de publication (31)"},
    {u"VirtuaYear", u"Année du publication Virtua (8112)", TCriterionItem::Item, kFirst},
    {u"VirtuaYear", u"Année de publication Virtua (8112)", TCriterionItem::Item, kOthers},
    {u"Authorities", u"Autorités", TCriterionItem::Submenu},
    {u"AuthAuthor", u"Auteur (1002)", TCriterionItem::InSubmenu},
    {u"AuthCorporate", u"Collectivité (2)", TCriterionItem::InSubmenu, kFirst | kSecond},
    {u"AuthCorporate", u"Collectivité  (2)", TCriterionItem::InSubmenu, kThird},
    {u"AuthAny", u"Général (1016)", TCriterionItem::InSubmenu},
    {u"Auth001", u"N° contrôle 001 (12102)", TCriterionItem::InSubmenu},
    {u"Auth035", u"N° contrôle 035 (2022)", TCriterionItem::InSubmenu},
    {u"AuthorName", u"Auteur - nom seulement (1004)"},
    {u"BibLevel", u"Bibliographic Level (1021)"},
    {u"Classification", u"Classification : zone 986 (20)", TCriterionItem::Item, kFirst},
    {u"Classification", u"Classification (20)", TCriterionItem::Item, kOthers},
    {u"Zone906", u"Zone 906 (6010)", TCriterionItem::Item, kFirst},
    {u"NewTitles", u"Liste nouveautés OVRA -format : site yyyy/mm + 01 (6010)",
     TCriterionItem::Item, kOthers},
    {u"Corporate", u"Collectivité auteur (1005)"},
    {u"Publisher", u"Editeur (1018)"},
    {u"Any", u"Général (1016)"},
    {u"ISSN", u"ISSN (8)"},
    {u"Language", u"Langue (54)"},
    {u"LCCN", u"LCCN (9)"},
    {u"Place", u"Lieu de publication (6001)"},
    {u"Location", u"Localisation (8999)"},
    {u"Mesh", u"MESH (25)", TCriterionItem::Item, kFirst},
    {u"Virtua001", u"N° contrôle 001 Virtua (12101)"},
    {u"Ovra", u"N° OVRA (6003)"},
    {u"Notes", u"Notes (63)"},
    {u"Subjects", u"Sujets (21)"},
    {u"OvraSubjects", u"Sujets OVRA (12200)"},
    {u"MeshSubjects", u"Sujets MESH (25)"},
    {u"Lcsh", u"Sujets LCSH (27)"},
    {u"Series", u"Titre de série (5)"},
    {u"SerialTitle", u"Titre publ. en série (2019)"},
    {u"Type", u"Type (1001)"},
};

// Items of the criterion combos and of the option combos (type 2 to 6, an
// empty first item for no option): the French ones; the translation table
// holds all three languages.
const char16_t *const kCriteria[] = {
    u"ISBN (7)",       u"Titre (4)", u"Auteur (1003)",  u"Sujets (21)",
    u"Général (1016)", u"ISSN (8)",  u"Editeur (1018)", u"Année de publication (31)"};
// The value of each item is its first word, which chooseOption matches when a saved text is of
// another language.
const char16_t *const kRelation[] = {u"",
                                     u"1 Inférieur",
                                     u"2 Inférieur ou égal",
                                     u"3 Egal",
                                     u"4 Supérieur ou égal",
                                     u"5 Supérieur",
                                     u"6 Différent",
                                     u"100 Phonétique",
                                     u"101 Racine",
                                     u"102 Pertinence",
                                     u"103 Toujours"};
const char16_t *const kPosition[] = {u"", u"1 Premier dans la zone",
                                     u"2 Premier dans le sous-champ", u"3 N'importe où"};
const char16_t *const kStructure[] = {u"",
                                      u"1 Phrase",
                                      u"2 Mot",
                                      u"3 Clé",
                                      u"4 Année",
                                      u"5 Date normalisée",
                                      u"6 Liste de mots",
                                      u"100 Date non normalisée",
                                      u"101 Nom normalisé",
                                      u"102 Nom non normalisé",
                                      u"103 Structure",
                                      u"104 URx",
                                      u"105 Texte libre",
                                      u"106 Texte du document",
                                      u"107 Numéro local",
                                      u"108 Chaîne",
                                      u"109 Chaîne numérique"};
const char16_t *const kTruncation[] = {u"",
                                       u"1 A droite",
                                       u"2 A gauche",
                                       u"3 A gauche et à droite",
                                       u"100 Pas de troncature",
                                       u"101 Traiter #",
                                       u"102 Expression régulière 1",
                                       u"103 Expression régulière 2",
                                       u"104 Traiter # ?"};
const char16_t *const kCompletness[] = {u"", u"1 Sous-champ incomplet", u"2 Sous-champ complet",
                                        u"3 Zone complète"};

// The array's length is deduced, so each table is converted whole and in order.
template <size_t N>
QStringList listOf(const char16_t *const (&items)[N])
{
    QStringList l;
    for (const char16_t *item : items)
        l.append(QString::fromUtf16(item));
    return l;
}

// A criterion saved as it was shown ("Titre (4)"): the item of the same use
// attribute in the user's language is chosen, so that a request saved in one
// language shows in another; a text of no item ("1003:name", an attribute
// the list lacks) is shown as it was saved.
void showCriterion(QComboBox *criterion, const QString &saved)
{
    // The last '(' is taken, so the attribute is the final group: "Titre (4)" gives "(4)". Keeping
    // the '(' in the match stops "(4)" from matching "Auteur (1004)", which ends in "004)". The
    // first item that matches is chosen.
    const qsizetype open = saved.lastIndexOf(u'(');
    if (open >= 0 && saved.endsWith(u')')) {
        const QString attribute = saved.mid(open);
        for (int i = 0; i < criterion->count(); ++i) {
            if (criterion->itemText(i).endsWith(attribute)) {
                criterion->setCurrentIndex(i);
                return;
            }
        }
    }
    criterion->setEditText(saved);
}

// An option combo's choice by its text; a text of another language finds
// the item of the same value (its first word), which is what the query
// takes. Nothing is chosen when no item has it.
void chooseOption(QComboBox *combo, const QString &text)
{
    // An exact match comes first, and findText of an empty text finds the empty first item.
    int index = combo->findText(text);
    if (index < 0 && !rtl::Trim(text).isEmpty()) {
        // The value is the first word: a saved "3 Equal" gives "3", which finds "3 Egal". A blank
        // text skips this search.
        const QString value = rtl::Trim(text).section(u' ', 0, 0);
        for (int i = 0; i < combo->count() && index < 0; ++i)
            if (rtl::Trim(combo->itemText(i)).section(u' ', 0, 0) == value)
                index = i;
    }
    // An index of -1 clears the choice, so the combo shows nothing.
    combo->setCurrentIndex(index);
}

} // namespace

TSearchPage::TSearchPage(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);

    for (int n = 1; n <= 3; ++n) {
        Criterion(n)->addItems(listOf(kCriteria));
        Criterion(n)->setCurrentIndex(n == 1 ? 0 : 1); // "ISBN (7)", "Titre (4)", "Titre (4)"
    }
    ui.cbRelation->addItems(listOf(kRelation));
    ui.cbPosition->addItems(listOf(kPosition));
    ui.cbStructure->addItems(listOf(kStructure));
    ui.cbTruncation->addItems(listOf(kTruncation));
    ui.cbCompletness->addItems(listOf(kCompletness));

    // Each group gets ids 0, 1, 2 and so on, in the order of its buttons. OperatorIndex,
    // ApplyOptionsTo and their setters read and write these ids.
    const auto group = [this](std::initializer_list<QRadioButton *> buttons) {
        auto *g = new QButtonGroup(this);
        int id = 0;
        for (QRadioButton *b : buttons)
            g->addButton(b, id++);
        return g;
    };
    fOperator1 = group({ui.rOperatorAnd, ui.rOperatorOr, ui.rOperatorNot});
    fOperator2 = group({ui.rOperator2And, ui.rOperator2Or, ui.rOperator2Not});
    // The buttons To1, To2, To3 and ToAll take ids 0 to 3.
    fApplyOptionsTo = group(
        {ui.RApplyOptionsTo1, ui.RApplyOptionsTo2, ui.RApplyOptionsTo3, ui.RApplyOptionsToAll});
    fSRUOperator1 = group({ui.rSRUOperatorAnd, ui.rSRUOperatorOr, ui.rSRUOperatorNot});
    fSRUOperator2 = group({ui.rSRUOperator2And, ui.rSRUOperator2Or, ui.rSRUOperator2Not});

    BuildCriteriaMenus();
    for (int n = 1; n <= 3; ++n) {
        QLineEdit *edit = SearchEdit(n);
        // Enter launches; the edit keeps the key.
        connect(edit, &QLineEdit::returnPressed, this, &TSearchPage::launchRequested);
        // activated fires only on the user's choice, and it moves the focus to that criterion's
        // term so that typing can follow.
        connect(Criterion(n), &QComboBox::activated, edit, [edit] { edit->setFocus(); });
    }
    for (int n = 1; n <= 3; ++n) {
        QLineEdit *edit = SRUSearchEdit(n);
        connect(edit, &QLineEdit::returnPressed, this, &TSearchPage::sruLaunchRequested);
        connect(SRUIndex(n), &QComboBox::activated, edit, [edit] { edit->setFocus(); });
    }
    // Typing in any of these four edits may enable the save buttons.
    for (QLineEdit *edit :
         {ui.eSearchString1, ui.eSearchString2, ui.eSRUSearchString1, ui.eSRUSearchString2})
        connect(edit, &QLineEdit::textChanged, this, &TSearchPage::EnableSaveRequest);
    connect(ui.BLaunch, &QPushButton::clicked, this, &TSearchPage::launchRequested);
    connect(ui.BSuppressFilter, &QPushButton::clicked, this, &TSearchPage::suppressFilterRequested);
    connect(ui.cbSort, &QComboBox::activated, this, &TSearchPage::sortChosen);
    for (QCheckBox *box : {ui.cIndex, ui.cNoDisplay, ui.cSaveInFile})
        connect(box, &QCheckBox::clicked, this, &TSearchPage::searchOptionClicked);
    // The maximums of the Z39.50 and SRU tabs are one setting; the OAI-PMH
    // tab's merge box ticks the Z39.50 tab's.
    connect(ui.eMaxRec, &QSpinBox::valueChanged, ui.eSRUMaxRec, &QSpinBox::setValue);
    connect(ui.eSRUMaxRec, &QSpinBox::valueChanged, ui.eMaxRec, &QSpinBox::setValue);
    // This goes one way only: ticking the Z39.50 box does not tick the OAI-PMH one.
    connect(ui.cOAIFusion, &QCheckBox::toggled, ui.cFusion, &QCheckBox::setChecked);
    connect(ui.cExactMatch, &QCheckBox::clicked, this, &TSearchPage::ApplySRUExactMatch);
    connect(ui.cExactMatchZ, &QCheckBox::clicked, this, &TSearchPage::ApplyExactMatch);
    connect(ui.BCheckAll, &QPushButton::clicked, this, &TSearchPage::BCheckAllClick);
    connect(ui.BUncheckAll, &QPushButton::clicked, this, &TSearchPage::BUncheckAllClick);
    connect(ui.BCheckAuth, &QPushButton::clicked, this, &TSearchPage::BCheckAuthClick);
    for (QPushButton *button : {ui.BsaveRequest, ui.bSaveSRURequest})
        connect(button, &QPushButton::clicked, this, &TSearchPage::saveRequestRequested);
    for (QPushButton *button : {ui.BLoadRequest, ui.bLoadSRUQuery})
        connect(button, &QPushButton::clicked, this, &TSearchPage::loadRequestRequested);
    // The XML save and copy-to-grid buttons are enabled only while the source text holds anything.
    connect(ui.MSource, &QPlainTextEdit::textChanged, this, [this] {
        const bool filled = !ui.MSource->toPlainText().isEmpty();
        ui.BXMLSave->setEnabled(filled);
        ui.BCopyToGrid->setEnabled(filled);
    });
    // Events of the site list's viewport go first to this page's eventFilter.
    ui.lbSiteMain->viewport()->installEventFilter(this);

    auto *about = new QAction(u"Au sujet de..."_s, this);
    about->setObjectName(u"AboutPopup"_s);
    connect(about, &QAction::triggered, this, &TSearchPage::aboutRequested);
    ui.TabZ3950->addAction(about);
    // ActionsContextMenu makes a right click on the Z39.50 tab show the tab's actions, here the
    // about item.
    ui.TabZ3950->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TSearchPage::BuildCriteriaMenus()
{
    const QString names[] = {u"MCriteria1"_s, u"Mcriteria2"_s, u"MCriteria3"_s};
    for (int n = 1; n <= 3; ++n) {
        const QString &name = names[n - 1];
        auto *menu = new QMenu(this);
        menu->setObjectName(name);
        QMenu *submenu = nullptr;
        for (const TCriterionItem &item : kCriteriaItems) {
            // Bit n-1 selects menu n. For the second menu the test is against 0b010, so an item
            // marked kFirst is skipped.
            if (!(item.Menus & (1 << (n - 1))))
                continue;
            const QString objectName = name + u'_' + QString::fromUtf16(item.Key);
            const QString caption = QString::fromUtf16(item.Caption);
            if (item.What == TCriterionItem::Submenu) {
                // submenu stays set for the items that follow, until a later Submenu entry
                // replaces it. The Submenu entry itself gets no action.
                submenu = menu->addMenu(caption);
                submenu->setObjectName(objectName);
                continue;
            }
            // An InSubmenu item met before any submenu in this menu goes into the menu itself.
            QMenu *owner = item.What == TCriterionItem::InSubmenu && submenu ? submenu : menu;
            QAction *action = owner->addAction(caption);
            action->setObjectName(objectName);
            // Whatever the language, the caption shown is the criterion.
            connect(action, &QAction::triggered, this, [this, n, action] {
                Criterion(n)->setEditText(action->text());
                SearchEdit(n)->setFocus();
            });
        }
        // The menu's parent is the page, which owns it; the array keeps it for CriteriaMenu.
        fCriteriaMenus[size_t(n - 1)] = menu;
        QToolButton *button = n == 1 ? ui.BCriteria1 : n == 2 ? ui.BCriteria2 : ui.BCriteria3;
        button->setMenu(menu);
    }
}

// Any n other than 1 or 2 gives the third edit. Criterion, SRUSearchEdit and SRUIndex pick in the
// same way.
QLineEdit *TSearchPage::SearchEdit(int n) const
{
    return n == 1 ? ui.eSearchString1 : n == 2 ? ui.eSearchString2 : ui.eSearchString3;
}

QComboBox *TSearchPage::Criterion(int n) const
{
    return n == 1 ? ui.cCrit1 : n == 2 ? ui.cCrit2 : ui.cCrit3;
}

// Unlike the pickers around it, an n outside 1 to 3 gives null.
QMenu *TSearchPage::CriteriaMenu(int n) const
{
    return n >= 1 && n <= 3 ? fCriteriaMenus[size_t(n - 1)] : nullptr;
}

QLineEdit *TSearchPage::SRUSearchEdit(int n) const
{
    return n == 1 ? ui.eSRUSearchString1 : n == 2 ? ui.eSRUSearchString2 : ui.eSRUSearchString3;
}

QComboBox *TSearchPage::SRUIndex(int n) const
{
    return n == 1 ? ui.cSRUIndex1 : n == 2 ? ui.cSRUIndex2 : ui.cSRUIndex3;
}

// checkedId is -1 when no button is checked, and that reads as 0, the first button. Any n other
// than 1 reads the second group.
int TSearchPage::SRUOperatorIndex(int n) const
{
    return std::max(0, (n == 1 ? fSRUOperator1 : fSRUOperator2)->checkedId());
}

// button() returns null for an id the group lacks, and then the checked button stays as it is.
void TSearchPage::SetSRUOperatorIndex(int n, int index)
{
    if (QAbstractButton *b = (n == 1 ? fSRUOperator1 : fSRUOperator2)->button(index))
        b->setChecked(true);
}

int TSearchPage::OperatorIndex(int n) const
{
    return std::max(0, (n == 1 ? fOperator1 : fOperator2)->checkedId());
}

void TSearchPage::SetOperatorIndex(int n, int index)
{
    if (QAbstractButton *b = (n == 1 ? fOperator1 : fOperator2)->button(index))
        b->setChecked(true);
}

// Unlike OperatorIndex, this passes -1 on when no button is checked.
int TSearchPage::ApplyOptionsTo() const
{
    return fApplyOptionsTo->checkedId();
}

void TSearchPage::SetApplyOptionsTo(int index)
{
    // An index of -1 unticks every button. Any other id the group lacks changes nothing.
    if (QAbstractButton *b = fApplyOptionsTo->button(index)) {
        b->setChecked(true);
    } else if (index == -1) {
        // An exclusive group keeps its checked button otherwise.
        fApplyOptionsTo->setExclusive(false);
        for (QAbstractButton *button : fApplyOptionsTo->buttons())
            button->setChecked(false);
        fApplyOptionsTo->setExclusive(true);
    }
}

std::array<QComboBox *, 5> TSearchPage::OptionCombos() const
{
    return {ui.cbRelation, ui.cbPosition, ui.cbStructure, ui.cbTruncation, ui.cbCompletness};
}

void TSearchPage::FillRequest(TSearchRecord &Request) const
{
    // The maximum is taken as the spin box's text. For an editable combo, currentText is its edit
    // text, so a criterion that was typed or set from a menu goes in as shown.
    Request.MaxRec = ui.eMaxRec->text();
    // The names that TickedSites gives are joined with ';', the form that ShowRequest splits
    // again.
    Request.Z_Site = TickedSites().join(u';');
    Request.Z_Index1 = ui.cCrit1->currentText();
    Request.Z_Index2 = ui.cCrit2->currentText();
    Request.Z_Index3 = ui.cCrit3->currentText();
    Request.Z_SearchString1 = ui.eSearchString1->text();
    Request.Z_SearchString2 = ui.eSearchString2->text();
    Request.Z_SearchString3 = ui.eSearchString3->text();
    // Operators and scope are stored as button ids, not as texts.
    Request.Z_Operator = OperatorIndex(1);
    Request.Z_Operator2 = OperatorIndex(2);
    Request.Z_Relation = ui.cbRelation->currentText();
    Request.Z_Position = ui.cbPosition->currentText();
    Request.Z_Structure = ui.cbStructure->currentText();
    Request.Z_Truncation = ui.cbTruncation->currentText();
    Request.Z_Completness = ui.cbCompletness->currentText();
    Request.Z_ApplyOptionsTo = ApplyOptionsTo();
    Request.S_Site = ui.CSRUSites->currentText();
    Request.S_Index1 = ui.cSRUIndex1->currentText();
    Request.S_Index2 = ui.cSRUIndex2->currentText();
    Request.S_Index3 = ui.cSRUIndex3->currentText();
    Request.S_SearchString1 = ui.eSRUSearchString1->text();
    Request.S_SearchString2 = ui.eSRUSearchString2->text();
    Request.S_SearchString3 = ui.eSRUSearchString3->text();
    Request.S_Operator = SRUOperatorIndex(1);
    Request.S_Operator2 = SRUOperatorIndex(2);
    Request.S_URL = ui.eSRUUrl->text();
    Request.S_FullFormat = ui.cFullFormat->isChecked();
}

void TSearchPage::ShowRequest(const TRequestReading &Reading)
{
    const TSearchRecord &r = Reading.Request;
    Reading.StopAt(14);
    // The maximum is a number box: a text that is no number leaves it.
    int maximum = 0;
    // A saved maximum that is not an integer leaves both boxes as they are. The SRU box takes
    // eMaxRec's value after setValue, that is, after that box has held the value to its range.
    if (rtl::TryStrToInt(r.MaxRec, maximum)) {
        ui.eMaxRec->setValue(maximum);
        ui.eSRUMaxRec->setValue(ui.eMaxRec->value());
    }
    // One pass over the names and one over the sites, however many each.
    QSet<QString> named;
    // Names are trimmed and empty ones dropped, so "A; B;" gives A and B.
    for (const QString &name : r.Z_Site.split(u';')) {
        const QString site = rtl::Trim(name);
        if (!site.isEmpty())
            named.insert(site);
    }
    QListWidget *sites = ui.lbSiteMain;
    // Sites are only ticked here, never unticked, so a site that was ticked before stays ticked.
    // The loop stops at once when no name was saved.
    for (int i = 0; i < sites->count() && !named.isEmpty(); ++i) {
        QListWidgetItem *item = sites->item(i);
        // An item matches by its text after the tag, trimmed and compared exactly with a saved
        // name.
        if (named.contains(rtl::Trim(TextAfterTag(SiteItemText(item)))))
            item->setCheckState(Qt::Checked);
    }
    showCriterion(ui.cCrit1, r.Z_Index1);
    showCriterion(ui.cCrit2, r.Z_Index2);
    showCriterion(ui.cCrit3, r.Z_Index3);
    ui.eSearchString1->setText(r.Z_SearchString1);
    ui.eSearchString2->setText(r.Z_SearchString2);
    ui.eSearchString3->setText(r.Z_SearchString3);
    Reading.StopAt(22);
    // An operator left out of the saved request leaves its radio button as it is.
    if (r.Z_Operator)
        SetOperatorIndex(1, *r.Z_Operator);
    Reading.StopAt(23);
    if (r.Z_Operator2)
        SetOperatorIndex(2, *r.Z_Operator2);
    chooseOption(ui.cbRelation, r.Z_Relation);
    chooseOption(ui.cbPosition, r.Z_Position);
    chooseOption(ui.cbStructure, r.Z_Structure);
    chooseOption(ui.cbTruncation, r.Z_Truncation);
    chooseOption(ui.cbCompletness, r.Z_Completness);
    Reading.StopAt(29);
    if (r.Z_ApplyOptionsTo)
        SetApplyOptionsTo(*r.Z_ApplyOptionsTo);
    // findText gives -1 for a site that is not in the list, which leaves no site chosen.
    ui.CSRUSites->setCurrentIndex(ui.CSRUSites->findText(r.S_Site));
    // The SRU indexes are put back as text, without being matched to items.
    ui.cSRUIndex1->setEditText(r.S_Index1);
    ui.cSRUIndex2->setEditText(r.S_Index2);
    ui.cSRUIndex3->setEditText(r.S_Index3);
    ui.eSRUSearchString1->setText(r.S_SearchString1);
    ui.eSRUSearchString2->setText(r.S_SearchString2);
    ui.eSRUSearchString3->setText(r.S_SearchString3);
    Reading.StopAt(37);
    // The SRU operators are always written, and an id the group lacks changes nothing.
    SetSRUOperatorIndex(1, r.S_Operator);
    Reading.StopAt(38);
    SetSRUOperatorIndex(2, r.S_Operator2);
    ui.eSRUUrl->setText(r.S_URL);
    Reading.StopAt(40);
    ui.cFullFormat->setChecked(r.S_FullFormat);
}

void TSearchPage::EnableSaveRequest()
{
    const bool any = !ui.eSearchString1->text().isEmpty() || !ui.eSearchString2->text().isEmpty() ||
                     !ui.eSearchString3->text().isEmpty() ||
                     !ui.eSRUSearchString1->text().isEmpty() ||
                     !ui.eSRUSearchString2->text().isEmpty();
    // The buttons are only ever enabled here, so emptying every term leaves them on.
    if (any) {
        ui.BsaveRequest->setEnabled(true);
        ui.bSaveSRURequest->setEnabled(true);
    }
}

namespace {

// Ticked: every non-empty term without a double quote goes between double
// quotes; unticked: every double quote of the terms goes.
void quoteTerms(bool exact, std::initializer_list<QLineEdit *> edits)
{
    // Ticked: war becomes "war", while "war" peace and an empty term stay as they are. Unticked:
    // "war" peace becomes war peace. Each setText may emit textChanged, which reaches
    // EnableSaveRequest for the edits wired to it.
    for (QLineEdit *edit : edits) {
        QString text = edit->text();
        if (!exact)
            text.remove(u'"');
        else if (!text.isEmpty() && !text.contains(u'"'))
            text = u'"' + text + u'"';
        edit->setText(text);
    }
}

} // namespace

void TSearchPage::ApplyExactMatch()
{
    quoteTerms(ui.cExactMatchZ->isChecked(),
               {ui.eSearchString1, ui.eSearchString2, ui.eSearchString3});
}

// Returns the box's state, so the caller knows which way the terms went.
bool TSearchPage::ApplySRUExactMatch()
{
    const bool exact = ui.cExactMatch->isChecked();
    quoteTerms(exact, {ui.eSRUSearchString1, ui.eSRUSearchString2, ui.eSRUSearchString3});
    return exact;
}

void TSearchPage::BCheckAllClick()
{
    QListWidget *sites = ui.lbSiteMain;
    for (int i = 0; i < sites->count(); ++i) {
        QListWidgetItem *item = sites->item(i);
        // Items whose text holds '<' are unticked and every other item is ticked, so earlier ticks
        // are replaced, not added to.
        const bool bibliographic = !SiteItemText(item).contains(u'<');
        item->setCheckState(bibliographic ? Qt::Checked : Qt::Unchecked);
    }
}

void TSearchPage::BUncheckAllClick()
{
    QListWidget *sites = ui.lbSiteMain;
    for (int i = 0; i < sites->count(); ++i)
        sites->item(i)->setCheckState(Qt::Unchecked);
}

void TSearchPage::BCheckAuthClick()
{
    QListWidget *sites = ui.lbSiteMain;
    for (int i = 0; i < sites->count(); ++i) {
        QListWidgetItem *item = sites->item(i);
        // Items are chosen by their stored data, not by their text: those whose UserRole string
        // holds "idx:0" are ticked and all others unticked.
        const bool authority = item->data(Qt::UserRole).toString().contains(u"idx:0"_s);
        item->setCheckState(authority ? Qt::Checked : Qt::Unchecked);
    }
}

void TSearchPage::showEvent(QShowEvent *event)
{
    // The base handling runs first; then, each time the page is shown, the first term of the
    // Z39.50 tab takes the focus.
    QWidget::showEvent(event);
    ui.eSearchString1->setFocus();
}
