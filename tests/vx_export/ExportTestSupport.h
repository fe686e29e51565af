#pragma once

#include "TestSupport.h"
#include "UsageEventRecorder.h"
#include "export/PackerJob.h"
#include "geometry/ShapePlacement.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "packing_model/PolygonSet.h"
#include "qel_tools/core/Error.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QSharedPointer>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>

#include <ostream>

using namespace vx;

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace exporttest {

// A model file of the project, loaded but not in the project's list, held as the packing run holds its
// clones.
inline QSharedPointer<GraphicsModelFile> loadModel(Project& project, const QString& path)
{
    QSharedPointer<GraphicsModelFile> file(new GraphicsModelFile(&project));
    if (!file->load(path))
        return {};
    return file;
}

// A project of freshly loaded models with the given output folder and maximum atlas size.
inline QSharedPointer<Project> projectWith(const QStringList& models, const QString& output, int maxSize)
{
    auto project = QSharedPointer<Project>::create();
    project->outputSettings()->setOutputDirectory(output);
    project->outputSettings()->setMaxTextureSize(maxSize);
    for (const QString& model : models) {
        auto* file = new GraphicsModelFile(project.data());
        EXPECT_TRUE(file->load(model)) << model.toStdString();
        project->graphicsModelFilesProp()->add(file, QStringLiteral("add model file"));
    }
    return project;
}

// A run of the models into `output` with a maximum of 1024: its refusal, or an empty text when it finishes;
// its warnings in `warnings`.
inline QString packedInto(const QStringList& models, const QString& output, QStringList* warnings = nullptr)
{
    const QSharedPointer<Project> project = projectWith(models, output, 1024);
    PackerJob job;
    try {
        job.run(project);
    } catch (const Error& error) {
        return error.toString();
    }
    if (warnings)
        *warnings = job.warnings();
    return QString();
}

// The cube model copied into a folder without its textures folder.
inline QString cubeWithoutTextures(const QTemporaryDir& folder)
{
    const QString model = folder.filePath(QStringLiteral("blender_cube_png.fbx"));
    EXPECT_TRUE(QFile::copy(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), model));
    return model;
}

// Sets an environment variable (or unsets it, for a null value) for the life of the object.
class EnvironmentValue
{
public:
    EnvironmentValue(const char* name, const char* value)
        : mName(name)
        , mWasSet(qEnvironmentVariableIsSet(name))
        , mEarlier(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvironmentValue()
    {
        if (mWasSet)
            qputenv(mName, mEarlier);
        else
            qunsetenv(mName);
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* mName;
    bool mWasSet;
    QByteArray mEarlier;
};

// The usage events a run records, in order, with their properties.
using RecordedEvents = vxtest::UsageEventRecorder;

// Every polygon list of the file grouped by texture set, merged into shapes.
inline void groupAndMerge(GraphicsModelFile* file, PolygonsByTextureSet& grouping)
{
    for (Mesh* mesh : file->scene()->meshes())
        for (PolygonList* list : mesh->polygonLists())
            grouping.addPolygonList(list);
    grouping.mergePolygonsToShapes();
}

// Hand-made placements: shape k of a set goes into its own square cell, side the larger side of the
// set's texture, in a row of cells starting at pixel column `left`, turned by a quarter turn chosen by
// k. The offsets place the turned texture origin so that the turned texture fills the cell, and the
// scales map the texture's width and height onto the sides they turn to.
inline QList<ShapePlacement> cellPlacements(int shapeCount, int left, const QSize& texture, const QSize& atlas,
                                            int angleSeed = 0)
{
    const int side = std::max(texture.width(), texture.height());
    QList<ShapePlacement> placements;
    for (int k = 0; k < shapeCount; ++k) {
        const int angle = ((k + angleSeed) % 4) * 90;
        const bool turned = angle == 90 || angle == 270;
        int x = left + k * side;
        int y = 0;
        if (angle == 90)
            x += texture.height();
        else if (angle == 180)
            x += texture.width(), y += texture.height();
        else if (angle == 270)
            y += texture.width();
        const QSize onAtlas = turned ? texture.transposed() : texture;
        placements.append(ShapePlacement(double(x) / atlas.width(), double(y) / atlas.height(),
                                         double(onAtlas.width()) / atlas.width(),
                                         double(onAtlas.height()) / atlas.height(), angle));
    }
    return placements;
}

// The pixel of an image that holds a UV point (v measured downwards), clamped to the image.
inline QPoint texelAt(const QPointF& uv, const QSize& size)
{
    const int x = std::clamp(int(std::floor(uv.x() * size.width())), 0, size.width() - 1);
    const int y = std::clamp(int(std::floor(uv.y() * size.height())), 0, size.height() - 1);
    return QPoint(x, y);
}

// True when the point lies within a hair of a texel edge, where rounding of the moved UV may pick
// either neighbour.
inline bool onTexelEdge(const QPointF& uv, const QSize& size)
{
    const double x = uv.x() * size.width();
    const double y = uv.y() * size.height();
    return std::abs(x - std::round(x)) < 1e-6 || std::abs(y - std::round(y)) < 1e-6;
}

// Points strictly inside a polygon: for each fan triangle from the first corner, a few fixed
// barycentric mixes.
inline QList<QPointF> samplePoints(const QPolygonF& polygon)
{
    static const double kWeights[][3] = {
        {1.0 / 3, 1.0 / 3, 1.0 / 3}, {0.6, 0.2, 0.2},   {0.2, 0.6, 0.2},  {0.2, 0.2, 0.6},
        {0.45, 0.45, 0.1},           {0.1, 0.45, 0.45}, {0.45, 0.1, 0.45}};
    QList<QPointF> points;
    for (int i = 1; i + 1 < polygon.size(); ++i) {
        for (const auto& w : kWeights)
            points.append(polygon.at(0) * w[0] + polygon.at(i) * w[1] + polygon.at(i + 1) * w[2]);
    }
    return points;
}

} // namespace exporttest
