#include "record/XmlFormat.h"

#include "platform/LibXml.h"

using namespace Qt::StringLiterals;

namespace xmlformat {

QString Indented(const QString &xml, QString *error)
{
    const QByteArray utf8 = xml.toUtf8();
    libxml::XmlDocPtr doc(xmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8",
                                        libxml::OutsideParseOptions | XML_PARSE_NOBLANKS));
    if (!doc) {
        if (error) {
            const xmlError *last = xmlGetLastError();
            *error = last && last->message ? QString::fromUtf8(last->message).trimmed()
                                           : u"The text is not XML."_s;
        }
        return {};
    }
    xmlChar *memory = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &memory, &size, "UTF-8", 1);
    const libxml::XmlCharPtr owned(memory);
    return memory ? QString::fromUtf8(reinterpret_cast<const char *>(memory), size) : QString();
}

} // namespace xmlformat
