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
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>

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

// What a window shows in words: its title, its controls' texts, the items
// of its lists, the captions of its grids' columns and its actions, each
// under a key that names where it is shown.
QMap<QString, QString> textsShown(QWidget *window)
{
    QMap<QString, QString> texts;
    texts.insert(u"title"_s, window->windowTitle());
    const auto put = [&texts](const QObject *o, const QString &what, const QString &text) {
        if (!text.trimmed().isEmpty())
            texts.insert(o->objectName() + u'/' +
                             QString::fromLatin1(o->metaObject()->className()) + u'/' + what,
                         text);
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
        if (const auto *tabs = qobject_cast<const QTabWidget *>(w))
            for (int i = 0; i < tabs->count(); ++i)
                put(w, u"tab %1"_s.arg(i), tabs->tabText(i));
        if (const auto *combo = qobject_cast<const QComboBox *>(w))
            for (int i = 0; i < combo->count(); ++i)
                put(w, u"item %1"_s.arg(i), combo->itemText(i));
        if (const auto *view = qobject_cast<const QAbstractItemView *>(w); view && view->model())
            for (int c = 0; c < view->model()->columnCount(); ++c)
                put(w, u"column %1"_s.arg(c),
                    view->model()->headerData(c, Qt::Horizontal).toString());
    }
    for (const QAction *action : window->findChildren<QAction *>()) {
        const auto *parent = qobject_cast<const QWidget *>(action->parent());
        if (!action->isSeparator() && (!parent || parent->window() == window ||
                                       qobject_cast<const QMenu *>(parent->window())))
            put(action, u"action"_s, action->text());
    }
    return texts;
}

// Whether a text is written in French: letters with French accents, or
// French words that neither English nor German use.
bool looksFrench(const QString &text)
{
    static const QRegularExpression accents(u"[àâçéèêëîïôœùûÀÂÇÉÈÊÎÔ]"_s);
    static const QStringList words = {
        u"le"_s,      u"la"_s,      u"les"_s,       u"de"_s,       u"des"_s,      u"du"_s,
        u"une"_s,     u"un"_s,      u"et"_s,        u"pour"_s,     u"par"_s,      u"sur"_s,
        u"avec"_s,    u"sans"_s,    u"au"_s,        u"aux"_s,      u"dans"_s,     u"notice"_s,
        u"notices"_s, u"fichier"_s, u"fichiers"_s,  u"serveur"_s,  u"annuler"_s,  u"fermer"_s,
        u"ouvrir"_s,  u"sauver"_s,  u"supprimer"_s, u"ajouter"_s,  u"afficher"_s, u"cliquer"_s,
        u"titre"_s,   u"auteur"_s,  u"nouveau"_s,   u"nouvelle"_s, u"tous"_s,     u"toutes"_s,
        u"oui"_s,     u"non"_s,     u"locale"_s};
    if (accents.match(text).hasMatch())
        return true;
    static const QRegularExpression word(u"[\\p{L}']+"_s);
    for (auto it = word.globalMatch(text.toLower()); it.hasNext();)
        if (words.contains(it.next().captured()))
            return true;
    return false;
}

// French texts that every language shows as they are: the languages' own
// names, and the titles of the cataloguing client's windows.
bool sameInEveryLanguage(const QString &text)
{
    static const QStringList texts = {u"Français"_s, u"&Français"_s, u"Editer une notice locale"_s};
    return texts.contains(text);
}

} // namespace

// A window that still shows a French text in English or German: the text is
// the same as in French, and it is French. The windows that the program
// makes on demand are made in each language, as their commands make them;
// the others follow the change of language.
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
    for (const int language : {TLanguageDispatcher::English, TLanguageDispatcher::German}) {
        for (auto window = shown[language].cbegin(); window != shown[language].cend(); ++window) {
            const QMap<QString, QString> &french = shown[TLanguageDispatcher::French][window.key()];
            for (auto it = window->cbegin(); it != window->cend(); ++it) {
                if (french.value(it.key()) == it.value() && looksFrench(it.value()) &&
                    !sameInEveryLanguage(it.value()))
                    ADD_FAILURE() << languageName(language) << " " << window.key().toStdString()
                                  << " " << it.key().toStdString() << ": "
                                  << it.value().toStdString();
            }
        }
    }
    TLanguageDispatcher::Instance().SetActiveLanguage(TLanguageDispatcher::French);
}
