// The window's selection: its announcements, their order and the state they see, and the test that a
// selection belongs to the bound project.
#include "../AppTestSupport.h"
#include "LogCapture.h"

#include "app/controller/ItemSelectionModel.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"

#include <gtest/gtest.h>

using namespace vx;

using namespace apptest;

namespace {

// Every announcement as text, with the selection the model holds when it is delivered.
struct SignalLog
{
    // Both handlers write into this object through the captured this, so a log must stay where it
    // was constructed while the model can still announce changes.
    explicit SignalLog(ItemSelectionModel& model)
    {
        QObject::connect(&model, &ItemSelectionModel::selectionChanged, &model,
                         [this, &model](const QSet<Property*>& before, const QSet<Property*>& after) {
                             // "selection 1->2 held 2" means one item before, two after, and two
                             // found by asking the model during delivery. The last number shows
                             // that the model is already updated when listeners hear of it.
                             entries.append(QStringLiteral("selection %1->%2 held %3")
                                                .arg(QString::number(before.size()), QString::number(after.size()),
                                                     QString::number(model.selectedProperties<Property>().size())));
                         });
        QObject::connect(
            &model, &ItemSelectionModel::meshSelectionChanged, &model,
            [this](const QList<Mesh*>& before, const QList<Mesh*>& after) {
                entries.append(
                    QStringLiteral("meshes %1->%2").arg(QString::number(before.size()), QString::number(after.size())));
            });
    }
    // Hands over the entries and empties the log, so each check sees just what came since the one
    // before.
    QStringList take() { return std::exchange(entries, {}); }
    QStringList entries;
};

class ItemSelectionModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = vxtest::addModel(
            project, vxtest::fixturePath(QStringLiteral("blender_shared_material/blender_shared_material.fbx")));
        ASSERT_TRUE(file);
        // value(0) gives null for an empty list where first() would be undefined, so the assertion
        // below can report a model without meshes or materials.
        mesh = file->scene()->meshes().value(0);
        material = file->scene()->allMaterials().value(0);
        ASSERT_TRUE(mesh && material);
    }

    Project project;
    GraphicsModelFile* file = nullptr;
    Mesh* mesh = nullptr;
    Material* material = nullptr;
    ItemSelectionModel model;
    // Declared after the model because its constructor connects to it; members are initialised in
    // the order of declaration.
    SignalLog log{model};
};

TEST_F(ItemSelectionModelTest, UnboundModelRefusesSelection)
{
    // The file is in a project, but the model is bound to none, so nothing is selected or
    // announced.
    model.setSelectedProperties({file});
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_TRUE(model.selectedProperties<Property>().isEmpty());
}

TEST_F(ItemSelectionModelTest, AnnouncesSelectionBeforeMeshesAndOnlyChanges)
{
    model.setProject(&project);

    model.setSelectedProperties({file});
    // No mesh is selected, so the mesh signal stays silent.
    EXPECT_EQ(log.take(), QStringList{QStringLiteral("selection 0->1 held 1")});
    // The same set again is no change and raises no signal.
    model.setSelectedProperties({file});
    EXPECT_TRUE(log.take().isEmpty());

    model.setSelectedProperties({file, mesh});
    EXPECT_EQ(log.take(), (QStringList{QStringLiteral("selection 1->2 held 2"), QStringLiteral("meshes 0->1")}));
    EXPECT_EQ(model.selectedProperties<Mesh>(), QList<Mesh*>{mesh});

    // Replaces the whole selection: file and mesh go, so the count falls from 2 to 1 and the mesh
    // list from 1 to 0.
    model.setSelectedProperties({material});
    EXPECT_EQ(log.take(), (QStringList{QStringLiteral("selection 2->1 held 1"), QStringLiteral("meshes 1->0")}));
    EXPECT_TRUE(model.selectedProperties<GraphicsModelFile>().isEmpty());

    model.deselectProperties({material});
    EXPECT_EQ(log.take(), QStringList{QStringLiteral("selection 1->0 held 0")});
    // The selection is empty already, so this too must be silent.
    model.deselectAll();
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(ItemSelectionModelTest, RebindingEmptiesSelectionSilently)
{
    model.setProject(&project);
    model.setSelectedProperties({file, mesh});
    // Discards the announcements of the setup, so the next check covers the rebinding alone.
    log.take();

    Project other;
    model.setProject(&other);
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_TRUE(model.selectedProperties<Property>().isEmpty());
    EXPECT_EQ(model.project(), &other);
    // The mesh list was emptied too: selecting nothing new announces no mesh change.
    model.setSelectedProperties({file});
    // The file belongs to the first project, yet it is selected while the other is bound:
    // setSelectedProperties() does not test membership, isValidSelection() does.
    EXPECT_EQ(log.take(), QStringList{QStringLiteral("selection 0->1 held 1")});
}

TEST_F(ItemSelectionModelTest, SelectionOfRemovedModelIsInvalid)
{
    model.setProject(&project);
    // An empty selection counts as valid.
    EXPECT_TRUE(model.isValidSelection({}));
    EXPECT_TRUE(model.isValidSelection({file, mesh, material}));

    // The undo stack keeps the removed file alive, so its material is still a valid object.
    project.graphicsModelFilesProp()->remove(file, QStringLiteral("remove model"));
    // Begins after the removal, so the one line expected can come only from the check itself.
    LogCapture capture;
    EXPECT_FALSE(model.isValidSelection({material}));
    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("CRIT"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("SelectionModel")));
    // The start of the line gives the level and its end the message, which names the property that
    // failed.
    EXPECT_TRUE(lines[0].trimmed().endsWith(
        QStringLiteral("| Property \"%1\" is not part of current project").arg(material->propertyName())))
        << lines[0].toStdString();
}

} // namespace
