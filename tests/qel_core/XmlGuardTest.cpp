/*
 * Feeds small documents, built in memory, and the fuzzing seed files to XmlGuard and checks which
 * fault it finds, on which line and with what reason. The helpers build the shapes: text in a
 * chosen encoding, an element with many attributes, deep nesting, and a declaration whose encoding
 * changes midway. Limits are probed from both sides, the last size that passes in one test and one
 * more in another, so a changed limit has to be changed in both. Qt's own reader is run beside the
 * guard where a test has to show that the danger is real.
 */
#include "qel_tools/core/XmlGuard.h"
#include "qel_tools/core/Error.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace vx;

namespace {

// Without `bom` no mark is written, so the bytes themselves are all that tells the encoding.
QByteArray encoded(QStringConverter::Encoding encoding, const QString& text, bool bom)
{
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder(text);
}

// The attributes are numbered to keep their names distinct, as XML forbids the same one twice in
// an element: element("e", 2) gives <e a0="" a1=""/>.
QByteArray element(const QByteArray& name, int attributes, const QByteArray& prefix = "a")
{
    QByteArray bytes = "<" + name;
    for (int i = 0; i < attributes; ++i)
        bytes += " " + prefix + QByteArray::number(i) + "=\"\"";
    return bytes + "/>";
}

// The depth counts the outermost element: nested(2) is <e><e></e></e>.
QByteArray nested(int levels)
{
    return QByteArray("<e>").repeated(levels) + QByteArray("</e>").repeated(levels);
}

// A declaration naming `declared`, written in `first`, and a document type written in `rest`: Qt's
// reader, switching at the declaration, reads the rest in the declared encoding.
QByteArray switched(const char* declared, QStringConverter::Encoding first, QStringConverter::Encoding rest,
                    bool bom = false)
{
    // A mark stands only before the declaration. The second part begins without one, so nothing
    // but the declared name tells a reader of the change.
    return encoded(first, QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(QLatin1String(declared)), bom)
           + encoded(rest, QStringLiteral("<!DOCTYPE p [<!ENTITY a \"b\">]><p>&a;</p>"), false);
}

// atEnd() also turns true after a parse error, so text the reader can't make sense of ends the
// loop and gives false.
bool readerMeetsDocumentType(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::DTD)
            return true;
    }
    return false;
}

} // namespace

// Each of these would cost Qt's reader time or memory far beyond its size; each is refused, with the
// line of the token at fault.
TEST(XmlGuard, HostileShapesAreRefusedWithTheirLine)
{
    // About 4,400 bytes that would expand to 400,000 characters: 100 references to an entity of
    // 4,000.
    const QByteArray entities = "<!DOCTYPE p [<!ENTITY a \"" + QByteArray(4000, 'x') + "\">]>\n<p>"
                                + QByteArray("&a;").repeated(100) + "</p>";
    const QString docType = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE p SYSTEM \"x.dtd\"><p/>");
    const QByteArray attlist = "<!DOCTYPE p [<!ATTLIST p " + QByteArray("a CDATA #IMPLIED ").repeated(2000) + ">]><p/>";
    // Rows for names, values and depth go one past the limit: 1,025 bytes, 1 MiB and one byte, 513
    // levels. The unterminated value shows that length is refused without a closing quote ever
    // being found. In the last row each element has 256 attributes, which is allowed for one
    // element, but 256 attributes make 32,640 pairs, and the pairs of the 515 elements are added
    // up over the document.
    const struct
    {
        const char* name;
        QByteArray bytes;
        XmlGuard::Fault fault;
        qint64 line;
    } cases[] = {
        {"internal entity expansion", entities, XmlGuard::DocumentType, 1},
        {"after a comment", "<!-- c -->\n\n<!DOCTYPE p><p/>", XmlGuard::DocumentType, 3},
        {"external id", docType.toUtf8(), XmlGuard::DocumentType, 2},
        {"with a byte order mark", "\xEF\xBB\xBF<!DOCTYPE p><p/>", XmlGuard::DocumentType, 1},
        {"UTF-16LE with a mark", encoded(QStringConverter::Utf16LE, docType, true), XmlGuard::DocumentType, 2},
        {"UTF-16BE without a mark", encoded(QStringConverter::Utf16BE, docType, false), XmlGuard::DocumentType, 2},
        {"UTF-32LE without a mark", encoded(QStringConverter::Utf32LE, docType, false), XmlGuard::DocumentType, 2},
        {"parameter entity loop", "<!DOCTYPE p [<!ENTITY % a '%b;'><!ENTITY % b '%a;'> %a;]><p/>",
         XmlGuard::DocumentType, 1},
        {"attribute list of thousands", attlist, XmlGuard::DocumentType, 1},
        {"after the root", "<p/>\n<!DOCTYPE p>", XmlGuard::DocumentType, 2},
        {"declaration outside a type", "<p>\n<!ENTITY a 'b'></p>", XmlGuard::MarkupDeclaration, 2},
        {"UTF-16 declared over UTF-8 bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><p/>", XmlGuard::Encoding, 1},
        {"150,000 attributes", "<p>\n" + element("e", 150000) + "</p>", XmlGuard::TooManyAttributes, 2},
        {"attributes without values", "<p " + QByteArray("a ").repeated(300) + "/>", XmlGuard::TooManyAttributes, 1},
        {"long element name", "<" + QByteArray(1025, 'n') + "/>", XmlGuard::LongName, 1},
        {"long attribute name", "<p " + QByteArray(1025, 'n') + "='1'/>", XmlGuard::LongName, 1},
        {"long end tag name", "<p></" + QByteArray(1025, 'n') + ">", XmlGuard::LongName, 1},
        {"long instruction target", "<?" + QByteArray(1025, 'n') + "?><p/>", XmlGuard::LongName, 1},
        {"long attribute value", "<p a='" + QByteArray(1024 * 1024 + 1, 'v') + "'/>", XmlGuard::LongValue, 1},
        {"unterminated attribute value", "<p a='" + QByteArray(1024 * 1024 + 1, 'v'), XmlGuard::LongValue, 1},
        {"long text", "<p>\n" + QByteArray(1024 * 1024 + 1, 't') + "</p>", XmlGuard::LongValue, 1},
        {"long comment", "<p><!--" + QByteArray(1024 * 1024 + 1, 'c') + "--></p>", XmlGuard::LongValue, 1},
        {"long CDATA", "<p><![CDATA[" + QByteArray(1024 * 1024 + 1, 'c') + "]]></p>", XmlGuard::LongValue, 1},
        {"513 levels", nested(513), XmlGuard::TooDeep, 1},
        {"many elements at the attribute limit", "<p>" + element("e", 256).repeated(515) + "</p>",
         XmlGuard::TooManyAttributePairs, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const XmlGuard::Finding finding = XmlGuard::inspect(c.bytes);
        EXPECT_EQ(finding.fault, c.fault) << finding.reason.toStdString();
        EXPECT_EQ(finding.line, c.line);
        // A fault must come with a reason, since check() puts that text into its error.
        EXPECT_FALSE(finding.reason.isEmpty());
    }
}

// A declaration that would switch Qt's reader to another text than the one looked at is refused: the
// bytes' own encoding in another byte order, a byte order mark of another encoding, or a width the
// bytes are not written in, however the declaration is spaced or its name written.
TEST(XmlGuard, ADeclaredEncodingThatReadsAnotherTextIsRefused)
{
    using E = QStringConverter;
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool readerSwitches; // whether Qt's reader is shown to read a document type behind the declaration
    } cases[] = {
        {"UTF-16LE declaring UTF-16BE", switched("UTF-16BE", E::Utf16LE, E::Utf16BE), true},
        {"UTF-16BE declaring UTF-16LE", switched("UTF-16LE", E::Utf16BE, E::Utf16LE), true},
        {"UTF-16BE without a mark declaring UTF-16", switched("UTF-16", E::Utf16BE, E::Utf16LE), true},
        {"UTF-16LE marked, declaring UTF-16BE", switched("UTF-16BE", E::Utf16LE, E::Utf16BE, true), false},
        {"UTF-32LE declaring UTF-32BE", switched("UTF-32BE", E::Utf32LE, E::Utf32BE), false},
        {"UTF-32BE without a mark declaring UTF-32", switched("UTF-32", E::Utf32BE, E::Utf32LE), false},
        {"UTF-16 declared over UTF-8 bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><p/>", false},
        {"spaced around the sign", "<?xml version=\"1.0\" encoding = 'UTF-16'?><p/>", false},
        {"tabs and a line break around the sign", "<?xml version=\"1.0\"\tencoding\t=\n'UTF-16'?><p/>", false},
        {"a name with a reference", "<?xml version=\"1.0\" encoding=\"UTF&#x2D;16\"?><p/>", false},
        {"Latin-1 behind UTF-8's mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><p/>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const XmlGuard::Finding finding = XmlGuard::inspect(c.bytes);
        EXPECT_EQ(finding.fault, XmlGuard::Encoding) << finding.reason.toStdString();
        // The declaration's first line, also in the row whose value follows a line break.
        EXPECT_EQ(finding.line, 1);
        // Run only for the rows marked true, to show that Qt's reader does get to the hidden
        // document type. A false mark claims nothing about the reader.
        if (c.readerSwitches) {
            EXPECT_TRUE(readerMeetsDocumentType(c.bytes));
        }
    }
    // The reason names both sides, the declared encoding and the one the bytes are written in.
    EXPECT_EQ(XmlGuard::inspect(switched("UTF-16BE", E::Utf16LE, E::Utf16BE)).reason,
              QStringLiteral("the encoding 'UTF-16BE' declared over bytes in UTF-16LE"));
}

// A declaration is read as the reader reads it: its pseudo-attributes however spaced, nothing after a
// fault, and no declaration where "<?xml" is not followed by white space.
TEST(XmlGuard, DeclaredEncodingsAreReadAsTheReaderReadsThem)
{
    const struct
    {
        QByteArray bytes;
        // The values in the order they stand, repeated ones included, and empty where there is no
        // declaration. The text encoding='x' inside the version's value is not an entry, and
        // `standalone` without a value is a fault that ends the reading before 'a'. A space or a
        // comment ahead of "<?xml" means that it is no declaration.
        QList<QByteArray> names;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", {"UTF-8"}},
        {"\xEF\xBB\xBF<?xml version='1.0'\r\n encoding \t= 'latin1' ?>", {"latin1"}},
        {"<?xml version=\"encoding='x'\" encoding='a' encoding='b'?>", {"a", "b"}},
        {"<?xml version='1.0' standalone encoding='a'?>", {}},
        {"<?xmlversion='1.0' encoding='a'?>", {}},
        {" <?xml version='1.0' encoding='a'?>", {}},
        {"<!-- --><?xml version='1.0' encoding='a'?>", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(XmlGuard::declaredEncodings(c.bytes), c.names);
    }
}

// Real shapes at the limits, and markup characters where they mean nothing, pass.
TEST(XmlGuard, ShapesWithinTheLimitsPass)
{
    // The limits themselves are allowed: 256 attributes, 512 levels, names of 1,024 bytes, values
    // and text of 1 MiB. "<!DOCTYPE" inside a comment, CDATA or an attribute value is only text.
    // Declaring plain UTF-16 over big-endian bytes passes here because a mark settles the byte
    // order; the same without a mark is refused in the test of declared encodings.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"declaration, comment, instruction, CDATA",
         "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>\n<!-- <!DOCTYPE --><?pi a?>"
         "<p><![CDATA[<!DOCTYPE x [ ]]></p>"},
        {"markup characters in values and text", "<p a='<!DOCTYPE b=\"\" >' b=\"'\">&lt;!DOCTYPE &amp; > ]]</p>"},
        {"256 attributes", element("e", 256)},
        {"512 levels", nested(512)},
        {"values and names at their limits", "<" + QByteArray(1024, 'n') + " a='" + QByteArray(1024 * 1024, 'v') + "'>"
                                                 + QByteArray(1024 * 1024, 't') + "</" + QByteArray(1024, 'n') + ">"},
        {"UTF-16 declared and written",
         encoded(QStringConverter::Utf16LE, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><p/>"), true)},
        {"Latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><p>\xE9</p>"},
        {"Latin-1 declared with spaces", "<?xml version=\"1.0\" encoding = \"ISO-8859-1\"?><p>\xE9</p>"},
        {"UTF-16BE declared and written",
         encoded(QStringConverter::Utf16BE, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16BE\"?><p/>"),
                 false)},
        {"UTF-16 declared and written big-endian behind a mark",
         encoded(QStringConverter::Utf16BE, QStringLiteral("<?xml version='1.0' encoding = 'utf-16'?><p/>"), true)},
        {"UTF-32LE declared and written",
         encoded(QStringConverter::Utf32LE, QStringLiteral("<?xml version='1.0' encoding='UTF-32LE'?><p/>"), false)},
        {"an encoding Qt does not know, which its reader refuses",
         "<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><p/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const XmlGuard::Finding finding = XmlGuard::inspect(c.bytes);
        EXPECT_EQ(finding.fault, XmlGuard::None) << finding.reason.toStdString();
    }
}

// A drawing's plain document type passes where it is allowed; one with declarations, a second one, or
// one after the root element does not.
TEST(XmlGuard, PlainDocumentTypeOnlyWhereAllowed)
{
    // Plain means a name and an external id, with no part in square brackets.
    const QByteArray plain = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                             "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n<svg/>";
    XmlLimits drawing;
    // Off by default, which the second check below relies on: the same bytes are refused without
    // it.
    drawing.allowPlainDocumentType = true;
    EXPECT_EQ(XmlGuard::inspect(plain, drawing).fault, XmlGuard::None);
    EXPECT_EQ(XmlGuard::inspect(plain).fault, XmlGuard::DocumentType);
    // Even an empty pair of brackets is refused. In that row a bracket also stands inside the
    // quoted id, so the quoted one and the real one have to be told apart.
    for (const QByteArray& bytes :
         {QByteArray("<!DOCTYPE svg [<!ENTITY a 'b'>]><svg/>"), QByteArray("<!DOCTYPE svg \"[\" [ ]><svg/>"),
          QByteArray("<!DOCTYPE svg><!DOCTYPE svg><svg/>"), QByteArray("<svg/><!DOCTYPE svg>")}) {
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_EQ(XmlGuard::inspect(bytes, drawing).fault, XmlGuard::DocumentType);
    }
    // An external id has a length limit of its own kind: this type would be allowed, but is
    // refused as LongName and not as DocumentType.
    EXPECT_EQ(XmlGuard::inspect("<!DOCTYPE svg SYSTEM '" + QByteArray(5000, 'x') + "'><svg/>", drawing).fault,
              XmlGuard::LongName);
}

// The projects, feeds and drawings kept as fuzzing seeds are real shapes: all pass but the hostile ones.
TEST(XmlGuard, SeedFilesPassButTheHostileOnes)
{
    // Paths relative to the corpus, folder first, as they are put together in the loop. A new seed
    // that the guard refuses has to be listed here, or the test fails.
    const QStringList hostile = {
        QStringLiteral("app_cast/document_type.xml"),         QStringLiteral("app_cast/entities.xml"),
        QStringLiteral("app_cast/nested_past_the_limit.xml"), QStringLiteral("svg/entity.svg"),
        QStringLiteral("app_cast/switched_byte_order.xml"),   QStringLiteral("project_file/switched_byte_order.vx3d")};
    const QDir corpus(QStringLiteral(VX_SOURCE_DIR "/fuzz/corpus"));
    // Listing a folder that does not exist gives no names and no error, so without this count a
    // wrong corpus path would pass with nothing checked.
    int files = 0;
    for (const QString& folder : {QStringLiteral("project_file"), QStringLiteral("property_xml"),
                                  QStringLiteral("app_cast"), QStringLiteral("svg")}) {
        // Compressed drawings are inflated before any XML is read.
        for (const QString& name : QDir(corpus.filePath(folder)).entryList(QDir::Files)) {
            if (name.endsWith(QLatin1String(".svgz")))
                continue;
            const QString relative = folder + QLatin1Char('/') + name;
            SCOPED_TRACE(relative.toStdString());
            QFile file(corpus.filePath(relative));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            XmlLimits limits;
            // Only drawings may bring a document type; in the other folders a plain one is a fault
            // too.
            limits.allowPlainDocumentType = folder == QLatin1String("svg");
            const XmlGuard::Finding finding = XmlGuard::inspect(file.readAll(), limits);
            // Works both ways: a listed seed has to be refused, and one that is not listed has to
            // pass.
            EXPECT_EQ(finding.fault != XmlGuard::None, hostile.contains(relative)) << finding.reason.toStdString();
            ++files;
        }
    }
    EXPECT_GT(files, 10);
}

// Unlike inspect(), which returns its finding, check() throws a FileError. Its text is the source,
// the line and the reason: the element with 300 attributes follows a line break, hence ":2:".
TEST(XmlGuard, CheckNamesTheSourceLineAndLimit)
{
    try {
        XmlGuard::check("<p>\n" + element("e", 300) + "</p>", QStringLiteral("/a/b.vx3d"));
        // Reached only if check() did not throw; without it the test would pass in silence.
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("/a/b.vx3d:2: an element with more than 256 attributes"));
    }
}
