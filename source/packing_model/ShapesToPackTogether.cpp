#include "packing_model/ShapesToPackTogether.h"

#include "model/scene/GraphicsModelFile.h"
#include "model/scene/GraphicsModelFileFbx.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/TerminalText.h"

#include <QSet>

#include <algorithm>
#include <optional>

namespace vx {

namespace {

// "/t/wood.png (Albedo) 256 x 64": a texture as a user finds it, by its file and its size.
QString describeTexture(const TextureFileInfo& file)
{
    return QStringLiteral("%1 (%2) %3 x %4")
        .arg(GraphicsModelFileFbx::shownTextureName(file.fileName()), TerminalText::shownName(file.type()),
             QString::number(file.size().width()), QString::number(file.size().height()));
}

// `material "wood"`, its name as every message shows one; a name with white space at an end comes quoted
// already.
QString namedMaterial(const QString& name)
{
    const QString shown = TerminalText::shownName(name);
    return TerminalText::hidesWhiteSpace(name) ? QStringLiteral("material ") + shown
                                               : QStringLiteral("material \"%1\"").arg(shown);
}

// The textures of a polygon set with the materials and models they come from, as in
// `material "wood" in /models/chair.fbx: /t/wood.png (Albedo) 256 x 64, ...` (capitalised to begin a
// sentence): in a run of many models the user finds the one to mend.
QString describeTextureSet(const PolygonSet& set, bool capital)
{
    constexpr int kNamed = 3;
    QStringList materials;
    int unnamed = 0;
    const QList<PolygonList*> lists = set.polygonLists();
    for (const PolygonList* list : lists) {
        const Material* material = list->material();
        const GraphicsModelFile* model = material && material->modelFile() ? material->modelFile() : list->modelFile();
        QString named = material ? namedMaterial(material->name()) : QString();
        if (model)
            named += (named.isEmpty() ? QStringLiteral("a material") : QString()) + QStringLiteral(" in ")
                     + TerminalText::shownName(model->filename(false));
        if (named.isEmpty() || materials.contains(named))
            continue;
        if (materials.size() < kNamed)
            materials.append(named);
        else
            ++unnamed;
    }
    if (unnamed > 0)
        materials.append(QStringLiteral("%1 more").arg(unnamed));
    QStringList textures;
    const QList<TextureFileInfo> files = set.textureSet().files();
    for (const TextureFileInfo& file : files)
        textures.append(describeTexture(file));
    QString owners = materials.isEmpty() ? QStringLiteral("textures") : materials.join(QStringLiteral(", "));
    if (capital)
        owners[0] = owners[0].toUpper();
    return owners + QStringLiteral(": ") + textures.join(QStringLiteral(", "));
}

// The words the user knows the fault by, then where it is: the textures of the polygon set whose texture
// has another aspect and, when the texture it was measured against came with another set, that one.
[[noreturn]] void throwAspectsDiffer(const PolygonSet& set, const TextureFileInfo& reference,
                                     const PolygonSet& referenceSet)
{
    QString text = QStringLiteral("All textures of a material must have the same aspect ratio! ")
                   + describeTextureSet(set, true) + QLatin1Char('.');
    if (!set.textureSet().files().contains(reference))
        text += QStringLiteral(" They share a sheet with %1.").arg(describeTextureSet(referenceSet, false));
    throw Error(text);
}

} // namespace

QList<ShapesToPackTogetherPtr> ShapesToPackTogether::buildBuckets(const PolygonsByTextureSet& grouping)
{
    QList<ShapesToPackTogetherPtr> result;
    QList<TextureSet> remaining = grouping.textureSets();
    while (!remaining.isEmpty()) {
        QList<PolygonSetPtr> members{grouping.polygonSet(remaining.takeFirst())};
        // Breadth-first over the members found so far: a set joins when it shares a file with any member,
        // so the bucket ends up as the whole connected component.
        for (int i = 0; i < members.size(); ++i) {
            const TextureSet member = members[i]->textureSet();
            for (int j = 0; j < remaining.size();) {
                if (member.sharesAtLeastOneFileWith(remaining[j]))
                    members.append(grouping.polygonSet(remaining.takeAt(j)));
                else
                    ++j;
            }
        }
        result.append(ShapesToPackTogetherPtr::create(members));
    }
    return result;
}

ShapesToPackTogether::ShapesToPackTogether(const QList<PolygonSetPtr>& polygonSets)
{
    initPolygonAndTextureSets(polygonSets);
    initFileNamesAndTypeRatios();
}

void ShapesToPackTogether::initPolygonAndTextureSets(const QList<PolygonSetPtr>& polygonSets)
{
    mPolygonSets = polygonSets;
    // Stable, so that sets of equal area keep the order in which the run met them and a project always
    // packs the same way.
    std::stable_sort(mPolygonSets.begin(), mPolygonSets.end(),
                     [](const PolygonSetPtr& a, const PolygonSetPtr& b) { return a->area() > b->area(); });
    for (const PolygonSetPtr& set : std::as_const(mPolygonSets)) {
        mTextureSets.append(set->textureSet());
        if (mPackable)
            mPackable = !set->usesTiling() && !set->blockedMaterial();
    }
}

void ShapesToPackTogether::initFileNamesAndTypeRatios()
{
    QSize largest(0, 0);
    double referenceAspect = 0.0;
    // The texture whose aspect the others must have, and the polygon set it came with.
    std::optional<TextureFileInfo> referenceFile;
    qsizetype referenceSet = -1;
    for (qsizetype i = 0; i < mTextureSets.size(); ++i) {
        const QList<TextureFileInfo> files = mTextureSets[i].files();
        for (const TextureFileInfo& file : files) {
            const int k = indexOfType(file.type());
            const QSize size = file.size();
            if (k < 0) {
                mTextureTypes.append(TextureTypeSizeRatio(file.type(), size));
                mFileNamesPerType.append(QStringList{file.fileName()});
                if (size.width() > largest.width())
                    largest = size;
                const double aspect = double(size.width()) / double(size.height());
                if (qFuzzyIsNull(referenceAspect)) {
                    referenceAspect = aspect;
                    referenceFile = file;
                    referenceSet = i;
                } else {
                    if (!qFuzzyCompare(referenceAspect, aspect))
                        throwAspectsDiffer(*mPolygonSets[i], *referenceFile, *mPolygonSets[referenceSet]);
                    referenceAspect = aspect;
                }
            } else if (!mFileNamesPerType[k].contains(file.fileName())) {
                if (size != mTextureTypes[k].size())
                    throw Error(QStringLiteral("Conflicting texture sizes (%1, %2)!")
                                    .arg(GraphicsModelFileFbx::shownTextureName(mFileNamesPerType[k].first()),
                                         GraphicsModelFileFbx::shownTextureName(file.fileName())));
                mFileNamesPerType[k].append(file.fileName());
            }
        }
    }
    for (TextureTypeSizeRatio& ratio : mTextureTypes)
        ratio.setLargestTextureSize(largest);
    mLargestTextureSize = largest;
}

QStringList ShapesToPackTogether::textureFiles(const QString& type) const
{
    const int index = indexOfType(type);
    if (index < 0 || index >= mFileNamesPerType.size())
        return {};
    return mFileNamesPerType[index];
}

int ShapesToPackTogether::indexOfType(const QString& type) const
{
    for (int i = 0; i < mTextureTypes.size(); ++i) {
        if (mTextureTypes[i].type() == type)
            return i;
    }
    return -1;
}

quint64 ShapesToPackTogether::area() const
{
    quint64 sum = 0;
    for (const PolygonSetPtr& set : mPolygonSets)
        sum += set->area();
    return sum;
}

QList<Mesh*> ShapesToPackTogether::meshes() const
{
    QList<Mesh*> meshes;
    QSet<Mesh*> seen;
    for (const PolygonSetPtr& set : mPolygonSets) {
        const QList<PolygonList*> lists = set->polygonLists();
        for (PolygonList* list : lists) {
            Mesh* mesh = list->mesh();
            if (mesh && !seen.contains(mesh)) {
                seen.insert(mesh);
                meshes.append(mesh);
            }
        }
    }
    return meshes;
}

QStringList ShapesToPackTogether::meshNames() const
{
    QStringList names;
    for (Mesh* mesh : meshes())
        names.append(mesh->name());
    names.sort(Qt::CaseSensitive);
    return names;
}

QStringList ShapesToPackTogether::meshNamesInModels() const
{
    QStringList names;
    for (Mesh* mesh : meshes()) {
        const GraphicsModelFile* model = mesh->modelFile();
        const QString name = TerminalText::shownName(mesh->name());
        names.append(model ? QStringLiteral("%1 in %2").arg(name, TerminalText::shownName(model->filename(false)))
                           : name);
    }
    names.sort(Qt::CaseSensitive);
    return names;
}

} // namespace vx
