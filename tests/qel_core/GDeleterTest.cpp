/*
 * Checks that objects given to theDeleter() are destroyed in a later pass, once each and in the
 * order of adding. A pass comes either from the event loop, which the tests run with qWaitFor(),
 * or from a direct call of runDeletion(). Each Tracked object writes its name into the fixture's
 * log as it is destroyed, so the log shows what ended and when. The deleter is shared between
 * tests, so SetUp() empties it first.
 */
#include "qel_tools/core/GDeleter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

using namespace vx;

namespace {

class Tracked : public GDeleteLater
{
public:
    Tracked(QStringList& log, const char* name, GDeleteLater* addOnDestruction = nullptr)
        : mLog(log)
        , mName(QString::fromUtf8(name))
        , mAddOnDestruction(addOnDestruction)
    {
    }
    ~Tracked() override
    {
        mLog.append(mName);
        // This runs in the middle of a pass, which lets a test add to the deleter while it is
        // deleting.
        if (mAddOnDestruction)
            theDeleter()->add(mAddOnDestruction);
    }

private:
    // Refers to the fixture's log, so the object must be destroyed before the fixture is.
    QStringList& mLog;
    QString mName;
    GDeleteLater* mAddOnDestruction;
};

// Global because a Qt message handler is a plain function and cannot capture a test's variables.
QStringList gMessages;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    gMessages.append(message);
}

class GDeleterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Leftovers of earlier tests are gone before each test starts.
        theDeleter()->runDeletion();
        QCoreApplication::processEvents();
    }

    QStringList log;
};

TEST_F(GDeleterTest, DeletesOnALaterTurnInOrderOfAdding)
{
    theDeleter()->add(new Tracked(log, "first"));
    theDeleter()->add(new Tracked(log, "second"));
    EXPECT_TRUE(log.isEmpty()) << "nothing is deleted while the adding code still runs";
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.size() == 2; }, 5000));
    EXPECT_EQ(log, QStringList({QStringLiteral("first"), QStringLiteral("second")}));
}

TEST_F(GDeleterTest, EachObjectIsDeletedOnce)
{
    auto* twice = new Tracked(log, "twice");
    theDeleter()->add(twice);
    theDeleter()->add(twice);
    auto* direct = new Tracked(log, "direct");
    theDeleter()->add(direct);
    // Direct deletion must also take the object off the list, or the pass would delete it again.
    // It is logged first because it ends before the pass starts.
    delete direct;
    theDeleter()->add(nullptr);

    theDeleter()->runDeletion();
    EXPECT_EQ(log, QStringList({QStringLiteral("direct"), QStringLiteral("twice")}));
}

TEST_F(GDeleterTest, ObjectAddedByADestructorWaitsForTheNextPass)
{
    auto* later = new Tracked(log, "later");
    theDeleter()->add(new Tracked(log, "adder", later));
    theDeleter()->runDeletion();
    EXPECT_EQ(log, QStringList({QStringLiteral("adder")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.size() == 2; }, 5000)) << "a new pass is scheduled";
    EXPECT_EQ(log.last(), QStringLiteral("later"));
}

TEST_F(GDeleterTest, WritesADebugMessageForEveryStep)
{
    gMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    auto* object = new Tracked(log, "o");
    theDeleter()->add(object);
    theDeleter()->add(nullptr);
    theDeleter()->runDeletion();
    qInstallMessageHandler(previous);

    // The object is already deleted here; only the pointer's value is used.
    const QString address = QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(object), 0, 16);
    EXPECT_EQ(gMessages, QStringList({QStringLiteral("added for deletion ") + address,
                                      QStringLiteral("added for deletion 0x0"), QStringLiteral("deleting ") + address,
                                      QStringLiteral("    deleted ") + address, QStringLiteral("deleting 0x0")}));
}

} // namespace
