#pragma once

// A Word document (.docx: WordprocessingML in a zip) written in one pass.
//
// The caller says what comes next, in document order, into the page header,
// the page footer or the body: a paragraph, its runs of text and fields, a
// table, its rows and cells. Each call appends that piece's XML at once;
// nothing is kept to be revisited, so a long list costs its own text and
// no more. Save zips the parts into the file.
//
// Text is written as XML text: markup characters are escaped and the
// characters XML 1.0 cannot carry are dropped, so that every document opens.
// A TAB in a run is a tab, a line feed a line break, a carriage return is
// dropped.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace docx {

// Sizes in twentieths of a point (twips), as WordprocessingML has them.
constexpr int TwipsOfCentimetres(double cm)
{
    return int(cm * 1440.0 / 2.54 + 0.5);
}

struct TRunFormat
{
    bool bold = false;
    bool italic = false;
    // The font size in points; 0 keeps the document's.
    int points = 0;
    // "RRGGBB"; empty keeps the automatic colour.
    QString colour;
};

enum class TAlignment : quint8 { Left, Right, Justify };
enum class TBorder : quint8 { None, Top, Bottom };

struct TParagraphFormat
{
    TAlignment alignment = TAlignment::Left;
    // A single line above or below the paragraph.
    TBorder border = TBorder::None;
    // Space before the paragraph, in points.
    int spaceBefore = 0;
    // The paragraph's lines stay together on one page.
    bool keepLines = false;
    // The size of the paragraph mark, in points; 0 keeps the document's.
    int points = 0;
};

struct TCellFormat
{
    // Background "RRGGBB"; empty for none.
    QString shading;
    // The number of grid columns the cell spans.
    int span = 1;
};

enum class TField : quint8 { Page, NumPages };

class TDocxWriter
{
public:
    enum class TPart : quint8 { Header, Footer, Body };

    // The document's font and size, for every run that does not say.
    TDocxWriter(const QString &fontName, int points);

    // The body's text in two columns: the second of the given width, the
    // first the rest of the text width less the spacing; no line between.
    void SetTwoColumns(int secondColumnTwips, int spacingTwips);
    // The page's text width (A4 portrait, its margins) in twips.
    static int TextWidth();

    // Where the following pieces go; each part starts empty.
    void Select(TPart part);

    // Starts a paragraph (ending the one open).
    void Paragraph(const TParagraphFormat &format = {});
    // Text in the open paragraph (one is opened when none is).
    void Run(QStringView text, const TRunFormat &format = {});
    // A field that the word processor computes, shown as "1" until it does.
    void Field(TField field, const TRunFormat &format = {});

    // A table without borders whose grid has these column widths.
    void BeginTable(const QList<int> &columnTwips);
    void Row();
    void Cell(const TCellFormat &format = {});
    void EndTable();

    // The body as written so far (the document part's XML without its end).
    const QByteArray &BodyXml() const { return m_parts[int(TPart::Body)].xml; }

    // Writes the document, once its pieces are all there; false with the
    // reason when the file cannot be written (a file that was there then
    // stays as it was).
    bool Save(const QString &fileName, QString *why = nullptr);

private:
    struct PartXml
    {
        QByteArray xml;
        bool paragraphOpen = false;
        bool cellOpen = false;
        bool cellHasParagraph = false;
        bool rowOpen = false;
        bool tableOpen = false;
        // The last piece was a table: a part ends with a paragraph.
        bool endsWithTable = false;
    };
    PartXml &part() { return m_parts[int(m_current)]; }
    void closeParagraph();
    void closeCell();
    void closeRow();
    // Ends every open piece of a part and gives its content.
    QByteArray finish(TPart which);
    QByteArray runProperties(const TRunFormat &format) const;
    QByteArray sectionProperties() const;
    QByteArray styles() const;

    QString m_fontName;
    int m_points;
    int m_secondColumn = 0;
    int m_columnSpacing = 0;
    TPart m_current = TPart::Body;
    PartXml m_parts[3];
};

// The text as XML character data, UTF-8: "&", "<", ">" and '"' escaped, the
// characters XML 1.0 cannot carry left out.
void AppendXmlText(QByteArray &out, QStringView text);

} // namespace docx
