// The tree models over a real project while its lists are edited at random: the project's model files
// (followed by the model tree) and, per model file, lists of its scene's materials and meshes (followed
// by a tree of the test's own). After each of 1,000 seeded edits, bulk changes, undo and redo steps,
// both models equal the lists, kept rows still show their own elements, and QAbstractItemModelTester
// (fatal) has checked every announcement.
#include "AppTestSupport.h"
#include "ItemModelTestSupport.h"

#include "app/FileTreeModel.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "qel_tools/itemmodels/PropertyTreeViewModel.h"
#include "qel_tools/property/ChangeManager.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>

using namespace vx;

using namespace apptest;

namespace {

QString nodeName(const Property* property)
{
    if (auto* mesh = dynamic_cast<const Mesh*>(property))
        return mesh->name();
    if (auto* material = dynamic_cast<const Material*>(property))
        return material->name();
    if (auto* file = dynamic_cast<const GraphicsModelFile*>(property))
        return file->filename(true);
    return {};
}

// A list of scene nodes that it does not own (the scene does); sort() orders it by name.
class SceneNodeList : public PropertyList
{
public:
    SceneNodeList(GProject* project, const QString& name)
        : PropertyList(project, name)
    {
    }
    bool lessThan(QSharedPointer<Property> a, QSharedPointer<Property> b) const override
    {
        return nodeName(a.data()) < nodeName(b.data());
    }
    void addNode(Property* node)
    {
        addSharedWithoutUndo(QSharedPointer<Property>(node, [](Property*) {}));
    }
};

struct SceneLists
{
    SceneLists(Project* project, GraphicsModelFile* file)
        : materials(project, QStringLiteral("materials"))
        , meshes(project, QStringLiteral("meshes"))
    {
        for (Material* material : file->scene()->allMaterials())
            materials.addNode(material);
        for (Mesh* mesh : file->scene()->meshes())
            meshes.addNode(mesh);
    }
    SceneNodeList materials;
    SceneNodeList meshes;
};

// Project: its model files; model file: its material list, then its mesh list.
class SceneListRules : public PropertyTreeViewSpecification
{
public:
    explicit SceneListRules(const QHash<const Property*, SceneLists*>& lists)
        : mLists(lists)
    {
    }
    QList<Property*> childProperties(Property* property) const override
    {
        if (auto* project = dynamic_cast<Project*>(property))
            return {project->graphicsModelFilesProp()};
        if (SceneLists* lists = mLists.value(property))
            return {&lists->materials, &lists->meshes};
        return {};
    }
    QVariant displayData(Property* property, Qt::ItemDataRole role) const override
    {
        return role == Qt::DisplayRole ? QVariant(nodeName(property)) : QVariant();
    }
    void registerObserver(Property*, Observer*) const override { }

private:
    const QHash<const Property*, SceneLists*>& mLists;
};

void dumpNodes(const PropertyList& list, const QString& indent, QString& out)
{
    for (int i = 0; i < list.count(); ++i)
        out += indent + nodeName(list.at(i)) + QLatin1Char('\n');
}

class RealProject
{
public:
    RealProject()
    {
        const QStringList fixtures = {
            QStringLiteral("assimp_spider_7400_binary/spider.fbx"),
            QStringLiteral("blender_multi_material/blender_multi_material.fbx"),
            QStringLiteral("blender_shared_material/blender_shared_material.fbx"),
            QStringLiteral("ufbx_maya_material_chart_7700_binary/maya_material_chart_7700_binary.fbx"),
            QStringLiteral("kenney_space_kit_astronaut_7300_ascii/astronaut.fbx"),
            QStringLiteral("blender_two_uvmaps/blender_two_uvmaps.fbx"),
        };
        for (const QString& name : fixtures) {
            GraphicsModelFile* file = vxtest::addModel(*project, vxtest::fixturePath(name));
            EXPECT_TRUE(file) << name.toStdString();
            if (!file)
                continue;
            lists.insert(file, new SceneLists(project.data(), file));
        }
        pool = files()->value();
        // Start with some of the files, and without the loading steps on the undo stack.
        PropertyList::Items start = pool;
        start.remove(1, 3);
        files()->setValueWithoutUndoAndAnnounceChange(start);
        project->undoStack()->clear();
    }
    ~RealProject() { qDeleteAll(lists); }

    PropertyListT<GraphicsModelFile>* files() const { return project->graphicsModelFilesProp(); }

    // What the model tree must show: every model file in list order with its materials and meshes.
    QString expectedFileTree() const
    {
        QString out;
        for (GraphicsModelFile* file : project->graphicsModelFiles(true)) {
            out += file->filename(true) + QLatin1Char('\n');
            for (Material* material : file->scene()->allMaterials())
                out += QStringLiteral("  ") + material->name() + QLatin1Char('\n');
            for (Mesh* mesh : file->scene()->meshes())
                out += QStringLiteral("  ") + mesh->name() + QLatin1Char('\n');
        }
        return out;
    }
    // What the list tree must show: every model file with its material and mesh lists as they are.
    QString expectedListTree() const
    {
        QString out;
        for (GraphicsModelFile* file : project->graphicsModelFiles(true)) {
            out += file->filename(true) + QLatin1Char('\n');
            dumpNodes(lists.value(file)->materials, QStringLiteral("  "), out);
            dumpNodes(lists.value(file)->meshes, QStringLiteral("  "), out);
        }
        return out;
    }

    QSharedPointer<Project> project = QSharedPointer<Project>::create();
    QHash<const Property*, SceneLists*> lists;
    // Every loaded model file, so that removed ones can come back.
    PropertyList::Items pool;
};

class Editor
{
public:
    Editor(RealProject& real, quint32 seed)
        : mReal(real)
        , mRandom(seed)
    {
    }

    QString step()
    {
        GUndoStack* stack = mReal.project->undoStack();
        switch (bounded(12)) {
        case 0:
            return stack->canUndo() ? (stack->undo(), QStringLiteral("undo")) : step();
        case 1:
            return stack->canRedo() ? (stack->redo(), QStringLiteral("redo")) : step();
        case 2: {
            ChangeManager::instance()->startBulkOperation({});
            QString what = QStringLiteral("bulk[");
            for (int i = 0, n = 2 + bounded(4); i < n; ++i)
                what += edit() + QLatin1Char(' ');
            ChangeManager::instance()->finishBulkOperation(bounded(2) == 0);
            return what + QLatin1Char(']');
        }
        case 3: {
            stack->beginMacroAndDeferAllAnnouncements(QStringLiteral("macro"));
            const QString what = QStringLiteral("macro[%1 %2]").arg(edit(), edit());
            stack->endMacroAndExecuteAnnouncements();
            return what;
        }
        default:
            return edit();
        }
    }

private:
    int bounded(int n) { return int(mRandom.bounded(quint32(n))); }

    QString edit()
    {
        // A third of the edits go to the model files, the rest to a material or mesh list of one.
        const QList<GraphicsModelFile*> shown = mReal.project->graphicsModelFiles(true);
        if (bounded(3) == 0 || shown.isEmpty())
            return editFiles();
        GraphicsModelFile* file = shown.at(bounded(int(shown.size())));
        const bool materials = bounded(2) == 0;
        SceneNodeList& list = materials ? mReal.lists.value(file)->materials : mReal.lists.value(file)->meshes;
        const QList<Property*> candidates = sceneNodes(file, materials);
        // Scene nodes may be listed twice: the tree then shows them twice.
        const QSharedPointer<Property> extra(candidates.at(bounded(int(candidates.size()))), [](Property*) {});
        return editList(list, extra);
    }

    static QList<Property*> sceneNodes(const GraphicsModelFile* file, bool materials)
    {
        QList<Property*> nodes;
        if (materials) {
            for (Material* material : file->scene()->allMaterials())
                nodes.append(material);
        } else {
            for (Mesh* mesh : file->scene()->meshes())
                nodes.append(mesh);
        }
        return nodes;
    }

    QString editFiles()
    {
        // A model file is in the project at most once: only absent ones come in.
        PropertyList* files = mReal.files();
        PropertyList::Items absent;
        for (const QSharedPointer<Property>& file : std::as_const(mReal.pool))
            if (!files->value().contains(file))
                absent.append(file);
        const QSharedPointer<Property> extra = absent.isEmpty() ? nullptr : absent.at(bounded(int(absent.size())));
        return QStringLiteral("files: ") + editList(*files, extra);
    }

    // One random change of the list; `extra` is the element an insertion or replacement brings in.
    QString editList(PropertyList& list, const QSharedPointer<Property>& extra)
    {
        PropertyList::Items items = list.value();
        const int n = int(items.size());
        switch (bounded(7)) {
        case 0:
        case 1:
            if (!extra)
                return QStringLiteral("none");
            items.insert(bounded(n + 1), extra);
            list.setValue(items, QStringLiteral("insert"));
            return QStringLiteral("insert ") + nodeName(extra.data());
        case 2:
            if (n == 0)
                return QStringLiteral("none");
            list.remove(bounded(n), QStringLiteral("remove"));
            return QStringLiteral("remove");
        case 3:
            if (n < 2)
                return QStringLiteral("none");
            items.move(bounded(n), bounded(n));
            list.setValue(items, QStringLiteral("move"));
            return QStringLiteral("move");
        case 4:
            if (n < 2)
                return QStringLiteral("none");
            items.swapItemsAt(bounded(n), bounded(n));
            list.setValue(items, QStringLiteral("swap"));
            return QStringLiteral("swap");
        case 5:
            std::shuffle(items.begin(), items.end(), mRandom);
            list.setValue(items, QStringLiteral("shuffle"));
            return QStringLiteral("shuffle");
        default:
            list.sort();
            return QStringLiteral("sort");
        }
    }

    RealProject& mReal;
    QRandomGenerator mRandom;
};

} // namespace

TEST(ProjectLists, ThousandSeededEditsOfARealProjectKeepBothModelsAndTheListsIdentical)
{
    RealProject real;
    ASSERT_EQ(real.pool.size(), 6);
    SceneListRules rules(real.lists);
    PropertyTreeViewModel listTree(real.project.data(), &rules);
    FileTreeModel fileTree(real.project);
    QAbstractItemModelTester listTester(&listTree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester fileTester(&fileTree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(vxtest::dumpModel(fileTree), real.expectedFileTree());

    Editor editor(real, 37);
    for (int i = 0; i < 1000; ++i) {
        const vxtest::RowIdentity listRows(&listTree);
        const vxtest::RowIdentity fileRows(&fileTree);
        const std::string what = editor.step().toStdString();
        ASSERT_EQ(vxtest::dumpModel(listTree), real.expectedListTree()) << "step " << i << ": " << what;
        ASSERT_EQ(vxtest::dumpModel(fileTree), real.expectedFileTree()) << "step " << i << ": " << what;
        ASSERT_EQ(listRows.mismatch(), QString()) << "step " << i << ": " << what;
        ASSERT_EQ(fileRows.mismatch(), QString()) << "step " << i << ": " << what;
    }
}
