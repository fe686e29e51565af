/*
 * Checks change notification, bulk operations, the XML form and construction by name through one
 * small concrete subclass. Its body writer is a callback handed in by each test, and toString()
 * puts what the callback writes inside the data element. Signals are observed either by recording
 * the order of the senders or by counting with a spy. The registry is reached through instance(),
 * so a factory registered in a test is not tied to any object of that test.
 */
#include "qel_tools/core/GSerializable.h"
#include "qel_tools/core/Error.h"

#include <QRect>
#include <QSignalSpy>
#include <QSize>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace vx;

namespace {

class Node : public GSerializable
{
public:
    explicit Node(GSerializable* parent = nullptr, std::function<void(GXmlStreamWriter&)> write = {})
        : GSerializable(parent)
        , mWrite(std::move(write))
    {
    }
    void writeXml(GXmlStreamWriter& writer) const override
    {
        // Calling an empty std::function throws, so a node without a callback has to write
        // nothing.
        if (mWrite)
            mWrite(writer);
    }
    QString typeName() const override { return QStringLiteral("node"); }
    // Gives a fresh node without parent or callback, not a copy of this one's content.
    QSharedPointer<GSerializable> clone() const override { return QSharedPointer<Node>::create(); }

private:
    std::function<void(GXmlStreamWriter&)> mWrite;
};

} // namespace

TEST(GSerializable, ChangesClimbToTheOutermostParentFirst)
{
    std::vector<const Node*> order; // outlives the nodes and so their connections
    Node outer;
    Node middle(&outer);
    Node inner(&middle);
    // Each node is also the context of its own connection, and the calls are direct, so the vector
    // shows the true order of emission.
    for (const Node* node : {&outer, &middle, &inner})
        QObject::connect(node, &GSerializable::propertyChanged, node,
                         [&order, node] { order.push_back(node); }); // clazy:exclude=lambda-in-connect
    // Only the innermost node is touched, yet the marks and signals reach all three, with parents
    // announcing before their children.
    inner.setChanged(true);
    EXPECT_EQ(order, (std::vector<const Node*>{&outer, &middle, &inner}));
    EXPECT_TRUE(outer.changed() && middle.changed() && inner.changed());

    // The child is on the stack and outlives its parent: deleting the parent must neither delete
    // the child nor leave it a dangling pointer, which setChanged() would follow when climbing.
    auto* gone = new Node;
    Node orphan(gone);
    delete gone;
    QSignalSpy spy(&orphan, &GSerializable::propertyChanged);
    orphan.setChanged(true);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(orphan.parentElement(), nullptr);
}

TEST(GSerializable, BulkOperationAnnouncesOnceAtTheEndAndAgainLater)
{
    Node node;
    QSignalSpy spy(&node, &GSerializable::propertyChanged);
    node.startBulkOperation();
    node.setChanged(true);
    // Two changes inside one bulk operation are held back and end as a single signal.
    node.setChanged(true);
    EXPECT_EQ(spy.count(), 0);
    node.finishBulkOperation();
    EXPECT_EQ(spy.count(), 1);
    // Nothing is set between these two calls, yet finishing announces again, taking the count from
    // 1 to 2.
    node.startBulkOperation();
    node.finishBulkOperation();
    EXPECT_EQ(spy.count(), 2);
}

TEST(GSerializable, DocumentFormOfValues)
{
    const QDir base(QStringLiteral("/a/b"));
    Node empty;
    EXPECT_EQ(empty.toString(base),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data version=\"1.0\"/>\n"));

    Node full(nullptr, [](GXmlStreamWriter& w) {
        w.beginStruct(QStringLiteral("settings"));
        w.key(QStringLiteral("on"));
        w << true;
        w.key(GFileName(QStringLiteral("/a/b/sub/f.png")));
        // File names are written relative to the base, so the base itself becomes "./". The
        // rectangle is given by inclusive corners: width 10 - 1 + 1 = 10 and height 20 - 2 + 1 =
        // 19, hence "1,2,10,19".
        w << GFileName(QStringLiteral("/a/b")) << QRect(QPoint(1, 2), QPoint(10, 20)) << 0.1 << QSize(3, 4);
        w.endStruct();
    });
    EXPECT_EQ(full.toString(base).toStdString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data version=\"1.0\">\n"
                                                 "    <struct type=\"settings\">\n"
                                                 "        <key>on</key>\n"
                                                 "        <true/>\n"
                                                 "        <key type=\"filename\">sub/f.png</key>\n"
                                                 "        <filename>./</filename>\n"
                                                 "        <rect>1,2,10,19</rect>\n"
                                                 "        <double>0.1</double>\n"
                                                 "        <QSize>\n"
                                                 "            <key>width</key>\n            <int>3</int>\n"
                                                 "            <key>height</key>\n            <int>4</int>\n"
                                                 "        </QSize>\n"
                                                 "    </struct>\n"
                                                 "</data>\n");
}

TEST(GSerializableRegisty, BuildsByNameTheLastRegisteredFactory)
{
    auto* registry = GSerializableRegisty::instance();
    EXPECT_TRUE(registry->registerConstructor(QStringLiteral("thing"), [] { return QSharedPointer<Node>::create(); }));
    // Both factories build the same type, so the object name is what tells which of them ran.
    registry->registerConstructor(QStringLiteral("thing"), [] {
        auto node = QSharedPointer<Node>::create();
        node->setObjectName(QStringLiteral("second"));
        return node;
    });
    EXPECT_EQ(registry->construct(QStringLiteral("thing"))->objectName(), QStringLiteral("second"));
    // Caught by hand because the message is checked too; FAIL() ends the test if nothing is
    // thrown.
    try {
        registry->construct(QStringLiteral("unknown"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("Failed to contstruct object of type unknown"));
    }
}
