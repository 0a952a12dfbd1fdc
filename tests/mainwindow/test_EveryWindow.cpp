// Every window of the program on a screen of 1366 x 768 in French, English
// and German: its minimum size fits, it opens inside the screen, no control
// lies outside it, and it speaks the chosen language only. A screenshot of
// each window in each language goes to the build tree.

#include "EveryWindow.h"
#include "GuiTestSupport.h"

#include "mainwindow/uRecordPage.h"
#include "mainwindow/uResultPage.h"
#include "mainwindow/uSearchPage.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSysInfo>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace guitest;

namespace {

const QSize kScreen(1366, 768);

const char *languageName(int language)
{
    return language == TLanguageDispatcher::French    ? "fr"
           : language == TLanguageDispatcher::English ? "en"
                                                      : "de";
}

// Whether the widget belongs to a scrolled area or is part of a control's
// own make-up (a combo's list, a tool bar's hidden tools): what lies outside
// its parent there is reached by scrolling or by the control itself.
bool scrolledOrInternal(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(p) || qobject_cast<const QToolBar *>(p) ||
            qobject_cast<const QComboBox *>(p) || qobject_cast<const QMenuBar *>(p))
            return true;
    }
    return false;
}

// The controls shown in the window that lie, even in part, outside their
// parent: they cannot be reached.
QStringList controlsOutside(QWidget *window)
{
    QStringList outside;
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (w->isWindow() || !w->isVisibleTo(window) || scrolledOrInternal(w, window))
            continue;
        const QWidget *parent = w->parentWidget();
        if (!parent->rect().contains(w->geometry())) {
            const QRect g = w->geometry();
            outside << u"%1 (%2) in %3: %4,%5 %6x%7 beyond %8x%9"_s
                           .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()),
                                parent->objectName())
                           .arg(g.x())
                           .arg(g.y())
                           .arg(g.width())
                           .arg(g.height())
                           .arg(parent->width())
                           .arg(parent->height());
        }
    }
    return outside;
}

// Each page of the window's tab widgets and pagers in turn, so that the
// controls of every page are seen; calls visit after each page is shown.
void forEachPage(QWidget *window, const std::function<void(const QString &page)> &visit)
{
    visit(QString());
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            visit(tabs->objectName() + u'-' + QString::number(i));
        }
        tabs->setCurrentIndex(current);
    }
}

class EveryWindowTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        settingsOfAReturningUser(u"DEMO;LOC"_s);
        m_program = std::make_unique<StartedProgram>();
        ASSERT_TRUE(m_program->started());
    }
    void TearDown() override
    {
        m_program.reset();
        WindowTest::TearDown();
    }

private:
    std::unique_ptr<StartedProgram> m_program;
};

} // namespace

TEST_F(EveryWindowTest, TheScreenIsOneOf1366By768)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), kScreen);
}

TEST_F(EveryWindowTest, EachFitsTheScreenAndShowsEveryControlInEachLanguage)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const int language :
         {TLanguageDispatcher::French, TLanguageDispatcher::English, TLanguageDispatcher::German}) {
        TLanguageDispatcher::Instance().SetActiveLanguage(language);
        QApplication::processEvents();
        const QString suffix = QString::fromLatin1(languageName(language));
        const EveryWindow made;
        for (const auto &[name, window] : made.windows()) {
            SCOPED_TRACE(name.toStdString() + " " + languageName(language));
            const bool wasVisible = window->isVisible();
            window->show();
            QApplication::processEvents();
            EXPECT_LE(window->minimumSize().width(), screen.width());
            EXPECT_LE(window->minimumSize().height(), screen.height());
            EXPECT_TRUE(screen.contains(window->frameGeometry()))
                << window->frameGeometry().width() << "x" << window->frameGeometry().height();
            forEachPage(window, [&](const QString &page) {
                const QStringList outside = controlsOutside(window);
                EXPECT_TRUE(outside.isEmpty())
                    << page.toStdString() << ": " << outside.join(u"; "_s).toStdString();
                saveScreenshot(window, u"windows/"_s + name + u'-' + suffix +
                                           (page.isEmpty() ? QString() : u'-' + page));
            });
            // At its smallest, every control is still there.
            const QSize opened = window->size();
            window->resize(window->minimumSize());
            QApplication::processEvents();
            forEachPage(window, [&](const QString &page) {
                const QStringList outside = controlsOutside(window);
                EXPECT_TRUE(outside.isEmpty()) << "smallest " << page.toStdString() << ": "
                                               << outside.join(u"; "_s).toStdString();
            });
            window->resize(opened);
            if (!wasVisible)
                window->hide();
        }
    }
}

namespace {

// What a window shows in words: its title, its controls' texts and tool
// tips, the items of its lists, the captions and first cells of its grids
// and its actions, each under a key that names where it is shown.
QMap<QString, QString> textsShown(QWidget *window)
{
    QMap<QString, QString> texts;
    texts.insert(u"title"_s, window->windowTitle());
    const auto put = [&texts](const QObject *o, const QString &what, const QString &text) {
        if (text.trimmed().isEmpty())
            return;
        const QString key = o->objectName() + u'/' +
                            QString::fromLatin1(o->metaObject()->className()) + u'/' + what;
        // Controls without a name of their own are told apart by their order.
        QString unique = key;
        for (int n = 2; texts.contains(unique); ++n)
            unique = key + u'#' + QString::number(n);
        texts.insert(unique, text);
    };
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        // Menus are windows of their own, but show the window's commands.
        const QWidget *owner = w->window();
        while (qobject_cast<const QMenu *>(owner) && owner->parentWidget())
            owner = owner->parentWidget()->window();
        if (owner != window)
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(w))
            put(w, u"text"_s, label->text());
        else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            put(w, u"text"_s, button->text());
        else if (const auto *group = qobject_cast<const QGroupBox *>(w))
            put(w, u"title"_s, group->title());
        else if (const auto *edit = qobject_cast<const QLineEdit *>(w))
            put(w, u"placeholder"_s, edit->placeholderText());
        else if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(w))
            put(w, u"special value"_s, spin->specialValueText());
        put(w, u"tool tip"_s, w->toolTip());
        if (const auto *tabs = qobject_cast<const QTabWidget *>(w))
            for (int i = 0; i < tabs->count(); ++i) {
                put(w, u"tab %1"_s.arg(i), tabs->tabText(i));
                put(w, u"tab %1 tool tip"_s.arg(i), tabs->tabToolTip(i));
            }
        if (const auto *combo = qobject_cast<const QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                put(w, u"item %1"_s.arg(i), combo->itemText(i));
        // A grid's header shows what its grid's model says: it is read there.
        if (const auto *view = qobject_cast<const QAbstractItemView *>(w);
            view && view->model() && !qobject_cast<const QHeaderView *>(w)) {
            const QAbstractItemModel *model = view->model();
            for (int c = 0; c < model->columnCount(); ++c)
                put(w, u"column %1"_s.arg(c), model->headerData(c, Qt::Horizontal).toString());
            // A grid or list that the window fills itself before any record
            // is shown: a grid whose first row is its header, a list of
            // choices.
            if (qobject_cast<const QTableWidget *>(w) || qobject_cast<const QListWidget *>(w) ||
                qobject_cast<const QTreeWidget *>(w))
                for (int r = 0; r < std::min(model->rowCount(), 50); ++r)
                    for (int c = 0; c < model->columnCount(); ++c)
                        put(w, u"cell %1,%2"_s.arg(r).arg(c), model->index(r, c).data().toString());
        }
    }
    for (const QAction *action : window->findChildren<QAction *>()) {
        const auto *parent = qobject_cast<const QWidget *>(action->parent());
        if (action->isSeparator() || (parent && parent->window() != window &&
                                      !qobject_cast<const QMenu *>(parent->window())))
            continue;
        put(action, u"action"_s, action->text());
        // An action without a tool tip of its own shows its text as one.
        if (action->toolTip() != QString(action->text()).remove(u'&'))
            put(action, u"action tool tip"_s, action->toolTip());
    }
    return texts;
}

// The words of a text: runs of letters, digits and underscores.
QStringList wordsOf(const QString &text)
{
    static const QRegularExpression word(u"[\\p{L}\\p{N}_]+"_s);
    QStringList words;
    for (auto it = word.globalMatch(text); it.hasNext();)
        words << it.next().captured();
    return words;
}

// Words that every language writes alike: names of formats, protocols,
// character sets, programs, services and styles, the shipped sites' names,
// and abbreviations. A word with a digit or an underscore is a code or a
// name as the files store it ("F10", "MARC21", "C_I1", "oai_dc").
bool sameInEveryLanguage(const QString &word)
{
    static const QStringList names =
        QString(
            u"OK ID ISBN ISSN EAN LCCN MESH LCSH OVRA MARC USMARC UNIMARC INTERMARC MARCXML XML "
            u"HTML HTTP JSON PDF RTF FOP XSL XSLT ISO UTF ANSI ANSEL Unicode NFC OPAC SUTRS GRS "
            u"SRU OAI PMH URL URx IP API ILS Google Amazon Virtua Vericat Invenio Alma GND IdRef "
            u"CDDB Halvik Word Excel Powershell Office Windows XP Vista Luna Obsidian DEMO LOC DNB "
            u"BN SLSP SUDOC CDU Dewey LDR Ind Bib Auth BibID AuthID RecID txt fo Books AccessToken "
            u"ApiKey PostURL PutURL EditURL ListMetadataFormats resumptionToken Set Web HWND "
            u"TVirtuaMainForm TEditorWindow"_s)
            .split(u' ');
    static const QRegularExpression code(u"[\\d_]"_s);
    return names.contains(word, Qt::CaseInsensitive) || code.match(word).hasMatch();
}

// Whole texts that every language shows as they are: the languages' own
// names, the theme names of the styles, the cataloguing client's window
// titles and languages, which it names so whatever the user's language.
bool shownAsItIs(const QString &text)
{
    static const QStringList texts = {u"Français"_s,
                                      u"English"_s,
                                      u"Deutsch"_s,
                                      u"Office 2003 Blue"_s,
                                      u"Office 2003 Silver"_s,
                                      u"Office 2003 Olive"_s,
                                      u"Office 2003 Classic"_s,
                                      u"Office 2007 Silver"_s,
                                      u"Office 2010 Blue"_s,
                                      u"Office 2010 Silver"_s,
                                      u"Office 2010 Black"_s,
                                      u"Editer une notice locale"_s,
                                      u"Edit Local Record"_s,
                                      u"Lokale Aufnahme bearbeiten"_s,
                                      u"French"_s,
                                      u"German"_s};
    return texts.contains(text);
}

// Words that two languages share, where the two texts may rightly be the
// same.
enum class Pair { FrenchEnglish, FrenchGerman, EnglishGerman };

bool sharedWord(Pair pair, const QString &word)
{
    static const QStringList frenchEnglish = {
        u"Action"_s,        u"Classification"_s, u"Code"_s,        u"Collation"_s, u"Condition"_s,
        u"Configuration"_s, u"Date"_s,           u"Description"_s, u"Direction"_s, u"Edition"_s,
        u"Export"_s,        u"Format"_s,         u"Index"_s,       u"Macros"_s,    u"Notes"_s,
        u"Options"_s,       u"Phrase"_s,         u"Portrait"_s,    u"Position"_s,  u"Proxy"_s,
        u"Port"_s,          u"Relation"_s,       u"Scripts"_s,     u"Site"_s,      u"Sites"_s,
        u"Source"_s,        u"Structure"_s,      u"Style"_s,       u"Table"_s,     u"Test"_s,
        u"Type"_s,          u"Version"_s,        u"Validation"_s,  u"Menu"_s};
    static const QStringList frenchGerman = {u"Adresse"_s,  u"Code"_s,  u"Export"_s, u"Format"_s,
                                             u"Index"_s,    u"Liste"_s, u"Phrase"_s, u"Port"_s,
                                             u"Position"_s, u"Proxy"_s, u"Test"_s,   u"Version"_s};
    static const QStringList englishGerman = {
        u"Abstract"_s, u"Code"_s,    u"Detail"_s,   u"Export"_s, u"Filter"_s,
        u"Format"_s,   u"Host"_s,    u"Import"_s,   u"Index"_s,  u"Name"_s,
        u"Operator"_s, u"Port"_s,    u"Position"_s, u"Proxy"_s,  u"Set"_s,
        u"Start"_s,    u"Status"_s,  u"Syntax"_s,   u"Test"_s,   u"Text"_s,
        u"Token"_s,    u"Version"_s, u"In"_s,       u"System"_s, u"Verb"_s};
    const QStringList &shared = pair == Pair::FrenchEnglish  ? frenchEnglish
                                : pair == Pair::FrenchGerman ? frenchGerman
                                                             : englishGerman;
    return shared.contains(word, Qt::CaseInsensitive) || sameInEveryLanguage(word);
}

// Whether two languages may show the text alike: it has no word (numbers,
// tags, signs), names a file or a web site, is a code of a language or
// country ("fre", "xxu"), is shown as it is, or each of its words (the
// computer's name aside) is one they share.
bool mayBeAlike(Pair pair, const QString &text)
{
    static const QRegularExpression fileName(
        u"^\\(?[\\w-]+\\.(txt|xml|def|ini|cds|xsl|sib)\\)?$"_s);
    static const QRegularExpression webSite(u"^(www\\.|https?://)\\S+$"_s);
    static const QRegularExpression marcCode(u"^[a-z]{2,3}$"_s);
    // A letter that the Alt key reaches is marked inside its word.
    const QString trimmed = QString(text).remove(u'&').trimmed();
    if (fileName.match(trimmed).hasMatch() || webSite.match(trimmed).hasMatch() ||
        marcCode.match(trimmed).hasMatch() || shownAsItIs(trimmed))
        return true;
    const QStringList words = wordsOf(QString(trimmed).remove(QSysInfo::machineHostName()));
    return std::all_of(words.cbegin(), words.cend(),
                       [pair](const QString &w) { return sharedWord(pair, w); });
}

// What is wrong with a text shown in the three languages: empty when each
// language has its own, or when two that are alike may be.
QString mixedLanguages(const QString &fr, const QString &en, const QString &de)
{
    if (!fr.isEmpty() && en == fr && de == fr && !mayBeAlike(Pair::FrenchEnglish, fr) &&
        !mayBeAlike(Pair::FrenchGerman, fr))
        return u"same in all three"_s;
    if (!fr.isEmpty() && en == fr && !mayBeAlike(Pair::FrenchEnglish, fr))
        return u"en is the French"_s;
    if (!fr.isEmpty() && de == fr && !mayBeAlike(Pair::FrenchGerman, fr))
        return u"de is the French"_s;
    if (!en.isEmpty() && de == en && fr != en && !mayBeAlike(Pair::EnglishGerman, en))
        return u"de is the English"_s;
    return {};
}

} // namespace

// A window that still shows another language's text: in English or German a
// text that is the French one, in German a text that is the English one
// (French and English left where the user chose German), unless the two
// languages write it alike. The windows that the program makes on demand are
// made in each language, as their commands make them; the others follow the
// change of language.
TEST_F(EveryWindowTest, EachSpeaksTheChosenLanguageOnly)
{
    QMap<int, QMap<QString, QMap<QString, QString>>> shown;
    for (const int language :
         {TLanguageDispatcher::French, TLanguageDispatcher::English, TLanguageDispatcher::German}) {
        TLanguageDispatcher::Instance().SetActiveLanguage(language);
        QApplication::processEvents();
        const EveryWindow made;
        for (const auto &[name, window] : made.windows())
            shown[language].insert(name, textsShown(window));
    }
    TLanguageDispatcher::Instance().SetActiveLanguage(TLanguageDispatcher::French);
    QStringList found;
    for (auto window = shown[TLanguageDispatcher::French].cbegin();
         window != shown[TLanguageDispatcher::French].cend(); ++window) {
        const QMap<QString, QString> &fr = *window;
        const QMap<QString, QString> &en = shown[TLanguageDispatcher::English][window.key()];
        const QMap<QString, QString> &de = shown[TLanguageDispatcher::German][window.key()];
        QStringList keys = fr.keys() + en.keys();
        keys.removeDuplicates();
        for (const QString &key : std::as_const(keys)) {
            const QString wrong = mixedLanguages(fr.value(key), en.value(key), de.value(key));
            if (!wrong.isEmpty())
                found << wrong + u": "_s + window.key() + u' ' + key + u": \""_s +
                             (fr.value(key).isEmpty() ? en.value(key) : fr.value(key)) + u'"';
        }
    }
    EXPECT_TRUE(found.isEmpty()) << found.size() << " texts:\n" << found.join(u'\n').toStdString();
}

// The texts that the windows' code shows (messages, captions it sets) are
// rows of the same table: no row leaves a language's text in another
// language.
TEST(TranslationTable, EachRowIsWrittenInItsThreeLanguages)
{
    TLanguageDispatcher::Table table;
    ASSERT_TRUE(TLanguageDispatcher::Parse(
        testsupport::readFile(sourcePath(u"resources/halvik.sib"_s)), table));
    QStringList found;
    for (const TLanguageDispatcher::Row &row : table) {
        const QString wrong = mixedLanguages(row.texts[0], row.texts[1], row.texts[2]);
        if (!wrong.isEmpty())
            found << wrong + u": "_s + row.window + u' ' + row.id + u": \""_s + row.texts[1] + u'"';
    }
    EXPECT_TRUE(found.isEmpty()) << found.size() << " rows:\n" << found.join(u'\n').toStdString();
}

// Qt's own windows (the file dialogs the program opens) take Qt's
// translations of the chosen language.
TEST_F(EveryWindowTest, QtsFileDialogSpeaksTheChosenLanguage)
{
    QMap<int, QString> lookIn;
    for (const int language :
         {TLanguageDispatcher::French, TLanguageDispatcher::English, TLanguageDispatcher::German}) {
        TLanguageDispatcher::Instance().SetActiveLanguage(language);
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        const auto *label = dialog.findChild<QLabel *>(u"lookInLabel"_s);
        ASSERT_NE(label, nullptr);
        lookIn[language] = label->text();
    }
    TLanguageDispatcher::Instance().SetActiveLanguage(TLanguageDispatcher::French);
    EXPECT_EQ(lookIn[TLanguageDispatcher::English], u"Look in:"_s);
    EXPECT_NE(lookIn[TLanguageDispatcher::French], lookIn[TLanguageDispatcher::English]);
    EXPECT_NE(lookIn[TLanguageDispatcher::German], lookIn[TLanguageDispatcher::English]);
    EXPECT_NE(lookIn[TLanguageDispatcher::German], lookIn[TLanguageDispatcher::French]);
}
