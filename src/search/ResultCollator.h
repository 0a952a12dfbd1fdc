#pragma once

// The order of result keys: case-insensitive and locale-aware, the order of
// Qt's QCollator for the same locale, case-insensitive, counting punctuation.
// The keys are made by ICU directly, so that the list can keep the first
// bytes of a key in less memory than Qt's whole keys take.
//
// Most result keys are plain ASCII: for those, the key bytes and the
// comparison come from a table of each character's weight, read from the
// collator when it is made and checked against it there. A text holding a
// character the table cannot stand for in this locale (a letter of one of
// its contractions, a control character, one with more than one weight or a
// secondary weight of its own) goes to ICU, and so does every text where the
// table fails its check.

#include <QByteArray>
#include <QStringView>

#include <cstdint>
#include <memory>

class ResultCollator
{
public:
    enum class PlainTexts { FromTable, ByCollator };

    // For an ICU locale name ("de_CH"). ByCollator asks ICU about every text:
    // what the table is checked against.
    explicit ResultCollator(const QByteArray &locale, PlainTexts plain = PlainTexts::FromTable);
    ~ResultCollator();
    ResultCollator(const ResultCollator &) = delete;
    ResultCollator &operator=(const ResultCollator &) = delete;

    // As Qt does: an empty text comes first, whatever the other holds.
    int compare(QStringView a, QStringView b) const;

    struct KeyPart
    {
        int size = 0;
        // Made from the table: the text compares by compareFromTable.
        bool fromTable = false;
    };
    // The first count bytes of the text's key (fewer when the key is
    // shorter) written to out, and how many; the bytes of out after them
    // may have been written too. Such parts order as the texts do.
    KeyPart keyPart(QStringView text, uint8_t *out, int count) const;
    // compare for two texts whose key parts were made from the table,
    // without looking at their characters again.
    int compareFromTable(QStringView a, QStringView b) const;
    // compare for two texts of which one at least had its key part made
    // otherwise: neither is scanned for whether the table could weigh it.
    int compareByCollator(QStringView a, QStringView b) const;

private:
    struct Private;
    std::unique_ptr<const Private> d;
};
