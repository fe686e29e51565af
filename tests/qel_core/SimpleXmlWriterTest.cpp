/*
 * Checks the exact bytes SimpleXmlWriter puts into a caller's QByteArray, comparing whole
 * documents so that indentation, attribute order and line ends all count. One test ends the
 * document by destroying the writer, the other by calling close().
 */
#include "qel_tools/core/SimpleXmlWriter.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::string text(const QByteArray& bytes)
{
    return bytes.toStdString();
}

} // namespace

TEST(SimpleXmlWriter, RootOnlyDocument)
{
    QByteArray out;
    {
        // The inner scope destroys the writer before `out` is read; with no close() call here, its
        // destruction must complete the root, which has no children and so ends in "/>".
        SimpleXmlWriter writer(&out, QStringLiteral("r"), {{QStringLiteral("version"), QStringLiteral("1.0")}});
    }
    EXPECT_EQ(text(out), text(QByteArray(kDeclaration) + "<r version=\"1.0\"/>\n"));
}

TEST(SimpleXmlWriter, ElementsValuesAndTabIndentation)
{
    QByteArray out;
    SimpleXmlWriter writer(&out, QStringLiteral("report"));
    // Attributes stay in the order given, b before a, whereas the QVariantMap below comes out
    // sorted by key, a before b.
    writer.addElement(QStringLiteral("empty"), QString(),
                      {{QStringLiteral("b"), QStringLiteral("1")}, {QStringLiteral("a"), QStringLiteral("2")}});
    writer.addElement(QStringLiteral("flag"), QVariant(true));
    // A double has no text form here: 3.5 becomes two comments inside the element.
    writer.addElement(QStringLiteral("ratio"), QVariant(3.5));
    writer.addElement(QStringLiteral("nothing"), QVariant());
    writer.addElement(QStringLiteral("map"),
                      QVariant(QVariantMap{{QStringLiteral("b"), 1}, {QStringLiteral("a"), QStringLiteral("x")}}));
    writer.addElement(QStringLiteral("none"), QVariant(QVariantMap()));
    writer.addElement(QStringLiteral("c"), static_cast<const char*>(nullptr));
    writer.close();
    // The second close() must add nothing, or `</report>` would appear twice.
    writer.close();
    const QByteArray expected = QByteArray(kDeclaration)
                                + "<report>\n"
                                  "\t<empty b=\"1\" a=\"2\"></empty>\n"
                                  "\t<flag>true</flag>\n"
                                  "\t<ratio>\n\t\t<!--unknown value type-->\n\t\t<!--3.5-->\n\t</ratio>\n"
                                  "\t<nothing>\n\t\t<!--invalid data-->\n\t</nothing>\n"
                                  "\t<map>\n\t\t<a>x</a>\n\t\t<b>1</b>\n\t</map>\n"
                                  "\t<none/>\n"
                                  "\t<c></c>\n"
                                  "</report>\n";
    EXPECT_EQ(text(out), text(expected));
}
