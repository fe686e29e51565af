/*
 * Checks how a texture's original type name becomes an output type: by the default rule, by a
 * guess from a file name, and through the mapping list a project keeps. The small cases build a
 * Project and call its textureTypes() list directly, while the fixture cases load models and
 * compare what the materials report with that list. Tests that need a project make a fresh one, so
 * its mapping count starts at zero. Order matters throughout, so whole lists are compared rather
 * than looked up by name.
 */
#include "ProjectTestSupport.h"

#include "model/project/TextureTypeMapping.h"
#include "model/scene/Material.h"
#include "model/scene/Scene.h"

#include <gtest/gtest.h>

using namespace vx;

using namespace projecttest;

namespace {

// Builds the mapping directly instead of through getOrCreate, so the answer is that of
// setDefaultMapping alone. The project is declared first because the mapping is given its address:
// locals are destroyed in reverse order, so the project outlives it.
QString defaultFor(const QString& original)
{
    Project project;
    TextureTypeMapping mapping(&project, original);
    project.textureTypes()->setDefaultMapping(&mapping);
    return mapping.mappedTypeName();
}

// Keeps the list's own order and does not sort, which lets callers check the ordering as well as
// the content.
QStringList originalNames(const TextureTypeList* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names.append(list->at(i)->originalTypeName());
    return names;
}

} // namespace

TEST(TextureTypes, DefaultMappingUsesTableElseDropsMayaPrefix)
{
    // The table is asked with the full name first: Maya|DiffuseIBLTexture2D gives IBL, where
    // cutting the prefix would leave DiffuseIBLTexture2D. Without an entry, Maya|Bump only loses
    // its prefix and TransparentColor stays as it is. The lookup minds letter case, so
    // diffusecolor does not become Albedo, and a doubled prefix goes completely: Maya|Maya|x ends
    // as x.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("DiffuseColor"), QStringLiteral("Albedo")},
        {QStringLiteral("Maya|DiffuseIBLTexture2D"), QStringLiteral("IBL")},
        {QStringLiteral("Maya|baseColor"), QStringLiteral("Albedo")},
        {QStringLiteral("Maya|opacity"), QStringLiteral("Transparency")},
        {QStringLiteral("Maya|Bump"), QStringLiteral("Bump")},
        {QStringLiteral("TransparentColor"), QStringLiteral("TransparentColor")},
        {QStringLiteral("diffusecolor"), QStringLiteral("diffusecolor")},
        {QStringLiteral("Maya|Maya|x"), QStringLiteral("x")},
    };
    for (const auto& [original, mapped] : cases)
        EXPECT_EQ(defaultFor(original), mapped) << original.toStdString();
}

TEST(TextureTypes, SetDefaultMappingIsOneUndoStep)
{
    Project project;
    TextureTypeMapping mapping(&project, QStringLiteral("NormalMap"));
    // Counted after the mapping is constructed, so the difference below belongs to
    // setDefaultMapping alone.
    const int before = project.undoStack()->count();
    project.textureTypes()->setDefaultMapping(&mapping);
    EXPECT_EQ(project.undoStack()->count(), before + 1);
    EXPECT_EQ(project.undoStack()->undoText(), QStringLiteral("change texture type"));
    EXPECT_EQ(mapping.fixedTypeName(), QStringLiteral("NormalMap"));
}

TEST(TextureTypes, FixedTypeNameFallsBackToOriginal)
{
    Project project;
    TextureTypeMapping mapping(&project, QStringLiteral("Gloss"));
    // Nothing has been mapped yet, so the original name is the answer; once a mapped name is set,
    // it wins.
    EXPECT_EQ(mapping.fixedTypeName(), QStringLiteral("Gloss"));
    mapping.setMappedTypeName(QStringLiteral("Specular"));
    EXPECT_EQ(mapping.fixedTypeName(), QStringLiteral("Specular"));
}

TEST(TextureTypes, AllTypesSortedByCodeUnitsWithoutDuplicates)
{
    Project project;
    // These twelve are offered even while the project's mapping list is empty; later mappings add
    // their output types to them.
    const QStringList predefined = {
        QStringLiteral("Albedo"),    QStringLiteral("AmbientOcclusion"), QStringLiteral("DetailMask"),
        QStringLiteral("Emissive"),  QStringLiteral("HeightMap"),        QStringLiteral("IBL"),
        QStringLiteral("Metallic"),  QStringLiteral("NormalMap"),        QStringLiteral("Reflection"),
        QStringLiteral("Roughness"), QStringLiteral("Specular"),         QStringLiteral("Transparency")};
    EXPECT_EQ(project.textureTypes()->allTypes(), predefined);
    project.textureTypes()->getOrCreate(QStringLiteral("DiffuseColor")); // maps to Albedo: nothing new
    project.textureTypes()->getOrCreate(QStringLiteral("Maya|glow"));    // lower case: after all capitals
    project.textureTypes()->getOrCreate(QStringLiteral("Bump"));
    QStringList expected = predefined;
    // Bump belongs between AmbientOcclusion at index 1 and DetailMask at index 2. Since
    // getOrCreate was called for it last, its place shows that the result is sorted and not in
    // order of creation.
    expected.insert(2, QStringLiteral("Bump"));
    expected.append(QStringLiteral("glow"));
    EXPECT_EQ(project.textureTypes()->allTypes(), expected);
}

TEST(TextureTypes, GuessTypeFromFilename)
{
    // The rows vary letter case (tex_AO, Normal.PNG, wood_gloss) and separator (wood_gloss,
    // x-ibl). Short endings count too: brick_n gives NormalMap, crate_bc gives Albedo, and stone_r
    // gives Reflection rather than Roughness. Where two keys match, their position in the name
    // does not decide: metal_rough and rough_metal both give Metallic.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("Wall_Diffuse.png"), QStringLiteral("Albedo")},
        {QStringLiteral("brick_n.tga"), QStringLiteral("NormalMap")},
        {QStringLiteral("n.png"), QStringLiteral("")},
        {QStringLiteral("tex_AO.jpg"), QStringLiteral("AmbientOcclusion")},
        {QStringLiteral("Normal.PNG"), QStringLiteral("NormalMap")},
        {QStringLiteral("stone_r.png"), QStringLiteral("Reflection")},
        {QStringLiteral("plain.png"), QStringLiteral("")},
        {QStringLiteral("wood_gloss.png"), QStringLiteral("Specular")},
        {QStringLiteral("x-ibl.tif"), QStringLiteral("IBL")},
        {QStringLiteral("crate_bc.png"), QStringLiteral("Albedo")},
        {QStringLiteral("ibl"), QStringLiteral("")},
        // Names matching keys of two types get the answer of the key tried first.
        {QStringLiteral("metal_rough.png"), QStringLiteral("Metallic")},
        {QStringLiteral("rough_metal.png"), QStringLiteral("Metallic")},
        {QStringLiteral("wall_norm_color.png"), QStringLiteral("Albedo")},
        {QStringLiteral("panel_mask_n.png"), QStringLiteral("DetailMask")},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(TextureTypeList::guessTypeFromFilename(name), type) << name.toStdString();
}

TEST(TextureTypes, PatternTableHoldsEveryOrderedKeyOnce)
{
    // The keys live in two places, an ordered list that settles which match wins and a table
    // looked up by key. The size check notices a key added to only one of them, the loop a type
    // that differs between them.
    const auto& order = TextureTypeList::filenamePatternOrder();
    EXPECT_EQ(TextureTypeList::mDetectedFilenamePatterns.size(), order.size());
    for (const auto& [key, type] : order)
        EXPECT_EQ(TextureTypeList::mDetectedFilenamePatterns.value(key), type);
}

TEST(TextureTypes, GetOrCreateIsCaseSensitiveAndKeepsListSorted)
{
    Project project;
    TextureTypeList* list = project.textureTypes();
    TextureTypeMapping* normal = list->getOrCreate(QStringLiteral("NormalMap"));
    TextureTypeMapping* diffuse = list->getOrCreate(QStringLiteral("DiffuseColor"));
    // By now DiffuseColor has been sorted in ahead of it, yet the same object must come back:
    // inserting does not replace mappings handed out earlier.
    EXPECT_EQ(list->getOrCreate(QStringLiteral("NormalMap")), normal);
    TextureTypeMapping* lower = list->getOrCreate(QStringLiteral("normalmap"));
    EXPECT_NE(lower, normal);
    // Created as NormalMap, DiffuseColor, normalmap, but listed by code unit: D before N, and
    // capital N before small n.
    EXPECT_EQ(originalNames(list),
              (QStringList{QStringLiteral("DiffuseColor"), QStringLiteral("NormalMap"), QStringLiteral("normalmap")}));
    // getOrCreate has already applied the default mapping; no separate setDefaultMapping call is
    // needed.
    EXPECT_EQ(diffuse->mappedTypeName(), QStringLiteral("Albedo"));
}

// Original types of real materials from Maya, 3ds Max and Blender exports.
TEST(TextureTypes, FixtureMaterialsMapToBuiltInTypes)
{
    // The two lists run in parallel: entry i of mapped is the output type of entry i of original,
    // in the order the material reports them.
    struct Case
    {
        const char* fixture;
        const char* material;
        QStringList original;
        QStringList mapped;
    };
    // Of the six types of phong1 only three change: DiffuseColor, EmissiveColor and SpecularColor
    // have table entries. ReflectionColor stays whole although a built-in Reflection exists,
    // because similar names are not matched.
    const QList<Case> cases = {
        {"ufbx_maya_textured_cube_6100_ascii/maya_textured_cube_6100_ascii.fbx",
         "phong1",
         {QStringLiteral("AmbientColor"), QStringLiteral("DiffuseColor"), QStringLiteral("EmissiveColor"),
          QStringLiteral("ReflectionColor"), QStringLiteral("SpecularColor"), QStringLiteral("TransparentColor")},
         {QStringLiteral("AmbientColor"), QStringLiteral("Albedo"), QStringLiteral("Emissive"),
          QStringLiteral("ReflectionColor"), QStringLiteral("Specular"), QStringLiteral("TransparentColor")}},
        {"ufbx_maya_material_chart_7700_binary/maya_material_chart_7700_binary.fbx",
         "Standard_BaseTextureMaterial",
         {QStringLiteral("Maya|baseColor")},
         {QStringLiteral("Albedo")}},
        {"ufbx_maya_material_chart_7700_binary/maya_material_chart_7700_binary.fbx",
         "Standard_EmissiveTextureMaterial",
         {QStringLiteral("Maya|emissionColor")},
         {QStringLiteral("emissionColor")}},
        {"ufbx_max2009_cube_texture_6100_binary/max2009_cube_texture_6100_binary.fbx",
         "Clouds",
         {QStringLiteral("DiffuseColor")},
         {QStringLiteral("Albedo")}},
        {"fbxconv_3dsmax_textured_6100_binary/textured_bin.FBX",
         "02 - Default",
         {QStringLiteral("DiffuseColor")},
         {QStringLiteral("Albedo")}},
        {"blender_pbr_channels/blender_pbr_channels.fbx",
         "MonkeyPBR",
         {QStringLiteral("DiffuseColor"), QStringLiteral("NormalMap"), QStringLiteral("ShininessExponent")},
         {QStringLiteral("Albedo"), QStringLiteral("NormalMap"), QStringLiteral("ShininessExponent")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // A new project for each case keeps types of earlier fixtures out of the list checked at
        // the end.
        Project project;
        GraphicsModelFile* file = vxtest::addModel(project, vxtest::fixturePath(QLatin1String(c.fixture)));
        ASSERT_NE(file, nullptr);
        Material* material = nullptr;
        for (Material* m : file->scene()->allMaterials())
            if (m->name() == QLatin1String(c.material))
                material = m;
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(material->origTextureTypes(), c.original);
        EXPECT_EQ(material->textureTypes(), c.mapped);
        QStringList fromMappings;
        for (TextureTypeMapping* mapping : material->typeMappings())
            fromMappings.append(mapping->originalTypeName());
        EXPECT_EQ(fromMappings, c.original);
        // Other materials of the file may have added types too, so only the order is checked here,
        // not the content. QString's own comparison goes by code units, the same order the list
        // keeps.
        const QStringList listed = originalNames(project.textureTypes());
        QStringList sorted = listed;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(listed, sorted);
    }
}

TEST(TextureTypes, SecondModelSharesMappingsAndUnusedOnesArePruned)
{
    Project project;
    GraphicsModelFile* first = vxtest::addModel(project, vxtest::fixtureModel(QStringLiteral("blender_pbr_channels")));
    ASSERT_NE(first, nullptr);
    const int mappings = project.textureTypes()->count();
    EXPECT_EQ(mappings, 3);
    GraphicsModelFile* second = vxtest::addModel(project, vxtest::fixtureModel(QStringLiteral("blender_pbr_channels")));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(project.textureTypes()->count(), mappings);
    // The lists hold pointers, so equality means both models use the very same mapping objects,
    // not equal copies.
    EXPECT_EQ(first->scene()->allMaterials().first()->typeMappings(),
              second->scene()->allMaterials().first()->typeMappings());

    // No material names this type, so the scan has to drop it while keeping the three that the
    // loaded models still use.
    project.textureTypes()->getOrCreate(QStringLiteral("Unused"));
    project.textureTypes()->scanProjectRemoveUnusedMappings(&project);
    EXPECT_EQ(originalNames(project.textureTypes()),
              (QStringList{QStringLiteral("DiffuseColor"), QStringLiteral("NormalMap"),
                           QStringLiteral("ShininessExponent")}));
}

// A clone reads the project's lists only; a type the list lacks still gets its default output type.
TEST(TextureTypes, CloneMissingAMappingStillGetsTheDefaultOutputType)
{
    Project project;
    // Built directly and not through addModel, so the project has no mappings when the clone is
    // made.
    GraphicsModelFile model(&project);
    model.filenameProp()->setValueWithoutUndoAndAnnounceChange(
        GFileName(vxtest::fixtureModel(QStringLiteral("blender_pbr_channels"))));
    const QSharedPointer<GraphicsModelFile> clone = model.clone();
    EXPECT_EQ(
        clone->scene()->allMaterials().first()->textureTypes(),
        (QStringList{QStringLiteral("Albedo"), QStringLiteral("NormalMap"), QStringLiteral("ShininessExponent")}));
    // Still zero: the clone worked out Albedo for DiffuseColor without adding a mapping to the
    // project.
    EXPECT_EQ(project.textureTypes()->count(), 0);
}
