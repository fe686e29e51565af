/*
 * Splits the textures of a scene into cut-out images in a temporary folder and compares the files
 * with the signals sent on the way. An empty scene must leave no trace, while the fixtures must
 * give numbered PNG files in one folder for each texture. The spies are connected before
 * splitTextures() runs, as they see only what is emitted after that.
 */
#include "shapes/ImageExtractor.h"

#include "TestSupport.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vx;

TEST(ImageExtractor, SceneWithoutTexturesWritesAndEmitsNothing)
{
    Scene scene(nullptr);
    ImageExtractor extractor;
    QSignalSpy progress(&extractor, &ImageExtractor::progress);
    QSignalSpy tasks(&extractor, &ImageExtractor::currentTask);
    QTemporaryDir out;
    extractor.splitTextures(&scene, out.path());
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(tasks.count(), 0);
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(ImageExtractor, WritesTheCutOutsOfAFixturesTextures)
{
    for (const char* fixture :
         {"blender_cube_png/blender_cube_png.fbx", "blender_multi_material/blender_multi_material.fbx"}) {
        SCOPED_TRACE(fixture);
        Project project;
        // Declared after the project it is given, so it is destroyed first.
        GraphicsModelFile file(&project);
        ASSERT_TRUE(file.load(vxtest::fixturePath(QLatin1String(fixture))));
        ImageExtractor extractor;
        QSignalSpy progress(&extractor, &ImageExtractor::progress);
        QSignalSpy tasks(&extractor, &ImageExtractor::currentTask);
        QTemporaryDir out;
        extractor.splitTextures(file.scene(), out.path());

        int written = 0;
        for (Texture* texture : file.scene()->allTextures()) {
            // baseName() ends at the first dot, so a texture "a.b.png" is looked for in
            // "a.shapes".
            const QString name = QFileInfo(texture->fileName(false)).baseName() + QStringLiteral(".shapes");
            const QDir dir(out.filePath(name));
            const QStringList files = dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
            ASSERT_FALSE(files.isEmpty()) << name.toStdString();
            EXPECT_EQ(files.first(), QStringLiteral("0000.png"));
            for (const QString& cutOutName : files) {
                const QImage cutOut(dir.filePath(cutOutName));
                ASSERT_FALSE(cutOut.isNull());
                // Margins of 16 pixels on two sides make 32, so anything wider has at least one
                // column of content.
                EXPECT_GT(cutOut.width(), 32);
                // The 16-pixel margin is transparent.
                EXPECT_EQ(qAlpha(cutOut.pixel(0, 0)), 0);
                EXPECT_EQ(qAlpha(cutOut.pixel(cutOut.width() - 1, cutOut.height() - 1)), 0);
                ++written;
            }
        }
        // Ties the signals to the files: one task is announced for each image written. The text
        // counts from 1, the file names from 0000.
        ASSERT_EQ(tasks.count(), written);
        EXPECT_TRUE(tasks.first().first().toString().startsWith(QStringLiteral("Extracting shape 1/")));
        EXPECT_GE(progress.last().first().toInt(), 99);
    }
}
