#pragma once

// The user-interface languages of the windows: one table of texts per window
// and text id, in French, English and German, and one active language that
// every registered window follows at once.
//
// The translation file (the program's name with ".sib" beside the program)
// is UTF-8 text, one row a line:
//     window <TAB> id <TAB> French <TAB> English <TAB> German
// "#" starts a comment line; in a text "\t", "\n" and "\\" stand for a TAB, a
// line break and a backslash. The window is the window's class name
// ("TfMain"). The id is
//  - "Caption": the window's title;
//  - a control's object name: its text (a label, button, check box, action,
//    menu title, group-box title or the tab of a page);
//  - a control's object name + ".Hint": its tool tip;
//  - a combo box's object name + ".Items": its items, separated by "\n";
//  - a grid's object name + ".Columns": its column captions, separated by
//    "\n";
//  - "IDS_<n>": a string the window's code asks for with Text().
// The same table is built into the program; a file replaces it as a whole.
//
// Language numbers are saved in the user's settings: 1 French, 2 English,
// 3 German.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>

class QTranslator;

class QWidget;

class TLanguageDispatcher : public QObject
{
    Q_OBJECT

public:
    using Texts = std::array<QString, 3>;
    struct Row
    {
        QString window;
        QString id;
        Texts texts;
    };
    // Rows in the order of window and id, one for each pair (the file's
    // last); rows of one window share its name's text.
    using Table = QList<Row>;

    // The largest translation file read: many times what the windows need.
    static constexpr qint64 MaxFileBytes = 4 << 20;

    static constexpr int French = 1;
    static constexpr int English = 2;
    static constexpr int German = 3;

    // The program's one dispatcher, holding the built-in table until a file
    // is loaded.
    static TLanguageDispatcher &Instance();

    // Reads a translation file; on failure (unreadable, larger than
    // MaxFileBytes, not UTF-8, no row) the table stays as it was and the
    // reason is given.
    bool LoadFromFile(const QString &fileName, QString *why = nullptr);
    // True once a file was loaded.
    bool FileLoaded() const { return m_fileLoaded; }
    // Back to the built-in table, without file.
    void UnloadFile();

    int ActiveLanguage() const { return m_language; }
    // Makes 1, 2 or 3 the active language and renames every registered
    // window; other numbers are ignored.
    void SetActiveLanguage(int language);

    // The window follows the active language from now on, and takes it at
    // once. It is forgotten when destroyed.
    void Register(QWidget *window, const QString &windowName);
    // Renames one window's controls in the active language.
    void Apply(QWidget *window, const QString &windowName) const;

    // A text of the table in the active language; empty when there is none.
    QString Text(const QString &windowName, const QString &id) const;
    // A message of the engine or the record model, which speak English, in
    // the active language: the rows of the window "Messages" give the
    // English form, where "%1" stands for any text (a file name, an
    // address), and the other forms. The row with the longest English form
    // that matches is taken; a message that none matches stays as it is.
    QString TranslateMessage(const QString &message) const;

    // Reads the rows of a translation file; false with the reason when the
    // bytes are not UTF-8 or hold no row. Lines that are not rows of five
    // fields are skipped.
    static bool Parse(const QByteArray &bytes, Table &table, QString *why = nullptr);
    // The row of a window and id, or null.
    static const Row *Find(const Table &table, const QString &windowName, const QString &id);

Q_SIGNALS:
    void languageChanged(int language);

private:
    TLanguageDispatcher();
    ~TLanguageDispatcher() override;
    // Qt's translations of its own texts in the active language.
    void LoadQtTranslations();

    Table m_table;
    bool m_fileLoaded = false;
    int m_language = French;
    QList<std::pair<QPointer<QWidget>, QString>> m_windows;
    std::unique_ptr<QTranslator> m_qtTranslator;
};
