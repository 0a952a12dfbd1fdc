/*
 * Cuts an address at every "?" and "&" into parts that keep the separator leading them, edits that
 * list and joins it back, so the text between separators comes out unchanged. Split and WithKey
 * take the key parts out through removeKeys; WithKey then puts one new key part where the first
 * stood, and Deciphered rewrites the key values in place.
 */
#include "platform/UrlKey.h"

#include "platform/Vigenere.h"

#include <QList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace urlkey {

namespace {

const QString kKeyName = u"key="_s;

struct TUrlPart
{
    QChar separator; // "?" or "&"; none before the first part
    QString text;
};

// "a?b=1&key=X" gives {none,"a"}, {"?","b=1"}, {"&","key=X"}; an empty url gives one empty part.
QList<TUrlPart> partsOf(const QString &url)
{
    QList<TUrlPart> parts;
    TUrlPart part;
    for (const QChar c : url) {
        if (c == u'?' || c == u'&') {
            parts.append(part);
            part = {c, QString()};
        } else {
            part.text += c;
        }
    }
    parts.append(part);
    return parts;
}

QString joined(const QList<TUrlPart> &parts)
{
    QString url;
    for (const TUrlPart &part : parts) {
        if (!part.separator.isNull())
            url += part.separator;
        url += part.text;
    }
    return url;
}

bool isKey(const QList<TUrlPart> &parts, qsizetype i)
{
    // Part 0 is the address before any separator and is never a parameter; the name is matched
    // with its case.
    return i > 0 && parts.at(i).text.startsWith(kKeyName);
}

// Takes the key parts out; a "?" that led one passes to the part after it.
// Returns the index the first one had, or -1.
qsizetype removeKeys(QList<TUrlPart> &parts, QString *firstKey)
{
    qsizetype first = -1;
    QList<TUrlPart> kept;
    QChar carried;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (isKey(parts, i)) {
            if (first < 0) {
                first = kept.size();
                if (firstKey)
                    *firstKey = parts.at(i).text.mid(kKeyName.size());
            }
            // "a?key=X&b=1" becomes "a?b=1": the "?" of the dropped part is handed to "b=1".
            if (parts.at(i).separator == u'?')
                carried = u'?';
            continue;
        }
        TUrlPart part = parts.at(i);
        if (!carried.isNull()) {
            part.separator = carried;
            carried = QChar();
        }
        kept.append(part);
    }
    parts = kept;
    return first;
}

} // namespace

TSplitUrl Split(const QString &url)
{
    QList<TUrlPart> parts = partsOf(url);
    TSplitUrl split;
    split.HasKey = removeKeys(parts, &split.Key) >= 0;
    split.Address = joined(parts);
    return split;
}

QString WithKey(const QString &url, const QString &key)
{
    QList<TUrlPart> parts = partsOf(url);
    qsizetype at = removeKeys(parts, nullptr);
    if (key.isEmpty())
        return joined(parts);
    if (at < 0)
        at = parts.size();
    TUrlPart part{u'?', kKeyName + key};
    // "a?key=X&b=1" with key K: the kept parts are "a" and "?b=1", and at is 1; the new part takes
    // the "?" and "b=1" gets "&", giving "a?key=K&b=1".
    if (at < parts.size()) {
        part.separator = parts.at(at).separator;
        parts[at].separator = u'&';
    } else if (std::any_of(parts.cbegin(), parts.cend(),
                           [](const TUrlPart &p) { return p.separator == u'?'; })) {
        // Appended at the end, the key gets "&" when a "?" already stands before it, else "?".
        part.separator = u'&';
    }
    parts.insert(at, part);
    return joined(parts);
}

QString Deciphered(const QString &url, const QString &cipherKey)
{
    QList<TUrlPart> parts = partsOf(url);
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (isKey(parts, i))
            parts[i].text =
                kKeyName + vigenere::Decrypt(parts.at(i).text.mid(kKeyName.size()), cipherKey);
    return joined(parts);
}

} // namespace urlkey
