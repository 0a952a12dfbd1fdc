// One MARCXML record made into MARC text lines, for the searches that
// receive MARCXML.

#include "search/uZ3950compo.h"

#include "platform/ClientDataSet.h"
#include "platform/MessageSink.h"
#include "platform/RtlText.h"
#include "record/mirtXMLCursor.h"

using namespace Qt::StringLiterals;

QString TZ3950::XMLToMarc(const QString &res)
{
    const QString xml = rtl::Trim(res);
    if (!xml.startsWith(u'<'))
        return xml;
    TClientDataSet *table = Notice->CfgTable();
    // Moves the configuration table to the row for this host, but only when the table is open and
    // has a HOSTNAME column; whether Locate finds a row is not checked.
    if (table && table->Active() && table->FindField(u"HOSTNAME"_s))
        table->Locate(u"HOSTNAME"_s, QVariant(HostName));

    QString result;
    TXMLCursor cursor;
    try {
        cursor.LoadXML(xml);
    } catch (const EXMLCursorError &) {
        const QString message = u"XML transformation error"_s;
        ShowMessage(message);
        SetException(message);
        Terminated = true;
        return {};
    }
    Notice->SetLeader(cursor.GetValue(u"leader"_s));
    // All control fields are written before all data fields, whatever their order in the XML.
    for (XMLCursorPtr field = cursor.Select(u"controlfield"_s); !field->Eof(); field->Next())
        result += field->GetValue(u"@tag"_s) + u' ' + field->GetValue(u"."_s) + u'\n';
    for (XMLCursorPtr field = cursor.Select(u"datafield"_s); !field->Eof(); field->Next()) {
        const QString ind1 = field->GetValue(u"@ind1"_s);
        const QString ind2 = field->GetValue(u"@ind2"_s);
        // A blank indicator becomes a space, so tag 245 with ind1 "1" and no ind2 gives "245 1  ".
        QString line = field->GetValue(u"@tag"_s) + u' ' + (ind1.isEmpty() ? u" "_s : ind1) +
                       (ind2.isEmpty() ? u" "_s : ind2) + u' ';
        for (XMLCursorPtr subfield = field->Select(u"subfield"_s); !subfield->Eof();
             subfield->Next()) {
            const QString value = subfield->GetValue(u"."_s);
            // Subfields with empty text are dropped, so "$a Title" becomes "$a Title " with a
            // trailing space.
            if (!value.isEmpty())
                line += u'$' + subfield->GetValue(u"@code"_s) + u' ' + value + u' ';
        }
        result += line + u'\n';
    }
    if (Notice->Memo)
        Notice->Memo->setLines(rtl::SplitListText(xml));
    return result;
}
