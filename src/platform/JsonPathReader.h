#pragma once

// Reads values of a parsed JSON document by path: member names joined by "."
// and array elements as "[n]" (n from 0), as in "metadata.title[0]._text",
// "metadata.partOf[0].document.$ref" or "[0].metadata.title". A read always
// yields text: a string gives its characters, a number, boolean, object or
// array its compact JSON text, null and a path that leads nowhere (or is not
// well formed) the empty text. Member order is kept as in the document.

#include <QString>

#include <functional>
#include <memory>

class JsonIndex;

class JsonPathReader
{
public:
    JsonPathReader();
    // Reads a document parsed already (nothing parsed when it is null).
    explicit JsonPathReader(std::shared_ptr<const JsonIndex> document);
    ~JsonPathReader();
    JsonPathReader(const JsonPathReader &) = delete;
    JsonPathReader &operator=(const JsonPathReader &) = delete;

    // Parses the text; false (and an empty document) when it is not JSON or
    // is nested deeper than 256 levels. Time and memory stay linear in the
    // text, however many members an object has; the text is kept whole.
    bool parse(const QString &text);
    bool parse(const QByteArray &utf8);
    bool isParsed() const;
    // Where parsing stopped, for messages and logs.
    QString parseError() const;

    QString text(const QString &path) const;
    // Whether text(path) would not be empty, without writing the value out
    // (an object or an array of millions of values).
    bool hasText(const QString &path) const;
    // The whole document written again for reading: each member and element
    // on a line of its own, two blanks deeper per level, members in their
    // order. Empty when nothing is parsed.
    QString indentedText() const;
    // The number of elements of the array at path, -1 when there is none.
    int arraySize(const QString &path) const;

    // The parsed document, to be kept or shown without parsing it again;
    // null when nothing is parsed.
    std::shared_ptr<const JsonIndex> document() const;

    // A value made fit for one field line: line breaks and tabs become
    // blanks, other control characters go, so that no value from outside
    // can add a line of its own.
    static QString OneLine(const QString &value);

    // Called with every path read and the text it gave (a trace of what a
    // conversion looks at); empty by default.
    std::function<void(const QString &path, const QString &value)> onRead;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
