// Transformation scripts from outside (the "T_*.xml" files a site profile
// names): any datapacket runs, is skipped or stops with its error, on a small
// record; whatever its rows do, the record's text ends within what one
// ISO 2709 record adds to it.

#include "FuzzCheck.h"

#include "search/uZ3950compo.h"

#include "iso2709/Iso2709Layout.h"
#include "platform/ClientDataSet.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/uVikNotice.h"
#include "search/uZ3950compo_transform.h"

#include <cstdint>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString folder = fuzzFolder();
    static const bool quiet = [] {
        SetMessageSink([](const QString &) {});
        return true;
    }();
    Q_UNUSED(quiet);
    fuzzFile(u"T_fuzz.xml"_s, data, size);

    static TZ3950 z;
    z.CfgFilePath = folder;
    TClientDataSet &profiles = *z.Notice->CfgTable();
    if (!profiles.Active()) {
        profiles.DeclareFields({{u"HostName"_s, TFieldType::WideString, 40},
                                {u"FieldsToAdd"_s, TFieldType::WideMemo}});
        profiles.CreateDataSet();
        profiles.Append();
        profiles.FieldByName(u"HostName"_s).SetAsString(u"FUZZ"_s);
        profiles.FieldByName(u"FieldsToAdd"_s).SetAsString(u"#SCRIPTFILE=T_fuzz.xml\r\n"_s);
        profiles.Post();
    }
    profiles.First();

    const QString record = u"001 R1\r\n100 1  $a Auteur, Jean\r\n245 10 $a Titre x / $c Jean "
                           u"Auteur\r\n260    $a Paris : $b Editeur, $c 2001\r\n500    $a x"_s;
    QString text = record;
    QString leader = u"00000nam a2200000 i 4500"_s;
    z.Notice->TextMARC() = rtl::SplitListText(text);
    z.TransformScript(text, leader, z);
    FUZZ_CHECK(TTransform::TextSize(rtl::SplitListText(text)) <=
               TTransform::TextSize(rtl::SplitListText(record)) + iso2709::MaxRecordLength);
    return 0;
}
