/*
 * Checks which property edits become undo steps, when steps merge, and when the document counts as
 * unmodified. Most tests share a fixture with one project and two integers; they edit these, move
 * through the stack and compare values, step counts and announcements. Further tests look at
 * macros, at the view Qt's own classes have of the stack, and at the equality that decides whether
 * an edit is recorded at all.
 */
#include "PropertyTestSupport.h"

#include "qel_tools/property/ChangeManager.h"
#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyByteArray.h"
#include "qel_tools/property/PropertyLeaves.h"

#include <QAction>
#include <QSignalSpy>
#include <QUndoStack>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vx;

namespace {

// GoogleTest builds a new fixture for each test, so each starts with both values at 1 and an empty
// stack. The project must stay the first member, because the initialisers of the others use it.
// The project owns both properties, and the pointers here are only for access.
class UndoStackTest : public ::testing::Test
{
protected:
    GProject project{QStringLiteral("project")};
    GUndoStack* stack = project.undoStack();
    PropertyInt* a = project.addProperty(new PropertyInt(&project, QStringLiteral("a"), 1));
    PropertyInt* b = project.addProperty(new PropertyInt(&project, QStringLiteral("b"), 1));
};

} // namespace

// setValue compares with the current value first and drops an equal edit. The variant without undo
// makes no such comparison, so observers hear of it even when nothing changed.
TEST_F(UndoStackTest, EqualValueRecordsAndAnnouncesNothingButWithoutUndoStillAnnounces)
{
    AnnouncementLog log({a});
    a->setValue(1, QStringLiteral("same"));
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(log.count(), 0);
    a->setValueWithoutUndoAndAnnounceChange(1);
    EXPECT_EQ(log.count(), 1);
    EXPECT_EQ(stack->count(), 0);
}

// The merged step keeps the old value of the first edit and the new value of the last: 1 to 2 and
// 2 to 3 become 1 to 3, so undo does not stop at 2.
TEST_F(UndoStackTest, ConsecutiveEditsMergeIntoOneStepWithTheLastText)
{
    AnnouncementLog log({a});
    a->setValue(2, QStringLiteral("first"));
    EXPECT_EQ(a->value(), 2); // executed at once
    EXPECT_EQ(log.count(), 1);
    a->setValue(3, QStringLiteral("second"));
    ASSERT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->text(0), QStringLiteral("second"));
    stack->undo();
    EXPECT_EQ(a->value(), 1);
    stack->redo();
    EXPECT_EQ(a->value(), 3);
}

// An edit can merge only with the step directly before it, so a, b, a gives three steps.
TEST_F(UndoStackTest, EditsOfOtherPropertiesAndUnrecordedChangesBreakTheRun)
{
    a->setValue(2, QString());
    b->setValue(2, QString());
    a->setValue(3, QString());
    EXPECT_EQ(stack->count(), 3);

    // The last step belongs to the same property, yet 11 may not merge into it: undo would then
    // jump back to 2 and skip the unrecorded 10.
    a->setValueWithoutUndoAndAnnounceChange(10);
    a->setValue(11, QString());
    EXPECT_EQ(stack->count(), 4);
}

TEST_F(UndoStackTest, SaveStateSplitsRunsAndTracksModification)
{
    EXPECT_TRUE(stack->isClean());
    a->setValue(2, QString());
    EXPECT_FALSE(stack->isClean());
    stack->setClean();
    EXPECT_TRUE(stack->isClean());
    // Merging into the step before the save would remove the point where the value is 2, and undo
    // could no longer reach the saved state.
    a->setValue(3, QString());
    EXPECT_EQ(stack->count(), 2);
    EXPECT_FALSE(stack->isClean());
    stack->undo();
    EXPECT_TRUE(stack->isClean());
    EXPECT_EQ(a->value(), 2);
}

// The two edits merge into one step from 1 to 1. That step is kept, so the stack reports a
// modification although the value is the original one.
TEST_F(UndoStackTest, EditBackToTheStartStillCountsAsChange)
{
    a->setValue(2, QString());
    a->setValue(1, QString());
    EXPECT_EQ(stack->count(), 1);
    EXPECT_FALSE(stack->isClean());
}

TEST_F(UndoStackTest, StepsThatDoNotModifyTheDataModelKeepTheStackClean)
{
    // Pushing runs the setter at once with the new value 5; 1 is the value to restore. With these
    // flags the step can be undone like any other but does not count as a change to the document.
    stack->push(a, &PropertyInt::setValueWithoutUndoAndAnnounceChange, 1, 5, QStringLiteral("view only"), false, false);
    EXPECT_EQ(a->value(), 5);
    EXPECT_TRUE(stack->isClean());
    stack->undo();
    stack->setClean();
    stack->redo();
    EXPECT_TRUE(stack->isClean());
    a->setValue(6, QString());
    EXPECT_FALSE(stack->isClean());
}

// Views and actions hold the stack as a QUndoStack and see Qt's clean state; it is the document's.
TEST_F(UndoStackTest, QtsCleanStateFollowsTheDocument)
{
    // QUndoStack's isClean, setClean, undo and redo are not virtual, so calls through this pointer
    // run Qt's own code even if GUndoStack declares functions of the same names.
    QUndoStack* qt = stack;
    QSignalSpy clean(qt, &QUndoStack::cleanChanged);
    std::unique_ptr<QAction> undo(qt->createUndoAction(nullptr, QStringLiteral("Undo")));
    EXPECT_FALSE(undo->isEnabled());

    a->setValue(2, QStringLiteral("set a"));
    EXPECT_FALSE(qt->isClean());
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo set a"));
    qt->undo();
    EXPECT_TRUE(qt->isClean());
    EXPECT_FALSE(undo->isEnabled());
    // The spy holds one entry for each signal: false for the edit, true for its undo.
    EXPECT_EQ(clean, (QList<QList<QVariant>>{{false}, {true}}));

    // Steps that leave the data unchanged keep the document clean, in Qt's eyes too, either way
    // through them and after a save beyond them.
    clean.clear();
    stack->push(a, &PropertyInt::setValueWithoutUndoAndAnnounceChange, 1, 5, QStringLiteral("view only"), false, false);
    EXPECT_TRUE(qt->isClean());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo view only"));
    qt->undo();
    EXPECT_TRUE(qt->isClean());
    qt->redo();
    qt->setClean();
    // This moves back to before the saved position. Only the step that leaves the data alone lies
    // between, so the state still has to be clean.
    qt->setIndex(0);
    EXPECT_TRUE(qt->isClean());
    // The clean state never changed on the way, so no signal may have been sent, not even a pair
    // that cancels out.
    EXPECT_TRUE(clean.isEmpty());

    qt->redo();
    b->setValue(3, QStringLiteral("set b"));
    EXPECT_FALSE(qt->isClean());
    EXPECT_FALSE(stack->isClean());
    qt->undo();
    EXPECT_TRUE(qt->isClean());
    EXPECT_TRUE(stack->isClean());
    EXPECT_EQ(clean, (QList<QList<QVariant>>{{false}, {true}}));
}

TEST_F(UndoStackTest, ClearMakesCleanAndDiscardedCleanStateIsNeverClean)
{
    a->setValue(2, QString());
    stack->clear();
    EXPECT_TRUE(stack->isClean());
    a->setValue(3, QString());
    EXPECT_FALSE(stack->isClean());

    // The saved document has a at 3. Undo brings it back to 2, and the new edit of b then discards
    // the only step that led to 3, so no position on the stack matches the save any more.
    stack->setClean();
    stack->undo();             // back before the saved state
    b->setValue(7, QString()); // discards the step that led to the saved state
    EXPECT_FALSE(stack->isClean());
    stack->undo();
    EXPECT_FALSE(stack->isClean()); // also with no step left to undo
}

// A plain undo would leave the step available for redo; a rollback removes it as well.
TEST_F(UndoStackTest, RollbackUndoesAndDiscardsTheLastStep)
{
    a->setValue(2, QString());
    stack->rollbackLastCommand();
    EXPECT_EQ(a->value(), 1);
    EXPECT_EQ(stack->count(), 0);
    EXPECT_FALSE(stack->canRedo());
}

// Outside a macro, an edit at the clean state starts a step of its own. Inside one the edits may
// merge, because undo treats the macro as a whole and cannot stop between its children.
TEST_F(UndoStackTest, EditsInsideAMacroMergeEvenAtTheCleanState)
{
    stack->beginMacro(QStringLiteral("macro"));
    a->setValue(2, QString());
    a->setValue(3, QString());
    stack->endMacro();
    ASSERT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->command(0)->childCount(), 1);
    stack->undo();
    EXPECT_EQ(a->value(), 1);
}

// Three changes give two announcements. The second change of a moves it behind b, so b is
// delivered first.
TEST_F(UndoStackTest, DeferringMacroDeliversEachObservableOnceInOrderOfLastChange)
{
    AnnouncementLog log({a, b});
    stack->beginMacroAndDeferAnnouncements(QStringLiteral("group"), {a, b});
    a->setValue(2, QString());
    b->setValue(2, QString());
    a->setValue(3, QString());
    EXPECT_EQ(log.count(), 0);
    stack->endMacroAndExecuteAnnouncements();
    EXPECT_EQ(log.received, (QList<const Observable*>{b, a}));
    EXPECT_EQ(stack->count(), 1);
}

TEST_F(UndoStackTest, MacroBlockClosesItsMacro)
{
    {
        // The block ends its macro when it goes out of scope, which is why the braces close before
        // the count is checked.
        GUndoMacroBlock block = stack->createMacroBlock(QStringLiteral("block"));
        a->setValue(2, QString());
        b->setValue(2, QString());
    }
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->text(0), QStringLiteral("block"));
}

// The same two edits on an integer would leave a single step.
TEST_F(UndoStackTest, ByteArrayChangesNeverMerge)
{
    auto* bytes = project.addProperty(new PropertyByteArray(&project, QStringLiteral("bytes")));
    bytes->setValue(QByteArray("x"), QString());
    bytes->setValue(QByteArray("y"), QString());
    EXPECT_EQ(stack->count(), 2);
}

TEST(LeafEquality, DecidesWhetherAStepIsRecorded)
{
    GProject project(QStringLiteral("p"));
    GUndoStack* stack = project.undoStack();
    const double nan = std::nan("");

    // Returns 1 when the edit was recorded and 0 when it was taken as equal. Clearing the stack
    // afterwards matters: otherwise the next edit of the same property could merge into the last
    // step and leave the count unchanged. The edited value itself stays.
    auto steps = [&](auto* property, const auto& value) {
        const int before = stack->count();
        property->setValue(value, QString());
        const int after = stack->count();
        stack->clear();
        return after - before;
    };

    auto* d = project.addProperty(new PropertyDouble(&project, QStringLiteral("d"), nan));
    EXPECT_EQ(steps(d, nan), 1) << "NaN never equals itself";

    auto* p = project.addProperty(new PropertyPointF(&project, QStringLiteral("p"), QPointF(1, 0)));
    EXPECT_EQ(steps(p, QPointF(1 + 1e-13, 0)), 0);
    // Zero is tested separately because a tolerance relative to the value has no width there. A
    // difference of 1e-13 still counts as equal, while 1e-11 does not.
    p->setValueWithoutUndoAndAnnounceChange(QPointF(0, 0));
    EXPECT_EQ(steps(p, QPointF(1e-13, 0)), 0);
    p->setValueWithoutUndoAndAnnounceChange(QPointF(0, 0));
    EXPECT_EQ(steps(p, QPointF(1e-11, 0)), 1);

    auto* s = project.addProperty(new PropertySizeF(&project, QStringLiteral("s"), QSizeF(2, 3)));
    EXPECT_EQ(steps(s, QSizeF(2 + 1e-13, 3)), 0);
    EXPECT_EQ(steps(s, QSizeF(2.001, 3)), 1);

    auto* v = project.addProperty(new PropertyVector3D(&project, QStringLiteral("v"), QVector3D(1, 1, 1)));
    // Vectors have no tolerance: even the next float above 1 is a different value.
    EXPECT_EQ(steps(v, QVector3D(1, 1, std::nextafter(1.0f, 2.0f))), 1);

    auto* str = project.addProperty(new PropertyString(&project, QStringLiteral("str"), QStringLiteral("Abc")));
    EXPECT_EQ(steps(str, QStringLiteral("abc")), 1);

    GPolygonF square = GPolygonF::fromRect(QRectF(0, 0, 1, 1));
    auto* poly = project.addProperty(new PropertyPolygon(&project, QStringLiteral("poly"), square));
    GPolygonF longer = square;
    // Repeating the last point leaves the outline the same, but the list of points is longer, and
    // that is enough for a step.
    longer.append(square.last());
    EXPECT_EQ(steps(poly, longer), 1);

    auto* c = project.addProperty(new PropertyCircle(&project, QStringLiteral("c"), GCircle(QPointF(1, 1), 1)));
    EXPECT_EQ(steps(c, GCircle(QPointF(1 + 1e-13, 1), 1)), 0);
    // The centre is compared with a tolerance but the radius exactly, so even 1e-15 more on the
    // radius is recorded.
    EXPECT_EQ(steps(c, GCircle(QPointF(1, 1), 1 + 1e-15)), 1);
}

TEST(LeafProperties, ConstructionAnnouncesNothingAndRecordsNothing)
{
    GProject project(QStringLiteral("p"));
    AnnouncementLog log;
    auto* color = project.addProperty(new PropertyColor(&project, QStringLiteral("c"), QColor(Qt::red)));
    color->registerObserver(&log);
    // Adding a property to a project is not an undo step either.
    EXPECT_EQ(project.undoStack()->count(), 0);
    EXPECT_EQ(log.count(), 0);
    EXPECT_EQ(color->value(), QColor(Qt::red));
}

// Without a project there is no undo stack, so the value is set directly. The comparison still
// comes first: setting 1 again announces nothing, and 2 announces once.
TEST(LeafProperties, WithoutProjectSetValueAppliesDirectly)
{
    PropertyInt orphan(nullptr, QStringLiteral("orphan"), 1);
    AnnouncementLog log({&orphan});
    orphan.setValue(1, QString());
    EXPECT_EQ(log.count(), 0);
    orphan.setValue(2, QString());
    EXPECT_EQ(orphan.value(), 2);
    EXPECT_EQ(log.count(), 1);
}

// The id from registration, the one found by name and the one inside a QVariant must be the same,
// or a file name stored one way could not be fetched another way.
TEST(GFileNameType, TravelsInQVariantAndByName)
{
    const int id = GFileName::registerMetaType();
    EXPECT_TRUE(QMetaType(id).isValid());
    EXPECT_EQ(QMetaType::fromName("GFileName").id(), id);
    const QVariant variant = QVariant::fromValue(GFileName(QStringLiteral("/a/b.png")));
    EXPECT_EQ(variant.metaType().id(), id);
    EXPECT_EQ(variant.value<GFileName>(), QStringLiteral("/a/b.png"));
}
