/*
 * Checks the XML form of a property tree in both directions. Sample projects are written to bytes
 * together with a blob store and read back through a factory, then compared as bytes, as single
 * lines or as values. Table-driven tests cover input that is accepted with a fallback value and
 * input that ends in an exact error text. The helpers share one base folder, and a document with
 * binary data can only be read back with the store it was written to.
 */
#include "PropertyTestSupport.h"
#include "SampleTree.h"

#include "qel_tools/core/XmlTools.h"
#include "qel_tools/property/PropertyByteArray.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyList.h"
#include "qel_tools/property/PropertyPreset.h"
#include "qel_tools/property/PropertyXMLReader.h"
#include "qel_tools/property/PropertyXMLWriter.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

// File names are made relative to this folder on writing and resolved against it on reading, so
// both helpers must use the same one: /a/b/c/d.png is stored as c/d.png and comes back whole.
const QString kBase = QStringLiteral("/a/b");

// Binary values land in the store and only their ids in the returned text, so a caller that wants
// to read the bytes back has to keep the store too.
QByteArray bytesOf(Property* root, sample::BlobStore* store)
{
    PropertyXMLWriter writer(kBase, store);
    XmlAttributeOrder order;
    return XmlTools::serialize(writer.writeToXML(root), &order, {}, 4);
}

// Reads into the project as it stands and lets parse and read errors through to the caller. What
// was read before an error remains in the project, so use a fresh one for each document.
void readInto(sample::Project& project, const QByteArray& bytes, const sample::BlobStore& store)
{
    QDomDocument document;
    XmlTools::parseOrThrow(document, bytes, nullptr, QStringLiteral("test"));
    sample::Factory factory(&project, &store);
    PropertyXMLReader reader(&project, &factory);
    reader.readFromXML(&project, document.documentElement(), kBase);
}

// Works without a blob store, which is enough for leaves whose value fits in the element itself; a
// byte array would make the writer throw.
QDomElement writtenElement(Property* property)
{
    PropertyXMLWriter writer(kBase, nullptr);
    return writer.writeToXML(property).documentElement();
}

} // namespace

// Comparing the second output with the first finds a loss in either direction without listing the
// values. Numbers pass although their text is rounded, because the rounded value is written as the
// same text again.
TEST(PropertyXml, WriteReadWriteIsByteIdenticalForEveryKind)
{
    sample::Project source;
    sample::fill(source);
    sample::BlobStore store;
    const QByteArray first = bytesOf(&source, &store);

    sample::Project copy;
    readInto(copy, first, store);
    // Loading is not an edit: it must leave no step behind, or undo could take a freshly loaded
    // project apart.
    EXPECT_TRUE(copy.undoStack()->isClean());
    EXPECT_EQ(copy.undoStack()->count(), 0);
    // A separate store makes the blob comparison meaningful, since it starts empty and holds only
    // what the copy wrote.
    sample::BlobStore secondStore;
    const QByteArray second = bytesOf(&copy, &secondStore);
    EXPECT_EQ(second.toStdString(), first.toStdString());
    EXPECT_EQ(secondStore.blobs, store.blobs);

    // The shared preset is the collection's object, found although the collections come first.
    auto* line = copy.property<PropertyReference>(QStringLiteral("line"));
    EXPECT_EQ(line->value(), copy.presetCollectionByName(QStringLiteral("style"))->preset(QStringLiteral("thin")));
    // The id comes back through the datafile attribute, which lets the second pass store its blob
    // under the same name.
    EXPECT_EQ(copy.property<PropertyByteArray>(QStringLiteral("payload"))->uniqueId(), QStringLiteral("blob-1"));
}

TEST(PropertyXml, DocumentFormOfTheSampleProject)
{
    sample::Project project;
    sample::fill(project);
    sample::BlobStore store;
    const QByteArray bytes = bytesOf(&project, &store);
    // These lines are looked up one by one, so the test fixes how each kind is spelled and
    // indented, but not the order of the lines.
    const char* expectedLines[] = {
        "<sample>",
        "    <preset_collections>",
        "        <style_list>",
        "            <preset>",
        "                <name>thin</name>",
        "    <flag>true</flag>",
        "    <title>A &lt;b&gt; &amp; &quot;c&quot;</title>",
        "    <count>-3</count>",
        "    <size>4294967295</size>",
        "    <ratio>1.23457e+06</ratio>",
        "    <origin x=\"0.5\" y=\"-2.5\"/>",
        "    <normal x=\"0.1\" y=\"0.2\" z=\"1\"/>",
        "    <extent h=\"3\" w=\"0.25\"/>",
        "    <tint>#0a141e</tint>",
        "    <format>jpg</format>",
        "    <texture>c/d.png</texture>",
        "    <spot radius=\"0.5\" x=\"1\" y=\"2\"/>",
        "        <point x=\"2\" y=\"0\"/>",
        "    <frame height=\"4\" width=\"3\" x=\"1\" y=\"2\"/>",
        "    <payload datafile=\"blob-1\"/>",
        "    <line name=\"thin\" type=\"style\"/>",
        "    <fill type=\"style\">",
        "        <width>5</width>",
        "        <string>y z</string>",
        "        <item>",
        "            <numbers>",
        "                <number>10</number>",
    };
    const QList<QByteArray> lines = bytes.split('\n');
    for (const char* line : expectedLines)
        EXPECT_TRUE(lines.contains(QByteArray(line))) << line << "\n" << bytes.toStdString();
    // The length 10 must be given because the data starts with a null byte, where a QByteArray
    // built from the bare literal would end. The store holds the compressed form, and -1 asks for
    // zlib's default level.
    EXPECT_EQ(store.blobs.value(QStringLiteral("blob-1")), qCompress(QByteArray("\x00\x01payload\xff", 10), -1));
}

TEST(PropertyXml, NumbersFileNamesAndIdsAsStored)
{
    struct DoubleCase
    {
        double value;
        const char* text;
    };
    // Doubles are written with six significant digits, so 1234567.0 becomes 1.23457e+06 and reads
    // back as 1234570. Small values switch to an exponent, and 2.0 loses its decimal point.
    for (const DoubleCase& c : {DoubleCase{0.1, "0.1"}, {1234567.0, "1.23457e+06"}, {0.00001, "1e-05"}, {2.0, "2"}}) {
        PropertyDouble d(nullptr, QStringLiteral("d"), c.value);
        EXPECT_EQ(writtenElement(&d).text(), QString::fromLatin1(c.text));
    }

    struct FileCase
    {
        const char* path;
        const char* text;
    };
    // A file one level above the base gets a leading "..", the base folder itself becomes "./",
    // and an empty name stays empty, which keeps it distinct from the base folder.
    for (const FileCase& c :
         {FileCase{"/a/b/c/d.png", "c/d.png"}, {"/a/x.png", "../x.png"}, {"/a/b", "./"}, {"", ""}}) {
        PropertyFilename f(nullptr, QStringLiteral("f"), QString::fromLatin1(c.path));
        EXPECT_EQ(writtenElement(&f).text(), QString::fromLatin1(c.text)) << c.path;
    }

    PropertyByteArray bytes(nullptr, QStringLiteral("bytes"));
    sample::BlobStore store;
    PropertyXMLWriter writer(kBase, &store);
    // A byte array without an id gets a fresh one at each write, and the property itself is left
    // unchanged: two writes give two different ids while uniqueId() stays empty.
    const QString id1 = writer.writeToXML(&bytes).documentElement().attribute(QStringLiteral("datafile"));
    const QString id2 = writer.writeToXML(&bytes).documentElement().attribute(QStringLiteral("datafile"));
    EXPECT_EQ(id1.size(), 36);
    EXPECT_NE(id1, id2);
    EXPECT_TRUE(bytes.uniqueId().isEmpty());
    // Writing a null property is no error and gives a null document, whereas a byte array with
    // nowhere to put its data throws.
    EXPECT_TRUE(PropertyXMLWriter(kBase, nullptr).writeToXML(nullptr).isNull());
    EXPECT_THROW(PropertyXMLWriter(kBase, nullptr).writeToXML(&bytes), Error);
}

// Each row pairs a document with the value it must produce, given as text. Unknown elements are
// skipped, and of two elements with the same name the first one counts, so 5 wins over 6.
TEST(PropertyXml, LeafTextsAreReadLeniently)
{
    struct Case
    {
        const char* xml;
        // Turning the value into text lets one table serve all property types; for flags, "1" is
        // true and "0" is false.
        std::function<QString(sample::Project&)> value;
        const char* expected;
    };
    auto intOf = [](const char* name) {
        // The name is captured by value because this inner lambda runs after intOf has returned,
        // when the parameter no longer exists.
        return [name](sample::Project& p) {
            return QString::number(p.property<PropertyInt>(QString::fromLatin1(name))->value());
        };
    };
    // White space around a flag is ignored but its case matters, so " true" counts and "True"
    // gives false. The count 2147483648 is one above the largest int and yields 0 instead of
    // wrapping to a negative number.
    const Case cases[] = {
        {"<sample><flag> true\n</flag></sample>",
         [](sample::Project& p) { return QString::number(p.property<PropertyBool>(QStringLiteral("flag"))->value()); },
         "1"},
        {"<sample><flag>True</flag></sample>",
         [](sample::Project& p) { return QString::number(p.property<PropertyBool>(QStringLiteral("flag"))->value()); },
         "0"},
        {"<sample><count>2147483648</count></sample>", intOf("count"), "0"},
        {"<sample><size>-1</size></sample>",
         [](sample::Project& p) {
             // A negative number does not wrap to 4294967295 either; it gives 0.
             return QString::number(p.property<PropertyUnsignedInt>(QStringLiteral("size"))->value());
         },
         "0"},
        {"<sample><origin/></sample>",
         [](sample::Project& p) {
             // Both coordinates are missing from the element, and each is read as 0.
             auto v = p.property<PropertyPointF>(QStringLiteral("origin"))->value();
             return QStringLiteral("%1,%2").arg(QString::number(v.x()), QString::number(v.y()));
         },
         "0,0"},
        {"<sample><texture>../x.png</texture></sample>",
         [](sample::Project& p) { return QString(p.property<PropertyFilename>(QStringLiteral("texture"))->value()); },
         // /a/b is no folder here: the kernel refuses its "..", so the name stays as stored.
         "/a/b/../x.png"},
        {"<sample><texture>./</texture></sample>",
         [](sample::Project& p) { return QString(p.property<PropertyFilename>(QStringLiteral("texture"))->value()); },
         "/a/b"},
        {"<sample><texture>/x/y.png</texture></sample>",
         [](sample::Project& p) { return QString(p.property<PropertyFilename>(QStringLiteral("texture"))->value()); },
         "/x/y.png"},
        {"<sample><tags><string>a</string><g><string>b</string></g></tags></sample>",
         [](sample::Project& p) {
             // Strings inside a nested group are gathered too, in document order, so the grouping
             // disappears from the value.
             return p.property<PropertyStringList>(QStringLiteral("tags"))->value().join(QLatin1Char(','));
         },
         "a,b"},
        {"<sample><extra/><count>5</count><count>6</count></sample>", intOf("count"), "5"},
        {"<sample><tint>nonsense</tint></sample>",
         [](sample::Project& p) {
             // A colour text that cannot be understood leaves an invalid QColor and raises no
             // error.
             return QString::number(p.property<PropertyColor>(QStringLiteral("tint"))->value().isValid());
         },
         "0"},
    };
    for (const Case& c : cases) {
        // A new project for each row keeps a value read from one document from satisfying the
        // next.
        sample::Project project;
        sample::BlobStore store;
        readInto(project, QByteArray(c.xml), store);
        EXPECT_EQ(c.value(project), QString::fromLatin1(c.expected)) << c.xml;
    }
}

TEST(PropertyXml, MalformedDocumentsGiveErrorsNamingWhatFailed)
{
    struct Case
    {
        const char* xml;
        const char* error;
    };
    // A list wraps an error from inside it in its own message, so nested lists give nested
    // parentheses: the "oops" row names 'items' first, then 'numbers', then the element. Errors
    // from plain members such as 'format' arrive without a wrapper.
    const Case cases[] = {
        {"<sample><items><item/><bogus/></items></sample>",
         "Failed to read 'items' from XML!\n(unknown item 'bogus' in 'items')"},
        {"<sample><items><item><numbers><oops/></numbers></item></items></sample>",
         "Failed to read 'items' from XML!\n(Failed to read 'numbers' from XML!\n(unknown item 'oops' in 'numbers'))"},
        {"<sample><format>tga</format></sample>", "Enumeration type 'format' does not have 'tga' element"},
        {"<sample><line type=\"style\" name=\"thick\"/></sample>", "preset collection of type 'style' does not exist"},
        {"<sample><line type=\"other\"/></sample>", "cannot create a preset of type 'other' for 'line'"},
        {"<sample><payload datafile=\"missing\"/></sample>", "the data of 'payload' is damaged or missing"},
        {"<sample><payload>bm90IGNvbXByZXNzZWQ=</payload></sample>", "the data of 'payload' is damaged or missing"},
        {"<sample><preset_collections><style_list/><style_list><preset><name>a</name></preset></style_list>"
         "<style_list/></preset_collections></sample>",
         "Failed to read 'preset_collections' from XML!\n(preset collection of type 'style_list' already exists)"},
    };
    for (const Case& c : cases) {
        sample::Project project;
        sample::BlobStore store;
        EXPECT_EQ(errorText<Error>([&] { readInto(project, QByteArray(c.xml), store); }), QString::fromUtf8(c.error))
            << c.xml;
    }

    sample::Project project;
    sample::BlobStore store;
    EXPECT_THROW(readInto(project, "<sample><items><item><label>kept</label></item><bogus/></items></sample>", store),
                 Error);
    EXPECT_EQ(project.property<PropertyList>(QStringLiteral("items"))->count(), 1); // read before the error stays
}

TEST(PropertyXml, FactoryWithoutAnswerGivesAnErrorNotACrash)
{
    // Answers each request with null, so that the reader itself has to turn the lack of an object
    // into an error. The inherited constructor lets it be built just like the sample factory.
    class SilentFactory : public sample::Factory
    {
    public:
        using sample::Factory::Factory;
        Property* createProperty(const QString&, const Property*) const override { return nullptr; }
        PropertyPreset* createPreset(const QString&) const override { return nullptr; }
    };
    struct Case
    {
        const char* xml;
        const char* error;
    };
    const Case cases[] = {
        {"<sample><items><item/></items></sample>", "Failed to read 'items' from XML!\n(unexpected element 'item')"},
        {"<sample><fill type=\"style\"/></sample>", "cannot create a preset of type 'style' for 'fill'"},
    };
    for (const Case& c : cases) {
        sample::Project project;
        sample::BlobStore store;
        QDomDocument document;
        // These steps repeat readInto, which creates the sample factory itself and so cannot take
        // this one.
        XmlTools::parseOrThrow(document, QByteArray(c.xml), nullptr, QStringLiteral("test"));
        SilentFactory factory(&project, &store);
        PropertyXMLReader reader(&project, &factory);
        EXPECT_EQ(errorText<Error>([&] { reader.readFromXML(&project, document.documentElement(), kBase); }),
                  QString::fromUtf8(c.error));
    }
}
