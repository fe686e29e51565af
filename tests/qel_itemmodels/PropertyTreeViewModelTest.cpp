// The rows of a property tree model: their arrangement, the exact row announcements that follow list
// changes, index lookups, editing, and the registrations the items leave behind.
#include "ItemModelTestSupport.h"
#include "NodeTree.h"

#include "qel_tools/itemmodels/PropertyTreeViewItem.h"
#include "qel_tools/itemmodels/PropertyTreeViewModel.h"
#include "qel_tools/property/ChangeManager.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <functional>
#include <memory>

using namespace vx;

using namespace treetest;

namespace {

// A document with its model, watched by QAbstractItemModelTester (fatal) and a row log.
struct Tree
{
    // Only a pointer to the rules is kept, so an object passed in must outlive the tree.
    explicit Tree(const PropertyTreeViewSpecification* viewRules = nullptr)
        : rules(viewRules ? viewRules : &sampleRules)
    {
    }

    // Separate from the constructor so that a test can fill the document first. Those elements are
    // then part of the initial rows, and the log, created last, holds only what happens
    // afterwards.
    void build()
    {
        model = std::make_unique<PropertyTreeViewModel>(&doc, rules);
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        log = std::make_unique<vxtest::RowLog>(model.get());
    }
    Node* item(int i) const { return static_cast<Node*>(doc.items()->at(i)); }

    // Members are destroyed in reverse order, so the log and the tester go before the model, and
    // the model before its rules and document.
    Doc doc;
    SampleViewRules sampleRules;
    const PropertyTreeViewSpecification* rules;
    std::unique_ptr<PropertyTreeViewModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<vxtest::RowLog> log;
};

// The list in a new order given by old positions; -1 stands for a new node named "X".
void reorder(Doc& doc, NodeList* list, const QList<int>& order)
{
    // Keeps the nodes alive and lets the new list reuse the same objects, so the model can see a
    // move instead of a replacement. For example {0, -1, 2} keeps the first and third and puts a
    // new node between them; positions left out are dropped.
    const PropertyList::Items old = list->value();
    PropertyList::Items items;
    for (int i : order)
        items.append(i < 0 ? doc.node(QStringLiteral("X")) : old.at(i));
    list->setValue(items, QStringLiteral("reorder"));
}

// One edit of a fresh document: the names in its first list, the change to make, and the row
// announcements it must cause, in order.
struct RowCase
{
    const char* name;
    QStringList items;
    std::function<void(Doc&)> edit;
    QStringList expected;
};

const QStringList three = {QStringLiteral("n0"), QStringLiteral("n1"), QStringLiteral("n2")};
// Built from the constant above, so it must stay below it: constants of one source file are
// initialised from top to bottom.
const QStringList four = three + QStringList{QStringLiteral("n3")};

} // namespace

TEST(PropertyTreeViewModel, PlainChildrenComeBeforeListElements)
{
    Tree tree;
    tree.doc.fill(tree.doc.items(), {QStringLiteral("L0"), QStringLiteral("L1")});
    tree.doc.fill(static_cast<Node*>(tree.doc.items()->at(1))->children(), {QStringLiteral("deep")});
    tree.build();
    // Both plain rows come first, although the view rules give "b" after the first list.
    EXPECT_EQ(vxtest::dumpModel(*tree.model), QStringLiteral("A\nB\nL0\nL1\n  deep\n"));
    // Counts top-level rows only; "deep" belongs to L1.
    EXPECT_EQ(tree.model->rowCount(), 4);
    EXPECT_FALSE(tree.model->index(4, 0).isValid()) << "a row equal to the child count";
    EXPECT_FALSE(tree.model->index(0, 1).isValid()) << "the model has one column";
    EXPECT_EQ(tree.model->propertyAtIndex(tree.model->index(1, 0)), tree.doc.b());
    EXPECT_EQ(tree.model->propertyAtIndex(QModelIndex()), nullptr);
}

TEST(PropertyTreeViewModel, ListChangesBecomeExactRowAnnouncements)
{
    // Rows 0 and 1 are the plain children, so element i of the first list is row 2 + i. A move
    // names the row before which the element goes, counted before it is taken out: with three
    // elements, 5 means behind the last.
    const QList<RowCase> cases = {
        {"append to three after two plain rows",
         three,
         [](Doc& d) { d.items()->add(new Node(&d, QStringLiteral("n3")), QStringLiteral("add")); },
         {QStringLiteral("insert top 5-5")}},
        {"remove the middle one",
         three,
         [](Doc& d) { d.items()->remove(1, QStringLiteral("remove")); },
         {QStringLiteral("remove top 3-3")}},
        {"last to the front",
         three,
         [](Doc& d) {
             // The third element, in row 4, goes before row 2.
             reorder(d, d.items(), {2, 0, 1});
         },
         {QStringLiteral("move top 4 -> 2")}},
        {"first to the end",
         three,
         [](Doc& d) {
             reorder(d, d.items(), {1, 2, 0});
         },
         {QStringLiteral("move top 2 -> 5")}},
        {"neighbours exchanged: the later one moves forward",
         three,
         [](Doc& d) {
             // Moving row 3 behind row 4 would give the same order, but the announcement expected
             // is the backward reading.
             reorder(d, d.items(), {0, 2, 1});
         },
         {QStringLiteral("move top 4 -> 3")}},
        {"first and last of four exchanged",
         four,
         [](Doc& d) {
             // No single move gives this order, so the range from the first to the last difference
             // is replaced, including the two middle elements that kept their places.
             reorder(d, d.items(), {3, 1, 2, 0});
         },
         {QStringLiteral("remove top 2-5"), QStringLiteral("insert top 2-5")}},
        {"one replaced by another object",
         three,
         [](Doc& d) {
             // Elements are compared as objects: the number of rows stays the same, yet a new node
             // in position 1 is a removal and an insertion.
             reorder(d, d.items(), {0, -1, 2});
         },
         {QStringLiteral("remove top 3-3"), QStringLiteral("insert top 3-3")}},
        {"the only element replaced",
         {QStringLiteral("n0")},
         [](Doc& d) { reorder(d, d.items(), {-1}); },
         {QStringLiteral("remove top 2-2"), QStringLiteral("insert top 2-2")}},
        {"inserted in the middle",
         three,
         [](Doc& d) {
             reorder(d, d.items(), {0, -1, 1, 2});
         },
         {QStringLiteral("insert top 3-3")}},
        {"announced without a change", three, [](Doc& d) { d.items()->announceChange(); }, {}},
        {"cleared",
         three,
         [](Doc& d) { d.items()->clear(QStringLiteral("clear")); },
         {QStringLiteral("remove top 2-4")}},
        {"sorted: one element moves",
         {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")},
         [](Doc& d) { d.items()->sort(); },
         {QStringLiteral("move top 2 -> 5")}},
        {"first element of the empty second list: after the first list's rows",
         {QStringLiteral("n0"), QStringLiteral("n1")},
         [](Doc& d) { d.others()->add(new Node(&d, QStringLiteral("o0")), QStringLiteral("add")); },
         {QStringLiteral("insert top 4-4")}},
        {"nested list: rows under their node",
         three,
         [](Doc& d) {
             // Rows under a node count from 0, because a node shows no plain children before its
             // list.
             static_cast<Node*>(d.items()->at(1))
                 ->children()
                 ->add(new Node(&d, QStringLiteral("c")), QStringLiteral("add"));
         },
         {QStringLiteral("insert n1 0-0")}},
    };
    for (const RowCase& c : cases) {
        Tree tree;
        tree.doc.fill(tree.doc.items(), c.items);
        tree.build();
        // Must be taken after the model is built and before the edit, so that it can compare the
        // rows on both sides of the change.
        const vxtest::RowIdentity before(tree.model.get());
        c.edit(tree.doc);
        EXPECT_EQ(tree.log->rowChanges(), c.expected) << c.name;
        // Exact announcements alone do not prove correct contents, so the rows are also compared
        // with the document.
        EXPECT_EQ(vxtest::dumpModel(*tree.model), expectedDump(tree.doc)) << c.name;
        EXPECT_EQ(before.mismatch(), QString()) << c.name;
    }
}

TEST(PropertyTreeViewModel, EveryAnnouncementRepaintsTheItemThatHeardIt)
{
    Tree tree;
    tree.doc.fill(tree.doc.items(), three);
    tree.build();

    tree.item(1)->children()->add(new Node(&tree.doc, QStringLiteral("c")), QStringLiteral("add"));
    // The item of n1 watches its child list: the row is inserted first, then n1 itself is
    // repainted.
    EXPECT_EQ(tree.log->joined(), QStringLiteral("insert n1 0-0; data n1"));

    // Emptied before each change, so the next comparison sees only what that change caused.
    tree.log->clear();
    tree.item(0)->nameProp()->setValue(QStringLiteral("renamed"), QStringLiteral("rename"));
    // The log names the row by its text at that moment, which is already the new name.
    EXPECT_EQ(tree.log->joined(), QStringLiteral("data renamed")) << "a watched property that is no list moves no rows";

    // An item made while following a list watches what the view rules ask, like the first ones.
    tree.doc.items()->add(new Node(&tree.doc, QStringLiteral("late")), QStringLiteral("add"));
    tree.log->clear();
    static_cast<Node*>(tree.doc.items()->at(3))
        ->nameProp()
        ->setValue(QStringLiteral("later"), QStringLiteral("rename"));
    EXPECT_EQ(tree.log->joined(), QStringLiteral("data later"));

    // Changes of the root's own lists repaint nothing: the root has no row.
    tree.log->clear();
    tree.doc.items()->announceChange();
    EXPECT_EQ(tree.log->joined(), QString());
}

TEST(PropertyTreeViewModel, IndexOfPropertySearchesDepthFirst)
{
    Tree tree;
    tree.doc.fill(tree.doc.items(), three);
    tree.doc.fill(tree.item(2)->children(), {QStringLiteral("c0"), QStringLiteral("c1")});
    // The same node shown twice: in the first list and again in the second.
    tree.doc.others()->addSharedWithoutUndo(tree.doc.items()->sharedAt(1));
    tree.build();
    PropertyTreeViewModel& model = *tree.model;

    EXPECT_EQ(model.indexOfProperty(tree.item(1)), model.index(3, 0)) << "the first in pre-order";
    // c1 is the second child of n2, and n2 is in row 4 after two plain rows and two nodes.
    const QModelIndex c1 = model.indexOfProperty(tree.item(2)->children()->at(1));
    EXPECT_EQ(c1, model.index(1, 0, model.index(4, 0)));
    EXPECT_EQ(model.itemForIndex(c1)->index(), c1);
    EXPECT_EQ(model.parent(c1), model.index(4, 0));
    // A property of the document that the view rules do not list, so no item exists for it.
    EXPECT_FALSE(model.indexOfProperty(tree.doc.presetCollections()).isValid()) << "not shown";
    EXPECT_FALSE(model.indexOfProperty(&tree.doc).isValid()) << "the root has no row";
    EXPECT_FALSE(model.parent(model.index(0, 0)).isValid());
}

TEST(PropertyTreeViewModel, OnlyRowsTheViewRulesAllowAreEditable)
{
    Tree plain;
    plain.build();
    const QModelIndex a = plain.model->index(0, 0);
    EXPECT_FALSE(plain.model->flags(a) & Qt::ItemIsEditable);
    EXPECT_TRUE(plain.model->flags(a) & Qt::ItemIsSelectable);
    // SampleViewRules does not override setData, so the edit is refused and the value below stays
    // "A".
    EXPECT_FALSE(plain.model->setData(a, QStringLiteral("new"), Qt::EditRole));
    EXPECT_EQ(plain.doc.a()->value(), QStringLiteral("A"));
    EXPECT_EQ(plain.model->flags(QModelIndex()), Qt::NoItemFlags);
    EXPECT_FALSE(plain.model->setData(QModelIndex(), QStringLiteral("new"), Qt::EditRole));

    // Declared before the tree, so it is destroyed after the model that uses it.
    EditableViewRules editable;
    Tree tree(&editable);
    tree.build();
    const QModelIndex b = tree.model->index(1, 0);
    EXPECT_TRUE(tree.model->flags(b) & Qt::ItemIsEditable);
    EXPECT_TRUE(tree.model->setData(b, QStringLiteral("new"), Qt::EditRole));
    EXPECT_EQ(tree.doc.b()->value(), QStringLiteral("new"));
    EXPECT_EQ(tree.model->data(b).toString(), QStringLiteral("new"));
    // One entry: the edit repaints its own row and moves nothing.
    EXPECT_EQ(tree.log->joined(), QStringLiteral("data new"));
    EXPECT_EQ(tree.doc.undoStack()->count(), 1) << "the edit is an undo step";
}

TEST(PropertyTreeViewModel, RemovedRowsAndTheModelLeaveNoRegistrations)
{
    Tree tree;
    tree.doc.fill(tree.doc.items(), three);
    tree.doc.fill(tree.item(1)->children(), {QStringLiteral("c0")});
    // The raw pointers in this test stay valid after the removal, because the undo stack keeps the
    // removed node and its subtree.
    Node* c0 = static_cast<Node*>(tree.item(1)->children()->at(0));
    tree.build();
    ChangeManager* manager = ChangeManager::instance();
    // Exactly one, from the item showing c0. These counts make sure that the zeros checked later
    // mean something.
    ASSERT_EQ(manager->observerCount(c0->nameProp()), 1);
    ASSERT_EQ(manager->observerCount(tree.item(1)->children()), 1);

    // The removed node stays alive in the undo stack; its subtree's items are gone.
    Node* n1 = tree.item(1);
    tree.doc.items()->remove(1, QStringLiteral("remove"));
    EXPECT_EQ(manager->observerCount(c0->nameProp()), 0);
    EXPECT_EQ(manager->observerCount(n1->children()), 0);
    EXPECT_EQ(manager->observerCount(n1->nameProp()), 0);

    // Undo brings the node back with its whole subtree.
    tree.doc.undoStack()->undo();
    EXPECT_EQ(vxtest::dumpModel(*tree.model), QStringLiteral("A\nB\nn0\nn1\n  c0\nn2\n"));
    EXPECT_EQ(manager->observerCount(c0->nameProp()), 1);

    // The log and the tester both refer to the model, so they are released before it.
    tree.log.reset();
    tree.tester.reset();
    tree.model.reset();
    // The casts give the entries one common type, which a braced list in a range loop needs.
    for (const Observable* watched :
         {static_cast<const Observable*>(tree.doc.items()), static_cast<const Observable*>(tree.doc.others()),
          static_cast<const Observable*>(tree.doc.a()), static_cast<const Observable*>(c0->nameProp()),
          static_cast<const Observable*>(n1->children())})
        EXPECT_EQ(manager->observerCount(watched), 0);
}

TEST(ChildPropertyContainer, ComparesGroupsWithListsByIdentity)
{
    Tree tree;
    tree.doc.fill(tree.doc.items(), four);
    tree.doc.fill(tree.item(0)->children(), {QStringLiteral("c0")});
    tree.build();
    // The root has no index of its own, so it is reached as the parent of a top-level item.
    PropertyTreeViewItem* root = tree.model->itemForIndex(tree.model->index(0, 0))->parent();
    QList<PropertyTreeViewItem*> group;
    // Rows 2 to 5 are the items for n0 to n3; rows 0 and 1 are the plain children.
    for (int row = 2; row < 6; ++row)
        group.append(root->childAt(row));

    // A list the tree does not watch: n1, n2, n3, n0.
    NodeList other(&tree.doc, QStringLiteral("other"));
    PropertyList::Items rotated = tree.doc.items()->value();
    // Takes the first element out and puts it at position 3.
    rotated.move(0, 3);
    other.setValueWithoutUndoAndAnnounceChange(rotated);

    EXPECT_TRUE(ChildPropertyContainer::subListIsEqual(tree.doc.items(), group, 0, 3, 0));
    // Compares list positions 0 to 2, both included, with the group from position 1 on: n1, n2, n3
    // on both sides.
    EXPECT_TRUE(ChildPropertyContainer::subListIsEqual(&other, group, 0, 2, 1));
    // Position 3 of the list would need position 4 of the group, which has only 0 to 3.
    EXPECT_FALSE(ChildPropertyContainer::subListIsEqual(&other, group, 0, 3, 1)) << "past the group's end";
    // The last position lies before the first, so nothing is compared and even a group start of 7
    // does no harm.
    EXPECT_TRUE(ChildPropertyContainer::subListIsEqual(&other, group, 3, 2, 7)) << "an empty range";
    int from = -1;
    int to = -1;
    EXPECT_TRUE(ChildPropertyContainer::onlyOneItemMoved(&other, group, from, to));
    EXPECT_EQ(from, 0);
    // The target is counted before the element is taken out, so 4 means behind the last of four.
    EXPECT_EQ(to, 4);
    EXPECT_FALSE(ChildPropertyContainer::onlyOneItemMoved(tree.doc.items(), group, from, to)) << "nothing moved";
    int first = -1;
    int lastOld = -1;
    int lastNew = -1;
    ChildPropertyContainer::findListChanges(&other, group, first, lastOld, lastNew);
    // The lists differ at both ends, so the changed range covers positions 0 to 3 in the old and
    // the new order.
    EXPECT_EQ(QList<int>({first, lastOld, lastNew}), QList<int>({0, 3, 3}));
    ChildPropertyContainer::findListChanges(tree.doc.items(), group, first, lastOld, lastNew);
    // Equal lists are reported as empty ranges, with both ends before the first position.
    EXPECT_LT(lastOld, first);
    EXPECT_LT(lastNew, first);

    EXPECT_EQ(root->childAt(-1), nullptr);
    EXPECT_EQ(root->childAt(6), nullptr);
    EXPECT_EQ(root->childPosition(group.first()->childAt(0)), -1) << "a grandchild is no child";
    // The position counts all children of the root: two plain rows plus group position 3.
    EXPECT_EQ(root->childPosition(group.at(3)), 5);
}
