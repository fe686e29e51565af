#include "qel_tools/core/XmlGuard.h"
#include "qel_tools/core/Error.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace vx;

namespace {

QByteArray encoded(QStringConverter::Encoding encoding, const QString& text, bool bom)
{
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder(text);
}

QByteArray element(const QByteArray& name, int attributes, const QByteArray& prefix = "a")
{
    QByteArray bytes = "<" + name;
    for (int i = 0; i < attributes; ++i)
        bytes += " " + prefix + QByteArray::number(i) + "=\"\"";
    return bytes + "/>";
}

QByteArray nested(int levels)
{
    return QByteArray("<e>").repeated(levels) + QByteArray("</e>").repeated(levels);
}

} // namespace

// Each of these would cost Qt's reader time or memory far beyond its size; each is refused, with the
// line of the token at fault.
TEST(XmlGuard, HostileShapesAreRefusedWithTheirLine)
{
    const QByteArray entities = "<!DOCTYPE p [<!ENTITY a \"" + QByteArray(4000, 'x') + "\">]>\n<p>"
                                + QByteArray("&a;").repeated(100) + "</p>";
    const QString docType = QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE p SYSTEM \"x.dtd\"><p/>");
    const QByteArray attlist = "<!DOCTYPE p [<!ATTLIST p " + QByteArray("a CDATA #IMPLIED ").repeated(2000) + ">]><p/>";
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
        EXPECT_FALSE(finding.reason.isEmpty());
    }
}

// Real shapes at the limits, and markup characters where they mean nothing, pass.
TEST(XmlGuard, ShapesWithinTheLimitsPass)
{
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
    const QByteArray plain = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                             "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n<svg/>";
    XmlLimits drawing;
    drawing.allowPlainDocumentType = true;
    EXPECT_EQ(XmlGuard::inspect(plain, drawing).fault, XmlGuard::None);
    EXPECT_EQ(XmlGuard::inspect(plain).fault, XmlGuard::DocumentType);
    for (const QByteArray& bytes :
         {QByteArray("<!DOCTYPE svg [<!ENTITY a 'b'>]><svg/>"), QByteArray("<!DOCTYPE svg \"[\" [ ]><svg/>"),
          QByteArray("<!DOCTYPE svg><!DOCTYPE svg><svg/>"), QByteArray("<svg/><!DOCTYPE svg>")}) {
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_EQ(XmlGuard::inspect(bytes, drawing).fault, XmlGuard::DocumentType);
    }
    EXPECT_EQ(XmlGuard::inspect("<!DOCTYPE svg SYSTEM '" + QByteArray(5000, 'x') + "'><svg/>", drawing).fault,
              XmlGuard::LongName);
}

// The projects, feeds and drawings kept as fuzzing seeds are real shapes: all pass but the hostile ones.
TEST(XmlGuard, SeedFilesPassButTheHostileOnes)
{
    const QStringList hostile = {QStringLiteral("app_cast/document_type.xml"), QStringLiteral("app_cast/entities.xml"),
                                 QStringLiteral("app_cast/nested_past_the_limit.xml"),
                                 QStringLiteral("svg/entity.svg")};
    const QDir corpus(QStringLiteral(VX_SOURCE_DIR "/fuzz/corpus"));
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
            limits.allowPlainDocumentType = folder == QLatin1String("svg");
            const XmlGuard::Finding finding = XmlGuard::inspect(file.readAll(), limits);
            EXPECT_EQ(finding.fault != XmlGuard::None, hostile.contains(relative)) << finding.reason.toStdString();
            ++files;
        }
    }
    EXPECT_GT(files, 10);
}

TEST(XmlGuard, CheckNamesTheSourceLineAndLimit)
{
    try {
        XmlGuard::check("<p>\n" + element("e", 300) + "</p>", QStringLiteral("/a/b.vx3d"));
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("/a/b.vx3d:2: an element with more than 256 attributes"));
    }
}
