#pragma once

#include "SceneFakes.h"
#include "packing_model/PolygonSet.h"
#include "packing_model/TextureSet.h"

#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>
#include <vector>

using namespace vx;

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace packtest {

using fakes::FakeList;
using fakes::FakeMaterial;
using fakes::FakeMesh;
using fakes::FakeTexture;

// A texture set written as "type:file:WxH" entries.
inline TextureSet textureSet(const QStringList& entries)
{
    QList<TextureFileInfo> files;
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        const QStringList size = parts.value(2).split(QLatin1Char('x'));
        files.append(
            TextureFileInfo(parts.value(0), parts.value(1), QSize(size.value(0).toInt(), size.value(1).toInt())));
    }
    return TextureSet(files);
}

// A grouping of hand-made texture sets with the given shape areas; each added entry brings one polygon
// list (on a mesh of the given name) to the set of its texture set.
struct Grouping
{
    PolygonsByTextureSet grouping;
    std::vector<std::unique_ptr<FakeMesh>> meshes;
    std::vector<std::unique_ptr<FakeList>> lists;

    PolygonSetPtr add(const QStringList& entries, quint64 area = 0, bool tiling = false,
                      const QString& meshName = QStringLiteral("mesh"))
    {
        const TextureSet set = textureSet(entries);
        meshes.push_back(std::make_unique<FakeMesh>(meshName));
        lists.push_back(std::make_unique<FakeList>(meshes.back().get(), nullptr, tiling));
        grouping.addPolygonList(set, lists.back().get());
        PolygonSetPtr polygonSet = grouping.polygonSet(set);
        polygonSet->setArea(area);
        return polygonSet;
    }
};

} // namespace packtest
