// Feeds arbitrary bytes to the XML guard, and whatever it lets through to Qt's reader: what the reader
// then meets must be within the limits the guard promised (no document type, no element with more
// attributes, no deeper nesting, no longer name or value), and an encoding the reader reads in the
// declaration must be one the guard read there, else the fuzzer stops on it.
#include "qel_tools/core/XmlGuard.h"

#include <QXmlStreamReader>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vx;

namespace {

void readWithin(const QByteArray& bytes, const XmlLimits& limits)
{
    if (XmlGuard::inspect(bytes, limits))
        return;
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            if (!reader.documentEncoding().isEmpty() && XmlGuard::detectedEncoding(bytes) == QStringConverter::Utf8
                && !XmlGuard::declaredEncodings(bytes).contains(reader.documentEncoding().toLatin1()))
                std::abort();
            break;
        case QXmlStreamReader::DTD:
            if (!limits.allowPlainDocumentType || !reader.entityDeclarations().isEmpty())
                std::abort();
            break;
        case QXmlStreamReader::StartElement: {
            const QXmlStreamAttributes attributes = reader.attributes();
            if (++depth > limits.maxDepth || attributes.size() > limits.maxAttributes
                || reader.qualifiedName().size() > limits.maxNameBytes)
                std::abort();
            for (const QXmlStreamAttribute& attribute : attributes) {
                if (attribute.qualifiedName().size() > limits.maxNameBytes
                    || attribute.value().size() > limits.maxValueBytes)
                    std::abort();
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::EntityReference:
            // Without a document type no entity but the predefined ones exists; behind a plain one Qt
            // reports a reference it cannot resolve, and expands nothing.
            if (!limits.allowPlainDocumentType)
                std::abort();
            break;
        default:
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Small limits, so that short inputs reach them.
    XmlLimits small;
    small.maxAttributes = 4;
    small.maxNameBytes = 8;
    small.maxValueBytes = 16;
    small.maxDepth = 4;
    readWithin(bytes, small);
    small.allowPlainDocumentType = true;
    readWithin(bytes, small);
    readWithin(bytes, XmlLimits());
    return 0;
}
