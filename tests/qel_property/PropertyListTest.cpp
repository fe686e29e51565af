/*
 * Exercises lists of shared property items, plain and sorted, together with their undo steps and
 * announcements. Each recorded change keeps the item pointers of the list, so undo brings back the
 * same objects rather than copies. A typed list checks the class of what is added and, if it was
 * created as sorted, places new items by the item type's own order. The variants without undo let
 * the tests prepare content without adding steps.
 */
#include "PropertyTestSupport.h"

#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyList.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vx;

namespace {

// An item type with an order of its own, as the texture type mappings have.
class Ranked : public PropertyInt
{
public:
    Ranked(GProject* project, int rank)
        : PropertyInt(project, QStringLiteral("ranked"), rank)
    {
    }
};

bool operator<(const Ranked& a, const Ranked& b)
{
    return a.value() < b.value();
}

// Reads the values in list order. The unchecked cast relies on the tests putting only integer
// properties into the list.
QList<int> ranks(const PropertyList& list)
{
    QList<int> result;
    for (const auto& item : list.value())
        result.append(static_cast<PropertyInt*>(item.data())->value());
    return result;
}

class PropertyListTest : public ::testing::Test
{
protected:
    GProject project{QStringLiteral("project")};
    GUndoStack* stack = project.undoStack();
    // The last argument switches sorting on. Both lists belong to the project, which therefore has
    // to be declared first.
    PropertyListT<Ranked>* sorted = project.addProperty(
        new PropertyListT<Ranked>(&project, QStringLiteral("sorted"), true));
    PropertyList* plain = project.addProperty(new PropertyList(&project, QStringLiteral("plain")));
};

} // namespace

TEST_F(PropertyListTest, EachChangeIsOneStepWithOneAnnouncementAndUndoRestoresTheExactList)
{
    AnnouncementLog log({plain});
    auto* first = new PropertyInt(&project, QStringLiteral("a"), 1);
    plain->add(first, QStringLiteral("add"));
    plain->add(new PropertyInt(&project, QStringLiteral("b"), 2), QStringLiteral("add"));
    EXPECT_EQ(stack->count(), 2); // never merged
    EXPECT_EQ(log.count(), 2);
    // A copy of the shared pointers, not of the items: comparing with it later tests for identical
    // objects in identical order.
    const PropertyList::Items before = plain->value();

    plain->remove(0, QStringLiteral("remove"));
    EXPECT_EQ(plain->count(), 1);
    EXPECT_EQ(log.count(), 3);
    stack->undo();
    EXPECT_EQ(plain->value(), before); // the very same item objects, in place
    EXPECT_EQ(plain->at(0), first);
    // Undo changes the list as well and is announced like any other change: two adds, one removal,
    // one undo.
    EXPECT_EQ(log.count(), 4);

    plain->clear(QStringLiteral("clear"));
    EXPECT_EQ(plain->count(), 0);
    stack->undo();
    EXPECT_EQ(plain->value(), before);
}

TEST_F(PropertyListTest, ChangesThatChangeNothingRecordNothing)
{
    AnnouncementLog log({plain});
    PropertyInt stranger(&project, QStringLiteral("x"), 0);
    // Removing an item that is not in the list, clearing an empty list and sorting it are all
    // silent.
    plain->remove(&stranger, QString());
    plain->clear(QString());
    plain->sort();
    plain->addWithoutUndo(new PropertyInt(&project, QStringLiteral("a"), 3));
    plain->addWithoutUndo(new PropertyInt(&project, QStringLiteral("b"), 1));
    plain->sort(); // a plain list has no order
    EXPECT_EQ(stack->count(), 0);
    // Both announcements come from the two adds without undo; the sort after them contributed
    // none.
    EXPECT_EQ(log.count(), 2);
    // Setting without undo announces even if the list stays equal.
    plain->setValueWithoutUndoAndAnnounceChange(plain->value());
    EXPECT_EQ(log.count(), 3);
}

TEST_F(PropertyListTest, SortedListInsertsAfterEqualItemsAndSetValueKeepsTheGivenOrder)
{
    // Added as 3, 1, 2, but each add inserts at the sorted place, so the list reads 1, 2, 3.
    for (int rank : {3, 1, 2})
        sorted->addWithoutUndo(new Ranked(&project, rank));
    auto* equal = new Ranked(&project, 2);
    sorted->add(equal, QString());
    EXPECT_EQ(ranks(*sorted), (QList<int>{1, 2, 2, 3}));
    // The new 2 stands behind the 2 that was already there, at index 2.
    EXPECT_EQ(sorted->at(2), equal);

    PropertyList::Items reversed = sorted->value();
    std::reverse(reversed.begin(), reversed.end());
    // Setting a whole list takes the order as given, even in a sorted list; only an explicit sort
    // restores it.
    sorted->setValue(reversed, QString());
    EXPECT_EQ(ranks(*sorted), (QList<int>{3, 2, 2, 1}));
    sorted->sort();
    EXPECT_EQ(ranks(*sorted), (QList<int>{1, 2, 2, 3}));
    EXPECT_EQ(stack->text(stack->count() - 1), QStringLiteral("sort list"));

    QList<QSharedPointer<Ranked>> items{QSharedPointer<Ranked>::create(&project, 9),
                                        QSharedPointer<Ranked>::create(&project, 4)};
    // Replacing the typed items does sort, unlike the setter above: 9, 4 becomes 4, 9.
    sorted->replaceListWithoutUndo(items);
    EXPECT_EQ(ranks(*sorted), (QList<int>{4, 9}));
}

TEST_F(PropertyListTest, SharedItemStandsTwiceAndOneRemoveErasesBothAndKeepsItAlive)
{
    auto item = QSharedPointer<PropertyInt>::create(&project, QStringLiteral("a"), 1);
    // Watches the item's lifetime without extending it.
    QWeakPointer<PropertyInt> watch = item;
    plain->addShared(item, QString());
    plain->addShared(item, QString());
    EXPECT_EQ(plain->count(), 2);
    const int steps = stack->count();
    // One call erases every occurrence of the item, and both removals share a single step.
    plain->remove(item.data(), QString());
    EXPECT_EQ(plain->count(), 0);
    EXPECT_EQ(stack->count(), steps + 1);
    item.reset();
    EXPECT_FALSE(watch.isNull()); // the undo command still holds it
    stack->undo();
    EXPECT_EQ(plain->count(), 2);
    // After the undo, the item is held by the commands and by the list. Both have to let go before
    // it is destroyed.
    stack->clear();
    plain->setValueWithoutUndoAndAnnounceChange({});
    EXPECT_TRUE(watch.isNull());
}

TEST_F(PropertyListTest, TypedListRefusesOtherClassesAndTypedAccessChecks)
{
    auto stranger = std::make_unique<PropertyInt>(&project, QStringLiteral("stranger"), 1);
    // The pointer is still owned by the test because the refused add takes nothing over; the
    // setter further down does take it.
    EXPECT_EQ(errorText<ErrorTypeConflict>([&] { sorted->add(stranger.get(), QString()); }),
              QStringLiteral("cannot add 'stranger' to list 'sorted', wrong type"));
    EXPECT_THROW(sorted->addWithoutUndo(stranger.get()), ErrorTypeConflict);
    EXPECT_EQ(sorted->count(), 0);
    EXPECT_EQ(stack->count(), 0);

    // An entry of another class smuggled in through the untyped setter.
    sorted->PropertyList::setValueWithoutUndoAndAnnounceChange({QSharedPointer<Property>(stranger.release())});
    EXPECT_EQ(errorText<ErrorTypeConflict>([&] { sorted->at(0); }),
              QStringLiteral("property 'stranger' in list 'sorted' has wrong type'"));
    // An index outside the list gives null instead of an error; only an existing entry of the
    // wrong class throws.
    EXPECT_EQ(sorted->at(5), nullptr);
}

TEST_F(PropertyListTest, FindByNameInUnsortedAndSortedLists)
{
    // The caller decides what counts as an item's name. Here it is the value as text, not the
    // property name.
    auto name = [](Property* p) { return QString::number(static_cast<PropertyInt*>(p)->value()); };
    plain->addWithoutUndo(new PropertyInt(&project, QStringLiteral("first"), 5));
    plain->addWithoutUndo(new PropertyInt(&project, QStringLiteral("second"), 5));
    // Both items answer to 5, and the unsorted list returns the one added first.
    EXPECT_EQ(plain->findByName(QStringLiteral("5"), name)->propertyName(), QStringLiteral("first"));
    EXPECT_EQ(plain->findByName(QStringLiteral("6"), name), nullptr);

    // Stored as 3, 5, 7. With single digits, the order by number and the order by text are the
    // same.
    for (int rank : {7, 3, 5})
        sorted->addWithoutUndo(new Ranked(&project, rank));
    EXPECT_EQ(static_cast<Ranked*>(sorted->findByName(QStringLiteral("5"), name))->value(), 5);
    // The missing 4 would lie between 3 and 5, so the search must not settle for a neighbour.
    EXPECT_EQ(sorted->findByName(QStringLiteral("4"), name), nullptr);
}
