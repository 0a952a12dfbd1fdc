#include "search/ResultCollator.h"

#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/uiter.h>
#include <unicode/uniset.h>
#include <unicode/uset.h>

#include <QString>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Key bytes after the primary weights of up to this many plain characters
// are read from the collator: more characters fill a key part of this many
// bytes with their primary weights alone (each takes a byte at least).
constexpr int kTailTexts = 32;

struct UCollatorDeleter
{
    void operator()(UCollator *collator) const { ucol_close(collator); }
};
using CollatorHandle = std::unique_ptr<UCollator, UCollatorDeleter>;

struct USetDeleter
{
    void operator()(USet *set) const { uset_close(set); }
};
using SetHandle = std::unique_ptr<USet, USetDeleter>;

// Without ICU's data: the case-folded text's code points.
QByteArray fallbackKey(QStringView text)
{
    return text.toString().toCaseFolded().toUtf8();
}

int compareBytes(const QByteArray &a, const QByteArray &b)
{
    const int c = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int icuKeyPart(const UCollator *collator, QStringView text, uint8_t *out, int count)
{
    UCharIterator it;
    uiter_setString(&it, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    uint32_t state[2] = {0, 0};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t size = ucol_nextSortKeyPart(collator, &it, state, out, count, &status);
    return U_SUCCESS(status) ? size : 0;
}

// The whole key, in parts as the list makes its first one.
QByteArray icuKey(const UCollator *collator, QStringView text)
{
    QByteArray key;
    UCharIterator it;
    uiter_setString(&it, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    uint32_t state[2] = {0, 0};
    for (;;) {
        // ICU makes each part by going through the text again from its
        // start: parts large enough for most keys at once.
        uint8_t part[1024];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t size =
            ucol_nextSortKeyPart(collator, &it, state, part, int32_t(sizeof part), &status);
        if (U_FAILURE(status))
            return QByteArray();
        key.append(reinterpret_cast<const char *>(part), size);
        if (size < int32_t(sizeof part))
            return key;
    }
}

using AsciiSet = std::array<bool, 128>;

// The ASCII characters of the set's strings added to chars; false when the
// set cannot be read.
bool addAsciiOfStrings(const USet *set, AsciiSet &chars)
{
    for (int32_t i = 0; i < uset_getItemCount(set); ++i) {
        UChar32 start = 0;
        UChar32 end = 0;
        std::array<UChar, 64> text{};
        UErrorCode status = U_ZERO_ERROR;
        const int32_t size =
            uset_getItem(set, i, &start, &end, text.data(), int32_t(text.size()), &status);
        if (U_FAILURE(status))
            return false;
        for (int32_t k = 0; k < size; ++k)
            if (text[size_t(k)] < 128)
                chars[text[size_t(k)]] = true;
    }
    return true;
}

// The ASCII characters of the collator's contractions that begin with one of
// the characters given: asked of ICU character by character, as its
// alphabetic index does, where listing every contraction of the collator
// takes long. False when ICU cannot tell.
bool addAsciiOfContractions(const UCollator *collator, const AsciiSet &starts, AsciiSet &chars)
{
    const icu::RuleBasedCollator *rules = icu::RuleBasedCollator::rbcFromUCollator(collator);
    if (!rules)
        return false;
    icu::UnicodeSet contractions;
    UErrorCode status = U_ZERO_ERROR;
    for (char16_t ch = 0; ch < 128; ++ch)
        if (starts[ch])
            rules->internalAddContractions(ch, contractions, status);
    return U_SUCCESS(status) && addAsciiOfStrings(contractions.toUSet(), chars);
}

} // namespace

// For each ASCII character, its primary weight: its bytes (one to four) and
// their count, 0 for a character left to ICU. Then the bytes that follow the
// primary weights of n plain characters (the level separator and the
// secondary weights, all common), for n up to kTailTexts.
struct ResultCollator::Private
{
    CollatorHandle collator;
    bool table = false;
    std::array<std::array<uint8_t, 4>, 128> weight{};
    std::array<uint8_t, 128> weightSize{};
    std::array<QByteArray, kTailTexts + 1> tails;
    // Plain characters that a contraction of the collator beginning with a
    // plain character holds, or a string of the locale's tailoring (a
    // context too): the weights of one before other characters may not be
    // its own. A context of one plain character before another (ICU's root
    // gives "\u00B7" after "l" a weight of its own) is left to ICU, which
    // weighs the rest of a text from the plain character before it.
    AsciiSet contracting{};

    bool plain(QStringView text) const
    {
        for (const QChar ch : text) {
            const char16_t c = ch.unicode();
            if (c >= 128 || weightSize[c] == 0)
                return false;
        }
        return true;
    }
    // The primary weights of a plain text.
    QByteArray primaries(QStringView text) const
    {
        QByteArray bytes;
        for (const QChar ch : text)
            bytes.append(reinterpret_cast<const char *>(weight[ch.unicode()].data()),
                         weightSize[ch.unicode()]);
        return bytes;
    }
    void readTable();
};

void ResultCollator::Private::readTable()
{
    const UCollator *c = collator.get();
    // The primary weight of each character alone, and what follows it.
    std::array<QByteArray, 128> after;
    for (char16_t ch = 0x20; ch < 0x7F; ++ch) {
        const QByteArray key = icuKey(c, QStringView(&ch, 1));
        // Weight bytes are above the level separator, 1.
        const qsizetype separator = key.indexOf('\x01');
        if (separator < 1 || separator > 4)
            continue;
        std::memcpy(weight[ch].data(), key.constData(), size_t(separator));
        weightSize[ch] = uint8_t(separator);
        after[ch] = key.mid(separator);
    }
    // Characters of the locale's own contractions and prefixes made only of
    // ASCII (a Czech "ch", a Danish "aa") are not weighed one by one. ICU's
    // root has none such: a locale's tailoring names them all.
    UErrorCode status = U_ZERO_ERROR;
    const SetHandle tailored(ucol_getTailoredSet(c, &status));
    if (U_FAILURE(status))
        return;
    for (int32_t i = 0; i < uset_getItemCount(tailored.get()); ++i) {
        UChar32 start = 0;
        UChar32 end = 0;
        std::array<UChar, 64> text{};
        UErrorCode s = U_ZERO_ERROR;
        const int32_t size =
            uset_getItem(tailored.get(), i, &start, &end, text.data(), int32_t(text.size()), &s);
        if (U_FAILURE(s))
            return;
        if (size > 1 &&
            std::all_of(text.begin(), text.begin() + size, [](UChar ch) { return ch < 128; }))
            for (int32_t k = 0; k < size; ++k)
                weightSize[text[size_t(k)]] = 0;
    }
    // The reference: a letter of a one-byte weight, whose secondary weight
    // the others must share.
    char16_t reference = 0;
    for (char16_t ch = u'a'; ch <= u'z' && !reference; ++ch)
        if (weightSize[ch] == 1)
            reference = ch;
    if (!reference)
        return;
    for (char16_t ch = 0x20; ch < 0x7F; ++ch)
        if (weightSize[ch] != 0 && after[ch] != after[reference])
            weightSize[ch] = 0;

    // A comparison goes character by character: no weight may begin another.
    for (int a = 0; a < 128; ++a) {
        for (int b = 0; b < 128; ++b) {
            const int shorter = std::min(weightSize[a], weightSize[b]);
            if (weightSize[a] < weightSize[b] && shorter > 0 &&
                std::memcmp(weight[a].data(), weight[b].data(), size_t(shorter)) == 0)
                return;
        }
    }

    const QChar ref(reference);
    for (int n = 1; n <= kTailTexts; ++n) {
        const QString text(n, ref);
        const QByteArray key = icuKey(c, text);
        if (!key.startsWith(primaries(text)))
            return;
        tails[size_t(n)] = key.mid(n * weightSize[reference]);
    }
    // Each character after each other: ICU's whole key is the weights one
    // after the other, and a text's key depends on its length alone past
    // them.
    const int plainCount = int(std::count_if(weightSize.begin(), weightSize.end(),
                                             [](uint8_t size) { return size != 0; }));
    const QString refs(2 * plainCount, ref);
    const QByteArray pairsTail = icuKey(c, refs).mid(refs.size() * weightSize[reference]);
    for (char16_t a = 0x20; a < 0x7F; ++a) {
        if (weightSize[a] == 0)
            continue;
        QString pairs;
        for (char16_t b = 0x20; b < 0x7F; ++b)
            if (weightSize[b] != 0) {
                pairs += QChar(a);
                pairs += QChar(b);
            }
        if (icuKey(c, pairs) != primaries(pairs) + pairsTail)
            return;
        const QString two = QString(QChar(a)) + ref;
        if (icuKey(c, two) != primaries(two) + tails[2])
            return;
    }
    AsciiSet plainChars{};
    for (int ch = 0; ch < 128; ++ch)
        plainChars[size_t(ch)] = weightSize[size_t(ch)] != 0;
    if (!addAsciiOfContractions(c, plainChars, contracting) ||
        !addAsciiOfStrings(tailored.get(), contracting))
        return;
    table = true;
}

ResultCollator::ResultCollator(const QByteArray &locale, PlainTexts plain)
{
    auto p = std::make_unique<Private>();
    UErrorCode status = U_ZERO_ERROR;
    p->collator.reset(ucol_open(locale.constData(), &status));
    if (U_FAILURE(status))
        p->collator.reset();
    if (p->collator) {
        // As Qt's QCollator sets up its own for a case-insensitive order
        // that counts punctuation.
        const auto set = [&p](UColAttribute attribute, UColAttributeValue value) {
            UErrorCode s = U_ZERO_ERROR;
            ucol_setAttribute(p->collator.get(), attribute, value, &s);
        };
        set(UCOL_NORMALIZATION_MODE, UCOL_ON);
        set(UCOL_STRENGTH, UCOL_SECONDARY);
        set(UCOL_NUMERIC_COLLATION, UCOL_OFF);
        set(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE);
        if (plain == PlainTexts::FromTable)
            p->readTable();
    }
    d = std::move(p);
}

ResultCollator::~ResultCollator() = default;

int ResultCollator::compare(QStringView a, QStringView b) const
{
    if (d->table && d->plain(a) && d->plain(b))
        return compareFromTable(a, b);
    return compareByCollator(a, b);
}

int ResultCollator::compareByCollator(QStringView a, QStringView b) const
{
    if (a.isEmpty())
        return b.isEmpty() ? 0 : -1;
    if (b.isEmpty())
        return 1;
    if (!d->collator)
        return compareBytes(fallbackKey(a), fallbackKey(b));
    return ucol_strcoll(d->collator.get(), reinterpret_cast<const UChar *>(a.utf16()),
                        int32_t(a.size()), reinterpret_cast<const UChar *>(b.utf16()),
                        int32_t(b.size()));
}

int ResultCollator::compareFromTable(QStringView a, QStringView b) const
{
    // The first weight that differs decides (no weight begins another); past
    // the shorter text's weights its key has the level separator, below any
    // weight; equal weights make equal keys.
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y)
            continue;
        const int c = std::memcmp(d->weight[x].data(), d->weight[y].data(),
                                  std::min(d->weightSize[x], d->weightSize[y]));
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

ResultCollator::KeyPart ResultCollator::keyPart(QStringView text, uint8_t *out, int count) const
{
    if (!d->collator) {
        const QByteArray key = fallbackKey(text);
        const int size = int(std::min<qsizetype>(key.size(), count));
        std::memcpy(out, key.constData(), size_t(size));
        return {size, false};
    }
    if (d->table && !text.isEmpty()) {
        // The weights of the plain characters the text begins with.
        int size = 0;
        qsizetype plainCount = 0;
        for (; plainCount < text.size() && size < count; ++plainCount) {
            const char16_t c = text[plainCount].unicode();
            if (c >= 128 || d->weightSize[c] == 0)
                break;
            // Byte by byte: most weights are one byte.
            const int n = std::min<int>(d->weightSize[c], count - size);
            for (int k = 0; k < n; ++k)
                out[size + k] = d->weight[c][size_t(k)];
            size += n;
        }
        const QStringView rest = text.sliced(plainCount);
        if (rest.isEmpty() && size < count && text.size() <= kTailTexts) {
            const QByteArray &tail = d->tails[size_t(text.size())];
            const int n = std::min(int(tail.size()), count - size);
            std::memcpy(out + size, tail.constData(), size_t(n));
            return {size + n, true};
        }
        if (rest.isEmpty() && size == count)
            return {size, true};
        // Past plain characters that no contraction joins to what follows,
        // ICU's key of the rest goes on from their weights, as long as its
        // primary weights go: its other levels are the whole text's. ICU
        // weighs the rest from the last plain character on, whose weight
        // it must give as the table does: the rest's first character may
        // weigh otherwise after it.
        const char16_t last = plainCount > 0 ? text[plainCount - 1].unicode() : 0;
        if (!rest.isEmpty() && plainCount > 0 && !d->contracting[last]) {
            if (size == count)
                return {size, d->plain(rest)};
            const int lastSize = d->weightSize[last];
            const int from = size - lastSize;
            const int n = icuKeyPart(d->collator.get(), text.sliced(plainCount - 1), out + from,
                                     count - from);
            // The level separator, 1, is below any weight byte.
            if (n == count - from &&
                std::memcmp(out + from, d->weight[last].data(), size_t(lastSize)) == 0 &&
                !std::memchr(out + size, 1, size_t(count - size)))
                return {count, false};
        }
    }
    return {icuKeyPart(d->collator.get(), text, out, count), false};
}
