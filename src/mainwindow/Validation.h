#pragma once

// Validation of the current record, or of every result, by the outside
// validator of the validation window TFVericat.

#include "mainwindow/WindowHooks.h"

#include <QObject>

#include <functional>

class QAction;
class QTabWidget;
class QWidget;
class TFVericat;
class TRecordCopy;
class TRecordPage;
class TZ3950;

class TValidation : public QObject
{
public:
    // What a validation asks of the window beyond the record page.
    struct THooks
    {
        // The validation window (made with the window's dialogs, after this).
        std::function<TFVericat *()> Vericat;
        // The first node of the result tree made current.
        std::function<void()> ShowFirstResult;
        // A result's lines as received: the record copy and its panes.
        std::function<void(const QStringList &)> SetReceivedText;
        // The number of the current entry in the status bar.
        std::function<void()> ShowRecordNumber;
        // Lines, as the record page's memo shows them, converted to the local
        // format into the memo; false when a script refused the record.
        std::function<bool(const QStringList &)> Convert;
        // A text of the main window's rows by its id.
        std::function<QString(const QString &)> MainText;
    };

    // z3950 holds the results; recordCopy is the list page's current record;
    // pages holds the record page; dialogParent parents the question of the
    // validation of every result; validate is "Valider", validateAll the
    // validation of every result.
    TValidation(TRecordPage &record, TZ3950 &z3950, const TRecordCopy &recordCopy,
                QTabWidget &pages, QWidget &dialogParent, QAction &validate, QAction &validateAll,
                TWindowHooks window, THooks hooks);

    // Set by the validation window's "no copy": the copy to the cataloguing
    // client under way is not made.
    bool StopCopyToVirtua = false;
    // Validates the record of the page shown (the received text on the list
    // page, MemoX converted on the record page) with the outside validator.
    // Returns at once; what the validator found is told, and then runs,
    // once it has ended.
    void aValidateExecute(QObject *Sender = nullptr, const std::function<void()> &then = {});
    // Every result, converted first when the cataloguer asks, one after the
    // other into the validation window, until Stop. Returns at once; each
    // record follows the end of the validator on the one before.
    void aSetValidateExecute();
    // A validation started by one of the two is under way.
    bool Validating() const { return fValidating; }

private:
    // The validation of every result from record i on.
    void ValidateFrom(int i, bool checkAuthority);

    TRecordPage &m_record;
    TZ3950 &m_z3950;
    const TRecordCopy &m_recordCopy;
    QTabWidget &m_pages;
    QWidget &m_dialogParent;
    TWindowHooks m_window;
    THooks m_hooks;
    bool fValidating = false;
};
