/*
 * Prints the main window's result list as a two-column report through a print-preview dialog. On
 * each paintRequested, Print runs Layout: QRepBeforePrint resets the counter and builds the title,
 * then QRepNeedData and QRBand1BeforePrint yield each entry's lines. Those lines are wrapped,
 * stored in m_lines and split into bands placed by column and page. paintPage then draws each
 * page's header, bands and footer, reading m_lines, m_title and m_printedAt, so Layout must run
 * before it.
 */
#include "dialogs/uPrint.h"

#include "dialogs/IMainWindow.h"
#include "gui/LanguageDispatcher.h"
#include "gui/ProductName.h"
#include "platform/Clock.h"
#include "search/uZ3950compo_recordlist.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

// Lengths in millimetres, turned into device pixels through Metrics::mm.
constexpr qreal MarginMm = 10;
constexpr qreal ColumnGapMm = 5;
constexpr qreal NumberWidthMm = 10;
constexpr qreal BandPaddingMm = 1;

QFont verdana(int points, bool bold = false, bool italic = false)
{
    QFont font(u"Verdana"_s);
    font.setPointSize(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// The text broken into lines no wider than width, on the device's metrics.
void wrapInto(QStringList &out, const QString &text, const QFont &font, QPaintDevice *device,
              const QFontMetricsF &metrics, qreal width)
{
    // Text that already fits is kept whole, without building a layout.
    if (metrics.horizontalAdvance(text) <= width) {
        out.append(text);
        return;
    }
    // QTextLayout breaks the text at its own break points; each line gets the width, and its slice
    // of the text is kept.
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        out.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
}

} // namespace

// Every length is in printer device pixels, measured from the paint rectangle's top-left corner.
struct TfPrint::Metrics
{
    QRectF page;
    qreal dpi = 0;
    qreal mm = 0;
    QFont titleFont = verdana(10, true);
    QFont smallFont = verdana(8);
    QFont numberFont = verdana(9, false, true);
    QFont memoFont = verdana(9);
    QFont footerFont = verdana(10, true);
    QStringList titleLines;
    qreal titleLineHeight = 0;
    qreal headerHeight = 0;
    qreal footerHeight = 0;
    qreal bodyTop = 0;
    qreal bodyHeight = 0;
    qreal columnWidth = 0;
    qreal lineHeight = 0;
    qreal ascent = 0;
    qreal padding = 0;
    qreal frame = 0;
};

TfPrint::TfPrint(IMainWindow &mainWindow, QWidget *parent)
    : fMainWindow(mainWindow)
    , m_results(mainWindow.Results())
    , fPrinter(QPrinter::HighResolution)
    , fPreview(&fPrinter, parent)
{
    // A4 portrait with 10 mm margins on every side.
    fPrinter.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                       QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm),
                                       QPageLayout::Millimeter));
    fPreview.setObjectName(u"fPrint"_s);
    fPreview.setWindowTitle(u"Impression"_s);
    TLanguageDispatcher::Instance().Register(&fPreview, u"TfPrint"_s);
    if (auto *view = fPreview.findChild<QPrintPreviewWidget *>())
        view->setZoomMode(QPrintPreviewWidget::FitInView);
    // The preview asks again whenever it redraws, and each request lays out and paints the whole
    // report anew.
    QObject::connect(&fPreview, &QPrintPreviewDialog::paintRequested, &fPreview,
                     [this](QPrinter *printer) { Print(*printer); });
    nbRec = 0;
}

void TfPrint::Preview()
{
    fPreview.exec();
}

void TfPrint::QRepBeforePrint()
{
    nbRec = 0;
    // A criterion without its term says nothing of the list (an imported
    // one has none): such a list is named by its size.
    QStringList criteria;
    // Example: criterion "Titre" with term "foo" gives `Titre="foo"`; when both lines have a term,
    // the two are joined with " - ".
    for (const int line : {1, 2}) {
        const QString term = fMainWindow.SearchTerm(line);
        if (!term.isEmpty())
            criteria << fMainWindow.SearchCriterion(line) + u"=\""_s + term + u'"';
    }
    // With no term, the translated text IDS_5801 receives the entry count as %1.
    m_title = !criteria.isEmpty() ? criteria.join(u" - "_s)
                                  : TLanguageDispatcher::Instance()
                                        .Text(u"TfPrint"_s, u"IDS_5801"_s)
                                        .arg(m_results.Count());
}

bool TfPrint::QRepNeedData() const
{
    // True while nbRec is below the count; an empty list yields no entry.
    return nbRec <= int(m_results.Count()) - 1;
}

QStringList TfPrint::QRBand1BeforePrint()
{
    QStringList memo;
    // Hidden entries are printed too: the report is the whole list.
    const TRecord *entry =
        nbRec >= 0 && nbRec < m_results.Count() ? m_results.Objects(nbRec) : nullptr;
    if (entry) {
        // The author line comes first when present, then the ISBD lines with any trailing carriage
        // return removed.
        const QString author = entry->Author();
        if (!author.isEmpty())
            memo.append(author);
        memo.append(entry->ISBD().split(u'\n'));
        for (QString &line : memo)
            if (line.endsWith(u'\r'))
                line.chop(1);
    }
    // After the increment, nbRec is the entry's 1-based number, which Layout stores in its bands.
    ++nbRec;
    return memo;
}

TfPrint::Metrics TfPrint::metricsOf(QPrinter &printer) const
{
    Metrics m;
    // Painting coordinates start at the paint rectangle's corner, so the rectangle is moved to the
    // origin.
    m.page = printer.pageLayout().paintRectPixels(printer.resolution()).toRectF();
    m.page.moveTopLeft({0, 0});
    m.dpi = printer.resolution();
    // Device pixels per millimetre: at 600 dpi, about 23.6.
    m.mm = m.dpi / 25.4;
    m.padding = BandPaddingMm * m.mm;
    // The frame lines are two screen pixels wide.
    m.frame = 2 * m.dpi / 96;
    const QFontMetricsF title(m.titleFont, &printer);
    const QFontMetricsF small(m.smallFont, &printer);
    const QFontMetricsF memo(m.memoFont, &printer);
    m.titleLineHeight = title.lineSpacing();
    // The title grows with its text, beside "Page n" at the right.
    const qreal titleWidth = m.page.width() - 25 * m.mm;
    wrapInto(m.titleLines, m_title, m.titleFont, &printer, title, titleWidth);
    // Tall enough for the wrapped title, or at least one line of the small font, plus padding and
    // the frame line.
    m.headerHeight = qMax(m.titleLines.size() * m.titleLineHeight, small.lineSpacing()) +
                     2 * m.padding + m.frame;
    m.footerHeight = QFontMetricsF(m.footerFont, &printer).lineSpacing() + 2 * m.padding + m.frame;
    m.bodyTop = m.headerHeight + m.padding;
    // What is left between header and footer, with padding below the header and above the footer.
    m.bodyHeight = m.page.height() - m.bodyTop - m.footerHeight - m.padding;
    // Two columns with a 5 mm gap between them.
    m.columnWidth = (m.page.width() - ColumnGapMm * m.mm) / 2;
    m.lineHeight = memo.lineSpacing();
    m.ascent = memo.ascent();
    return m;
}

QList<TfPrint::Page> TfPrint::Layout(QPrinter &printer)
{
    QRepBeforePrint();
    m_printedAt = QLocale().toString(Clock::now(), QLocale::ShortFormat);
    const Metrics m = metricsOf(printer);
    const QFontMetricsF memoMetrics(m.memoFont, &printer);
    // Each column keeps 10 mm at its left for the entry number.
    const qreal textWidth = m.columnWidth - NumberWidthMm * m.mm;

    QList<Page> pages(1);
    m_lines.clear();
    int column = 0;
    qreal y = 0;
    // Starts the next column at its top; after the second column, a new page is opened.
    auto nextColumn = [&] {
        y = 0;
        if (++column == 2) {
            column = 0;
            pages.append(Page());
        }
    };
    while (QRepNeedData()) {
        const QStringList memo = QRBand1BeforePrint();
        QStringList lines;
        for (const QString &line : memo)
            wrapInto(lines, line, m.memoFont, &printer, memoMetrics, textWidth);
        const int count = int(lines.size());
        m_lines.append(lines);
        // At least one line high, so an entry with no text still takes one line plus padding.
        auto heightOf = [&](int n) { return qMax(n, 1) * m.lineHeight + 2 * m.padding; };
        // An entry is kept in one column when a column can hold it.
        if (y > 0 && heightOf(count) > m.bodyHeight - y && heightOf(count) <= m.bodyHeight)
            nextColumn();
        // Taller than a column: it goes on in the next, line by line, and
        // each column takes at least one line so the layout always ends.
        int first = 0;
        do {
            // Lines that fit below y. Example: a body of 1000, y 900, padding 10 and line height
            // 30 give (1000 − 900 − 20) / 30 = 2.
            int fit = int((m.bodyHeight - y - 2 * m.padding) / m.lineHeight);
            if (fit < 1 && y > 0) {
                nextColumn();
                continue;
            }
            // Between 1 and the lines left, so a column that is still empty always takes at least
            // one line.
            fit = qBound(1, fit, qMax(count - first, 1));
            Band band;
            band.number = nbRec;
            band.firstLine = first;
            band.lineCount = qMin(fit, count - first);
            band.column = column;
            band.top = y;
            band.height = heightOf(band.lineCount);
            pages.last().bands.append(band);
            y += band.height;
            first += band.lineCount;
            // The rest of a split entry goes on at the top of the next column.
            if (first < count)
                nextColumn();
        } while (first < count);
    }
    return pages;
}

void TfPrint::paintPage(QPainter &painter, const Metrics &m, const Page &page, int pageNumber) const
{
    const QRectF &r = m.page;
    QPen frame(Qt::black, m.frame);
    // Page header: the title, "Page n" at the right, a line below.
    painter.setFont(m.titleFont);
    qreal y = m.padding;
    // Each title line is drawn on its baseline, one ascent below its top.
    const qreal titleAscent = QFontMetricsF(m.titleFont, painter.device()).ascent();
    for (const QString &line : m.titleLines) {
        painter.drawText(QPointF(r.left(), y + titleAscent), line);
        y += m.titleLineHeight;
    }
    painter.setFont(m.smallFont);
    // "Page n" is aligned to the right within the header's height.
    painter.drawText(QRectF(r.left(), m.padding, r.width(), m.headerHeight),
                     Qt::AlignRight | Qt::AlignTop, u"Page "_s + QString::number(pageNumber));
    painter.setPen(frame);
    // Half the pen width is lifted so that the whole line lies inside the header.
    const qreal headerLine = m.headerHeight - m.frame / 2;
    painter.drawLine(QPointF(r.left(), headerLine), QPointF(r.right(), headerLine));

    // The entries.
    const QPen rule(Qt::black, m.frame / 2);
    for (const Band &band : page.bands) {
        // The second column starts one column width plus the gap to the right.
        const qreal x = r.left() + band.column * (m.columnWidth + ColumnGapMm * m.mm);
        const qreal top = m.bodyTop + band.top;
        painter.setPen(Qt::black);
        // The number is drawn only on an entry's first band, not on its continuations.
        if (band.firstLine == 0) {
            painter.setFont(m.numberFont);
            painter.drawText(QPointF(x, top + m.padding + m.ascent), QString::number(band.number));
        }
        painter.setFont(m.memoFont);
        // Band numbers are 1-based, while m_lines follows the order of the entries from 0.
        const QStringList &lines = m_lines.at(band.number - 1);
        qreal baseline = top + m.padding + m.ascent;
        for (int i = band.firstLine; i < band.firstLine + band.lineCount; ++i) {
            painter.drawText(QPointF(x + NumberWidthMm * m.mm, baseline), lines.at(i));
            baseline += m.lineHeight;
        }
        painter.setPen(rule);
        // A thinner rule closes each band, kept inside its height.
        const qreal bottom = top + band.height - rule.widthF() / 2;
        painter.drawLine(QPointF(x, bottom), QPointF(x + m.columnWidth, bottom));
    }

    // Page footer: a line above, the program's name, the time of printing.
    painter.setPen(frame);
    // The footer's top line is drawn at the same half-width offset as the header's.
    const qreal footerTop = r.bottom() - m.footerHeight;
    painter.drawLine(QPointF(r.left(), footerTop + m.frame / 2),
                     QPointF(r.right(), footerTop + m.frame / 2));
    painter.setPen(Qt::black);
    const QRectF footer(r.left(), footerTop + m.frame + m.padding, r.width(),
                        m.footerHeight - m.frame - m.padding);
    painter.setFont(m.footerFont);
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignTop, ProductName);
    painter.setFont(m.smallFont);
    painter.drawText(footer, Qt::AlignRight | Qt::AlignTop, m_printedAt);
}

void TfPrint::Print(QPrinter &printer)
{
    // Layout runs first because it sets m_title; metricsOf then wraps that title for painting.
    const QList<Page> pages = Layout(printer);
    const Metrics m = metricsOf(printer);
    QPainter painter;
    // If the printer cannot be opened for painting, nothing is printed.
    if (!painter.begin(&printer))
        return;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // Every page after the first starts on a fresh sheet.
        if (i > 0)
            printer.newPage();
        paintPage(painter, m, pages.at(i), int(i + 1));
    }
    painter.end();
}
