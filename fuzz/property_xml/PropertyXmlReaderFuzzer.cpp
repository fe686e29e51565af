// Feeds arbitrary bytes to the project file's path: XML parsing, reading into a property tree that
// uses every kind of property, and writing the result back.
#include "SampleTree.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/XmlTools.h"
#include "qel_tools/property/PropertyXMLReader.h"
#include "qel_tools/property/PropertyXMLWriter.h"

#include <cstddef>
#include <cstdint>

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    sample::Project project;
    sample::BlobStore store;
    store.blobs.insert(QStringLiteral("blob-1"), qCompress(QByteArray("payload"), -1));
    try {
        QDomDocument document;
        XmlAttributeOrder order;
        XmlTools::parseOrThrow(document, bytes, &order, QStringLiteral("fuzz.vx3d"));
        sample::Factory factory(&project, &store);
        PropertyXMLReader reader(&project, &factory);
        reader.readFromXML(&project, document.documentElement(), QStringLiteral("/base/folder"));
    } catch (const Error&) {
        // Refused input is the expected outcome for most inputs.
    }
    PropertyXMLWriter writer(QStringLiteral("/base/folder"), &store);
    XmlAttributeOrder order;
    XmlTools::serialize(writer.writeToXML(&project), &order, {}, 4);
    return 0;
}
