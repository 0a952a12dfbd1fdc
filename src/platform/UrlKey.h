#pragma once

// The service key in an address of the ini file (the Google Books address
// under "EXTERNAL DATAS"): the value of its "key" parameter is stored
// enciphered with the ini's cipher key, the rest of the address is plain.
// Parameters are the parts after the first that begin after a "?" or "&";
// the one named "key" (that case) holds the key.

#include <QString>

namespace urlkey {

struct TSplitUrl
{
    // The address without its key parameters.
    QString Address;
    // The value of its first key parameter, as it stands; empty when none.
    QString Key;
    bool HasKey = false;
};

TSplitUrl Split(const QString &url);
// url with its key parameters replaced by one "key=" + key at the place of
// the first (appended when there was none), or removed when key is empty.
QString WithKey(const QString &url, const QString &key);
// The address requests use: every key parameter deciphered.
QString Deciphered(const QString &url, const QString &cipherKey);

} // namespace urlkey
