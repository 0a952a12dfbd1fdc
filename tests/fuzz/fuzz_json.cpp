// The JSON record conversion: any answer is converted or reported as
// unparsable, the record always ends with exactly one 008 field, and its
// MARC text is written as ISO 2709 or refused with the codec's own error.

#include "FuzzCheck.h"

#include "record/UCustomNotice.h"
#include "record/UCustomNotice_codecs.h"
#include "record/uVikNotice_json.h"

#include "platform/MessageSink.h"
#include "platform/RtlText.h"

#include <QRegularExpression>

#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzFolder();
    // Message boxes of the conversion go nowhere.
    static const bool quiet = [] {
        SetMessageSink([](const QString &) {});
        return true;
    }();
    Q_UNUSED(quiet);

    // Related records are looked up in a table of one answer, not on the
    // network.
    TDocumentService service;
    service.URL = u"https://documents.invalid/api/documents/"_s;
    service.Title = [](const QString &, const QString &, int, QString *) {
        return std::optional<QString>(u"Hôte"_s);
    };

    TCustomNotice N;
    const QStringList json = rtl::SplitListText(QString::fromUtf8(fuzzBytes(data, size)));
    const QString result = jsonrecord::JSONToMarc(N, json, service);
    FUZZ_CHECK(N.TextMARC().filter(QRegularExpression(u"^008 "_s)).size() == 1);
    for (const QString &line : rtl::SplitListText(result))
        FUZZ_CHECK(!line.startsWith(u"008 "_s));

    QStringList lines = N.TextMARC();
    try {
        N.ISO2709(nullptr, lines, true);
    } catch (const ERecordCodecError &) {
    }
    N.NubError.clear();
    return 0;
}
