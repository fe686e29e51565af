#pragma once

#include "SceneFakes.h"
#include "TestSupport.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"

#include <QDirIterator>
#include <QHash>
#include <QList>
#include <QPolygonF>

#include <functional>

using namespace vx;

namespace shapetest {

using fakes::FakeList;

// An axis-aligned rectangle in UV units, clockwise with y down.
inline QPolygonF uvRect(double left, double top, double right, double bottom)
{
    return QPolygonF({QPointF(left, top), QPointF(right, top), QPointF(right, bottom), QPointF(left, bottom)});
}

// Every texture set of the FBX fixtures, files in name order: the polygon lists of one material that
// stay on the texture, handed to `check` with the file's path while the file is loaded. Returns how
// many sets there were.
inline int forEachFixtureTextureSet(
    const std::function<void(const QString& path, Material* material, const QList<PolygonList*>& lists)>& check)
{
    QStringList files;
    QDirIterator it(vxtest::fixturePath(QString()), {QStringLiteral("*.fbx")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    int sets = 0;
    for (const QString& path : std::as_const(files)) {
        Project project;
        GraphicsModelFile file(&project);
        if (!file.load(path) || !file.scene())
            continue;
        QHash<Material*, QList<PolygonList*>> byMaterial;
        for (Mesh* mesh : file.scene()->meshes())
            for (PolygonList* list : mesh->polygonLists())
                if (!list->usesTiling() && list->material())
                    byMaterial[list->material()].append(list);
        for (auto set = byMaterial.cbegin(); set != byMaterial.cend(); ++set) {
            check(path, set.key(), set.value());
            ++sets;
        }
    }
    return sets;
}

} // namespace shapetest
