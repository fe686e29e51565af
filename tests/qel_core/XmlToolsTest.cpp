/*
 * Feeds XML text to XmlTools and builds small QDomDocuments by hand, then compares the bytes, the
 * messages or the tree that come back. Most layout checks go through roundTrip(), which parses and
 * serializes with one shared XmlAttributeOrder: parsing records the attribute order in it and
 * serializing reads it, so one object has to serve both steps. Malformed text makes parse() return
 * false with a message and a line, while an encoding it refuses and a value it cannot write arrive
 * as a thrown Error. The later tests hold the writer to one rule: a value reads back exactly as it
 * was set, or writing it fails.
 */
#include "qel_tools/core/XmlTools.h"
#include "qel_tools/core/Error.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace vx;

namespace {

// With an order given, parse() fills it and serialize() follows it; with nullptr nothing is
// recorded and attributes come out sorted. EXPECT_TRUE does not return, so after a failed parse
// the partly read document is still serialized and the comparison in the caller fails as well.
QByteArray roundTrip(const QByteArray& input, XmlAttributeOrder* order, const QList<QString>& unformatted = {})
{
    QDomDocument document;
    QString message;
    int line = 0;
    EXPECT_TRUE(XmlTools::parse(document, input, order, &message, &line)) << message.toStdString();
    // Stands in when the caller passes no order, so serialize() gets a valid pointer either way.
    XmlAttributeOrder empty;
    return XmlTools::serialize(document, order ? order : &empty, unformatted, 4);
}

} // namespace

TEST(XmlTools, EmptyRootIsDeclarationLineFeedEmptyTagLineFeed)
{
    QDomDocument document;
    // The tree holds no declaration node, so the declaration in the expected text comes from
    // serialize() itself.
    document.appendChild(document.createElement(QStringLiteral("root")));
    XmlAttributeOrder order;
    EXPECT_EQ(XmlTools::serialize(document, &order, {}, 4),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root/>\n"));
}

TEST(XmlTools, LayoutOfNestedElementsTextAndEscapes)
{
    // Bare > and quotes in text come out as entities, while a line feed in text stays as it is. In
    // an attribute the line feed has to stay &#10;, because an XML reader turns a bare one into a
    // space.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<project a=\"x&quot;&#10;\" b=\"2\">\n"
                                "    <name>a &amp; b &lt;c&gt; &quot;d&quot;</name>\n"
                                "    <list>\n"
                                "        <item/>\n"
                                "    </list>\n"
                                "    <multi>line one\nline two</multi>\n"
                                "</project>\n";
    // The layout is uneven on purpose of the comparison: two blanks before name, none before list,
    // blanks between the tags of list and no final line feed. White space that stands between
    // elements is dropped, and each level gets four blanks instead.
    const QByteArray input = "<project b=\"2\" a=\"x&quot;&#10;\">\n  <name>a &amp; b &lt;c> \"d\"</name>\n"
                             "<list>  <item/> </list><multi>line one\nline two</multi></project>";
    // As std::string a mismatch is printed by gtest as text that can be read line by line.
    EXPECT_EQ(roundTrip(input, nullptr).toStdString(), expected.toStdString());
}

TEST(XmlTools, AttributesSortedByCodeUnitsUnlessAnOrderWasRecorded)
{
    // Code units put A (0x41) before a (0x61) before b (0x62), so case counts and the order in the
    // input does not.
    EXPECT_EQ(roundTrip("<e b=\"1\" A=\"2\" a=\"3\"/>", nullptr),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<e A=\"2\" a=\"3\" b=\"1\"/>\n"));

    // Sorting would give a b and x y; the recorded order keeps b a for e and y x for f, so an
    // order belongs to one element name and its set of attributes.
    XmlAttributeOrder order;
    EXPECT_EQ(roundTrip("<r><e b=\"1\" a=\"2\"/><f y=\"1\" x=\"2\"/></r>", &order),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n    <e b=\"1\" a=\"2\"/>\n"
                         "    <f y=\"1\" x=\"2\"/>\n</r>\n"));
    // Empties the order, so that nothing recorded from the first document reaches the second.
    order.clear();
    // The last element of a name and attribute set decides the order of all of them.
    EXPECT_EQ(roundTrip("<r><e b=\"1\" a=\"2\"/><e a=\"3\" b=\"4\"/></r>", &order),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n    <e a=\"2\" b=\"1\"/>\n"
                         "    <e a=\"3\" b=\"4\"/>\n</r>\n"));
}

TEST(XmlTools, UnformattedElementsKeepTheirWhitespace)
{
    const QByteArray input = "<r><raw>\n  <x/>\n</raw><f>\n  <y/>\n</f></r>";
    // The names go to serialize() alone, so parse() must keep white space in the tree and leave
    // the choice to the writer. Inside raw the line feeds and blanks return unchanged, though raw
    // itself is still indented under r. The white space in f is layout: y stands at depth two and
    // gets eight blanks.
    EXPECT_EQ(roundTrip(input, nullptr, {QStringLiteral("raw")}),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n    <raw>\n  <x/>\n</raw>\n"
                         "    <f>\n        <y/>\n    </f>\n</r>\n"));
}

TEST(XmlTools, CommentsInsideSurviveCommentsBeforeTheRootAreDropped)
{
    EXPECT_EQ(roundTrip("<!-- lost --><r><!-- kept --></r>", nullptr),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n    <!-- kept -->\n</r>\n"));
}

// The declaration is read as the reader reads it, and text in UTF-16 or UTF-32 is refused as a
// declaration of it would be.
TEST(XmlTools, OnlyUtf8MayBeDeclared)
{
    struct Case
    {
        QByteArray data;
        const char* error; // nullptr: parses
    };
    // The name is compared without regard to case, so utf-8 passes, but UTF8 without its hyphen
    // does not. Blanks or tabs around the equals sign and either kind of quote must not hide the
    // name. The message repeats the name as declared, with a control character spelled as U+001B.
    // The UTF-16 text has a byte order mark and no declaration; the UTF-32 text has a declaration
    // and no mark.
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><r/>", nullptr},
        {"<?xml version=\"1.0\" encoding = 'UTF-8' ?><r/>", nullptr},
        {"<?xml version=\"1.0\"?><r/>", nullptr},
        {"<r/>", nullptr},
        {"<?xml version=\"1.0\" encoding='UTF8'?><r/>",
         "Encoding 'UTF8' is not supported in XML files, please use UTF-8"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>",
         "Encoding 'ISO-8859-1' is not supported in XML files, please use UTF-8"},
        {"<?xml version=\"1.0\" encoding = \"ISO-8859-1\"?><r>m\xC3\xA9.fbx</r>",
         "Encoding 'ISO-8859-1' is not supported in XML files, please use UTF-8"},
        {"<?xml version=\"1.0\" encoding\t=\t'ISO-8859-1'?><r/>",
         "Encoding 'ISO-8859-1' is not supported in XML files, please use UTF-8"},
        {"<?xml version=\"1.0\" encoding=\"\x1B[2J\"?><r/>",
         "Encoding 'U+001B[2J' is not supported in XML files, please use UTF-8"},
        {QByteArray(QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(u"<r/>")),
         "Encoding 'UTF-16LE' is not supported in XML files, please use UTF-8"},
        {QByteArray(QStringEncoder(QStringConverter::Utf32BE)(u"<?xml version='1.0' encoding='UTF-32BE'?><r/>")),
         "Encoding 'UTF-32BE' is not supported in XML files, please use UTF-8"},
    };
    for (const Case& c : cases) {
        QDomDocument document;
        // Stays empty when nothing is thrown, which equals the null QString expected for the cases
        // that parse.
        QString thrown;
        try {
            // A refused encoding leaves parse() as an exception, not through the message pointer,
            // so all the optional outputs can be null here.
            XmlTools::parse(document, c.data, nullptr, nullptr, nullptr);
        } catch (const Error& e) {
            thrown = e.toString();
        }
        EXPECT_EQ(thrown, c.error ? QString::fromUtf8(c.error) : QString()) << c.data.toStdString();
    }
}

// Qt's reader stops at a character XML cannot hold without naming it; the error names it wherever it
// stands, and only where the reader stopped for it.
TEST(XmlTools, ACharacterXmlCannotHoldIsNamedInTheError)
{
    const struct
    {
        QByteArray data;
        int line;
        const char* error;
    } cases[] = {
        {"<r>\n<a>\n\x1B</a></r>", 3, "the character U+001B, which XML cannot hold"},
        {"\xEF\xBB\xBF<r a='x\x01y'/>", 1, "the character U+0001, which XML cannot hold"},
        {"<r><!-- \xC3\xA9\xF0\x9F\x98\x80 \x1F --></r>", 1, "the character U+001F, which XML cannot hold"},
        {"<r\x1B/>", 1, "the character U+001B, which XML cannot hold"},
        {"<r>\xEF\xBF\xBF</r>", 1, "the character U+FFFF, which XML cannot hold"},
        {"<r></b>\x1B", 1, "Opening and ending tag mismatch."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        QDomDocument document;
        QString message;
        int line = 0;
        EXPECT_FALSE(XmlTools::parse(document, c.data, nullptr, &message, &line));
        EXPECT_EQ(message, QString::fromUtf8(c.error));
        EXPECT_EQ(line, c.line);
    }
    EXPECT_EQ(XmlTools::withCharactersNamed(QStringLiteral("a\x1B b\uFFFE \U0001F600 ") + QChar(0xD800)),
              QStringLiteral("aU+001B bU+FFFE \U0001F600 U+D800"));
}

TEST(XmlTools, MalformedInputReportsLineAndColumnAndKeepsWhatWasRead)
{
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    // The text ends on its third line with r and b still open.
    EXPECT_FALSE(XmlTools::parse(document, "<r>\n<a>x</a>\n<b>", nullptr, &message, &line, &column));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(line, 3);
    // A false result does not empty the document: the element finished before the error can still
    // be reached.
    EXPECT_FALSE(document.documentElement().firstChildElement(QStringLiteral("a")).isNull());

    try {
        XmlTools::parseOrThrow(document, "<r>\n  <a></b>", nullptr, QStringLiteral("p.vx3d"));
        // FAIL() returns from the test and throws no Error, so the handler below cannot swallow
        // it.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.toString().startsWith(QStringLiteral("p.vx3d: XML error in line 2, column ")))
            << e.toString().toStdString();
    }
}

TEST(XmlTools, TooDeepNestingIsRefused)
{
    QByteArray deep;
    // The loop runs kMaxDepth + 1 times, which makes the nesting one level deeper than the limit.
    for (int i = 0; i <= XmlTools::kMaxDepth; ++i)
        deep += "<a>";
    QDomDocument document;
    QString message;
    EXPECT_FALSE(XmlTools::parse(document, deep, nullptr, &message, nullptr));
    // The tags are never closed, so the parse would fail in any case; only the message shows that
    // the depth was the cause.
    EXPECT_TRUE(message.contains(QStringLiteral("nested deeper")));
}

TEST(XmlTools, InnerXmlReadAndReplaced)
{
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("e"));
    document.appendChild(element);
    // The content is a fragment: text beside an element, with no single root, which a whole
    // document could not hold.
    XmlTools::setXmlContent(document, element, QStringLiteral("x<y>z</y>"));
    EXPECT_EQ(element.firstChild().toText().data(), QStringLiteral("x"));
    EXPECT_EQ(element.firstChildElement(QStringLiteral("y")).text(), QStringLiteral("z"));
    EXPECT_EQ(XmlTools::xmlContent(element), QStringLiteral("x<y>z</y>"));

    // This does not parse, so it goes in as one text node with its brackets as characters. The
    // count of one also shows that x and y from the first call are gone.
    XmlTools::setXmlContent(document, element, QStringLiteral("<open>"));
    ASSERT_EQ(element.childNodes().count(), 1);
    EXPECT_EQ(element.firstChild().toText().data(), QStringLiteral("<open>"));
}

// Regression: a carriage return was written bare and read back as a line feed, and white space alone
// was taken for layout and dropped.
TEST(XmlTools, TextAndAttributeValuesReadBackAsWritten)
{
    // Line ends and tabs are at risk because XML readers turn a carriage return into a line feed,
    // and line feeds and tabs in attributes into spaces. Blanks alone look like layout. The rest
    // probes spaces outside ASCII, a surrogate pair and the control characters XML does allow.
    const QString values[] = {
        QStringLiteral("out\r"),       QStringLiteral("a\r\nb\n\rc"),  QStringLiteral("tab\there"),
        QStringLiteral(" "),           QStringLiteral(" lead"),        QStringLiteral("trail "),
        QStringLiteral("\n\t\r"),      QStringLiteral("\u00a0\u3000"), QString::fromUtf8("astral \xF0\x9F\x98\x80"),
        QStringLiteral("\u007f\u0085")};
    // Each value is written once as text and once as an attribute, since readers normalize the two
    // differently.
    for (const QString& value : values) {
        QDomDocument document;
        QDomElement root = document.createElement(QStringLiteral("r"));
        document.appendChild(root);
        QDomElement text = document.createElement(QStringLiteral("t"));
        text.appendChild(document.createTextNode(value));
        root.appendChild(text);
        QDomElement attribute = document.createElement(QStringLiteral("a"));
        attribute.setAttribute(QStringLiteral("v"), value);
        root.appendChild(attribute);
        XmlAttributeOrder order;
        const QByteArray bytes = XmlTools::serialize(document, &order, {}, 4);
        // A carriage return survives only as a character reference, so the raw byte must not occur
        // anywhere in the output.
        EXPECT_FALSE(bytes.contains('\r')) << bytes.toStdString();

        QDomDocument read;
        ASSERT_TRUE(XmlTools::parse(read, bytes, nullptr, nullptr, nullptr)) << bytes.toStdString();
        const QDomElement readRoot = read.documentElement();
        EXPECT_EQ(readRoot.firstChildElement(QStringLiteral("t")).text(), value) << bytes.toStdString();
        EXPECT_EQ(readRoot.firstChildElement(QStringLiteral("a")).attribute(QStringLiteral("v")), value)
            << bytes.toStdString();
    }
}

// Regression: the stream writer dropped such a character without a word, so a saved name read back as
// another one.
TEST(XmlTools, ValuesXmlCannotHoldAreRefusedWithTheCharacter)
{
    struct Case
    {
        QString value;
        const char* character;
    };
    // Besides control characters and the two noncharacters, a surrogate without its partner is
    // refused: a high one at the end of the value and a low one at its start.
    const Case cases[] = {
        {QStringLiteral("out\x1b"), "U+001B"},
        {QStringLiteral("v\vt"), "U+000B"},
        {QString(QChar(0)), "U+0000"},
        {QStringLiteral("a\u0001"), "U+0001"},
        {QStringLiteral("x") + QChar(0xD800), "U+D800"},
        {QString(QChar(0xDC00)) + QStringLiteral("y"), "U+DC00"},
        {QStringLiteral("\ufffe"), "U+FFFE"},
        {QStringLiteral("\uffff"), "U+FFFF"},
    };
    for (const Case& c : cases) {
        for (const bool inAttribute : {false, true}) {
            QDomDocument document;
            QDomElement root = document.createElement(QStringLiteral("r"));
            document.appendChild(root);
            QDomElement name = document.createElement(QStringLiteral("name"));
            if (inAttribute)
                name.setAttribute(QStringLiteral("v"), c.value);
            else
                name.appendChild(document.createTextNode(c.value));
            root.appendChild(name);
            XmlAttributeOrder order;
            // Shows up in the failure text if serialize() throws nothing.
            QString message = QStringLiteral("<no error>");
            try {
                XmlTools::serialize(document, &order, {}, 4);
            } catch (const Error& e) {
                message = e.toString();
            }
            // The message names the element that holds the value, not the root, and adds the
            // attribute's name when the value stands in one.
            const QString place = inAttribute ? QStringLiteral("<name v>") : QStringLiteral("<name>");
            // The value is repeated unchanged, even with U+0000 in it, and the character is
            // spelled out after it.
            EXPECT_EQ(message, place + QStringLiteral(" holds \"") + c.value + QStringLiteral("\", whose character ")
                                   + QLatin1String(c.character) + QStringLiteral(" XML cannot hold"))
                << c.character;
        }
    }
}
