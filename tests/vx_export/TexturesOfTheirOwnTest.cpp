// Each texture of a model is packed from its own file, whatever name it shares with another texture of the
// model; and what a run says of a texture no mesh reads names it as every other message does.
#include "ExportTestSupport.h"
#include "RefusedTextures.h"
#include "TexturedQuad.h"
#include "platform/fbxscene/SceneGraph.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace vx;
using namespace exporttest;
using vxtest::colourPacked;
using vxtest::paintTexture;
using vxtest::QuadTexture;
using vxtest::writeTexturedQuad;

// Regression: a project keys a texture by its model and the last part of its name, and the second texture
// of a key took the first one's mapping. With the texture the folder search finds in body/ first, its image
// was packed for both and the head's was in no atlas; with the head's first, found where the model says,
// the body's was missing without a search. Each is packed from its own file, in either order.
TEST(TexturesOfTheirOwn, TexturesOfOneFileNameInTwoFoldersArePackedEachFromItsOwn)
{
    const QuadTexture body{"body", "C:\\art\\body\\diffuse.png", "C:\\art\\body\\diffuse.png", {}};
    const QuadTexture head{"head", "head/diffuse.png", "head\\diffuse.png", {}};
    for (const bool bodyFirst : {true, false}) {
        SCOPED_TRACE(bodyFirst ? "the body's texture first" : "the head's texture first");
        QTemporaryDir temp;
        const QString model = temp.filePath(QStringLiteral("m/model.fbx"));
        QuadTexture first = bodyFirst ? body : head;
        QuadTexture second = bodyFirst ? head : body;
        first.property = "DiffuseColor";
        second.property = "EmissiveColor";
        writeTexturedQuad(model, {first, second});
        paintTexture(temp.filePath(QStringLiteral("m/body/diffuse.png")), qRgb(0, 255, 0));
        paintTexture(temp.filePath(QStringLiteral("m/head/diffuse.png")), qRgb(255, 0, 0));

        const QString out = temp.filePath(QStringLiteral("out"));
        EXPECT_EQ(packedInto({model}, out), QString());
        EXPECT_EQ(colourPacked(out), QStringLiteral("both"));
    }
}

// Regression: two textures of one object name that store only a RelativeFilename, found by the folder
// search or nowhere, are both keyed by that name: the first one's file was packed for both, and a procedural
// map of that name was pointed at its atlas. Each reads its own file, a missing one fails the run naming it,
// and the procedural map keeps naming no file.
TEST(TexturesOfTheirOwn, TexturesOfOneObjectNameWithOnlyRelativeNamesReadTheirOwnFiles)
{
    for (const bool secondThere : {true, false}) {
        SCOPED_TRACE(secondThere ? "both found by the folder search" : "the second found nowhere");
        QTemporaryDir temp;
        const QString model = temp.filePath(QStringLiteral("x/y/m/model.fbx"));
        writeTexturedQuad(model, {{"Map", {}, "..\\..\\maps\\a.png", "DiffuseColor"},
                                  {"Map", {}, "..\\..\\maps\\b.png", "EmissiveColor"},
                                  {"Map", {}, {}, "SpecularColor"}});
        paintTexture(temp.filePath(QStringLiteral("x/y/m/found/a.png")), qRgb(0, 255, 0));
        if (secondThere)
            paintTexture(temp.filePath(QStringLiteral("x/y/m/found/b.png")), qRgb(255, 0, 0));

        const QString out = temp.filePath(QStringLiteral("out"));
        const QString refusal = packedInto({model}, out);
        if (!secondThere) {
            EXPECT_TRUE(refusal.contains(QStringLiteral("maps/b.png"))) << refusal.toStdString();
            continue;
        }
        ASSERT_EQ(refusal, QString());
        EXPECT_EQ(colourPacked(out), QStringLiteral("both"));
        const fbxscene::ImportResult saved = fbxscene::importScene(out + QStringLiteral("/model.fbx"), QString());
        ASSERT_TRUE(saved.scene) << saved.error.toStdString();
        QStringList named;
        for (const fbxscene::FileTexture* texture : saved.scene->fileTextures())
            named.append(texture->storedFileName());
        ASSERT_EQ(named.size(), 3);
        EXPECT_FALSE(named.at(0).isEmpty());
        EXPECT_FALSE(named.at(1).isEmpty());
        EXPECT_NE(named.at(0), named.at(1));
        EXPECT_EQ(named.at(2), QString()) << "the procedural map names no file";
    }
}

// Regression: a texture no mesh reads whose stored name is not UTF-8 was named with U+FFFD in the warning
// that it is missing; its bytes are escaped as in every other message.
TEST(TexturesOfTheirOwn, AnUnusedTextureWhoseNameIsNotUtf8IsNamedEscaped)
{
    QTemporaryDir temp;
    const QString model = temp.filePath(QStringLiteral("m/model.fbx"));
    writeTexturedQuad(model, {{"used", "t.png", "t.png", "DiffuseColor"},
                              {"unused", "C:\\a\\\xff\xfe.png", "C:\\a\\\xff\xfe.png", "VendorSpecialMap"}});
    paintTexture(temp.filePath(QStringLiteral("m/t.png")), qRgb(0, 255, 0));

    QStringList warnings;
    ASSERT_EQ(packedInto({model}, temp.filePath(QStringLiteral("out")), &warnings), QString());
    const QString all = warnings.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("texture file C:/a/\\xFF\\xFE.png not found"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QChar(0xFFFD))) << all.toStdString();
}
