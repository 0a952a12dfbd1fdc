#pragma once

// The printed report of the whole result list: on A4 portrait pages, a page
// header with the search criteria and the page number, the entries in two
// columns (each its running number, its author heading and short display,
// kept on one page), a page footer with the program's name and the time of
// printing. Shown in a print preview, from which it prints; the main window
// creates it for one preview and frees it.

#include <QList>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QString>
#include <QStringList>

class IMainWindow;
class QPainter;
class TRecordList;

class TfPrint
{
public:
    explicit TfPrint(IMainWindow &mainWindow, QWidget *parent = nullptr);

    // Runs the preview until the cataloguer closes it.
    void Preview();
    // The preview window, zoomed to fit the page.
    QPrintPreviewDialog &PreviewDialog() { return fPreview; }

    // Paints the whole report on the printer's pages.
    void Print(QPrinter &printer);

    // One entry's piece in a column: its lines from firstLine on.
    struct Band
    {
        int number = 0; // the running number, from 1
        int firstLine = 0;
        int lineCount = 0;
        int column = 0;
        qreal top = 0;
        qreal height = 0;
    };
    struct Page
    {
        QList<Band> bands;
    };
    // The pages of the report on this printer (also what Print paints).
    QList<Page> Layout(QPrinter &printer);

    // The report about to print: nbRec := 0 and the title is built.
    void QRepBeforePrint();
    // More entries to print.
    bool QRepNeedData() const;
    // The next entry's lines (its author heading, its short display); nbRec
    // then counts it.
    QStringList QRBand1BeforePrint();

    QString Title() const { return m_title; }
    // The number of entries printed so far.
    int nbRec = 0;

private:
    // The geometry of one layout, in the printer's pixels.
    struct Metrics;
    Metrics metricsOf(QPrinter &printer) const;
    void paintPage(QPainter &painter, const Metrics &m, const Page &page, int pageNumber) const;

    IMainWindow &fMainWindow;
    const TRecordList &m_results;
    QPrinter fPrinter;
    QPrintPreviewDialog fPreview;
    QString m_title;
    QString m_printedAt;
    // Each entry's lines as wrapped to a column, in entry order.
    QList<QStringList> m_lines;
};
