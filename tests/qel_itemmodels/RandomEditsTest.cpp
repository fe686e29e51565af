// A long seeded run of list edits, bulk changes, undo and redo: after every step the model's rows
// equal the document's lists, kept rows still show their own elements, and QAbstractItemModelTester
// (fatal) has seen every announcement.
#include "ItemModelTestSupport.h"
#include "NodeTree.h"

#include "qel_tools/itemmodels/PropertyTreeViewModel.h"
#include "qel_tools/property/ChangeManager.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QRandomGenerator>

#include <algorithm>

using namespace vx;

using namespace treetest;

namespace {

class Editor
{
public:
    Editor(Doc& doc, quint32 seed)
        : mDoc(doc)
        , mRandom(seed)
    {
    }

    // One random edit of a random list; returns what it did, for failure messages.
    QString step()
    {
        const int kind = bounded(12);
        switch (kind) {
        case 0:
            return mDoc.undoStack()->canUndo() ? (mDoc.undoStack()->undo(), QStringLiteral("undo")) : step();
        case 1:
            return mDoc.undoStack()->canRedo() ? (mDoc.undoStack()->redo(), QStringLiteral("redo")) : step();
        case 2: {
            // Bulk: several edits whose announcements all come at the end.
            const int edits = 2 + bounded(4);
            ChangeManager::instance()->startBulkOperation({});
            QString what = QStringLiteral("bulk[");
            for (int i = 0; i < edits; ++i)
                what += edit(bounded(8)) + QLatin1Char(' ');
            ChangeManager::instance()->finishBulkOperation(bounded(2) == 0);
            return what + QLatin1Char(']');
        }
        case 3: {
            // One undo step for several edits, announced at its end; undoing it replays them one by one.
            mDoc.undoStack()->beginMacroAndDeferAllAnnouncements(QStringLiteral("macro"));
            const QString what = QStringLiteral("macro[%1 %2]").arg(edit(bounded(8)), edit(bounded(8)));
            mDoc.undoStack()->endMacroAndExecuteAnnouncements();
            return what;
        }
        default:
            return edit(bounded(8));
        }
    }

private:
    int bounded(int n) { return int(mRandom.bounded(quint32(n))); }

    // Every node list of the document, depth first.
    QList<NodeList*> lists() const
    {
        QList<NodeList*> all = {mDoc.items(), mDoc.others()};
        for (qsizetype i = 0; i < all.size(); ++i)
            for (int k = 0; k < all.at(i)->count(); ++k)
                all.append(static_cast<Node*>(all.at(i)->at(k))->children());
        return all;
    }

    QString edit(int kind)
    {
        // Top-level lists are picked more often than nested ones, so that they grow.
        const QList<NodeList*> all = lists();
        NodeList* list = bounded(2) == 0 ? all.at(bounded(2)) : all.at(bounded(int(all.size())));
        PropertyList::Items items = list->value();
        const int n = int(items.size());
        const QString name = QStringLiteral("n%1").arg(mNext);
        switch (kind) {
        case 0:
        case 1: // insert (twice as likely, so that lists fill)
            ++mNext;
            items.insert(bounded(n + 1), mDoc.node(name));
            list->setValue(items, QStringLiteral("insert"));
            return QStringLiteral("insert %1").arg(name);
        case 2: // remove
            if (n == 0)
                return QStringLiteral("none");
            list->remove(bounded(n), QStringLiteral("remove"));
            return QStringLiteral("remove");
        case 3: // move one element
            if (n < 2)
                return QStringLiteral("none");
            items.move(bounded(n), bounded(n));
            list->setValue(items, QStringLiteral("move"));
            return QStringLiteral("move");
        case 4: // exchange two elements
            if (n < 2)
                return QStringLiteral("none");
            items.swapItemsAt(bounded(n), bounded(n));
            list->setValue(items, QStringLiteral("swap"));
            return QStringLiteral("swap");
        case 5: // replace an element, or move it from another list (a shared element)
            if (n == 0)
                return QStringLiteral("none");
            ++mNext;
            items[bounded(n)] = mDoc.node(name);
            list->setValue(items, QStringLiteral("replace"));
            return QStringLiteral("replace %1").arg(name);
        case 6: // shuffle
            std::shuffle(items.begin(), items.end(), mRandom);
            list->setValue(items, QStringLiteral("shuffle"));
            return QStringLiteral("shuffle");
        default: // sort by name
            list->sort();
            return QStringLiteral("sort");
        }
    }

    Doc& mDoc;
    QRandomGenerator mRandom;
    int mNext = 0;
};

} // namespace

TEST(PropertyTreeViewModelRandom, ThousandSeededEditsKeepRowsAndListsIdentical)
{
    Doc doc;
    doc.fill(doc.items(), {QStringLiteral("first"), QStringLiteral("second")});
    SampleViewRules rules;
    PropertyTreeViewModel model(&doc, &rules);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    Editor editor(doc, 20261213);
    for (int i = 0; i < 1000; ++i) {
        const vxtest::RowIdentity before(&model);
        const QString what = editor.step();
        ASSERT_EQ(vxtest::dumpModel(model), expectedDump(doc)) << "step " << i << ": " << what.toStdString();
        ASSERT_EQ(before.mismatch(), QString()) << "step " << i << ": " << what.toStdString();
    }
    // The run must have built a tree worth the name.
    EXPECT_GT(doc.items()->count() + doc.others()->count(), 3);
}
