/*
 * Pins down the output settings of a project: their defaults, the values the setters accept, the
 * undo steps they push and the descriptions behind them. Setters check a value before storing it,
 * and checkValues() checks again what is already stored, which catches values that got in by
 * another way. Most tests use a bare GProject holding just the settings; the one on relative
 * folders needs a full Project, because such a folder is resolved against the project file's path.
 */
#include "model/project/OutputSettings.h"

#include "model/project/Project.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyEnum.h"
#include "qel_tools/property/PropertyLeaves.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace vx;

namespace {

// The project must be declared before the settings, whose initialiser uses it: members are
// initialised in the order of their declaration.
struct Document
{
    GProject project{QStringLiteral("doc")};
    OutputSettings* settings = project.addProperty(new OutputSettings(&project));
};

} // namespace

TEST(OutputSettings, NewSettingsHoldTheDefaults)
{
    Document doc;
    EXPECT_TRUE(doc.settings->outputDirectory().isEmpty());
    EXPECT_EQ(doc.settings->imageFormat(), QStringLiteral("png"));
    EXPECT_EQ(doc.settings->imageQuality(), 80);
    EXPECT_EQ(doc.settings->maxTextureSize(), 2048);
    EXPECT_EQ(doc.settings->meshDistance(), 8);
    EXPECT_FALSE(doc.settings->embedMedia());
    // The order is checked along with the names, so a property that is moved or renamed fails
    // here.
    EXPECT_EQ(doc.settings->propertyNames(),
              (QList<QString>{QStringLiteral("output_directory"), QStringLiteral("image_format"),
                              QStringLiteral("image_quality"), QStringLiteral("max_texture_size"),
                              QStringLiteral("mesh_distance"), QStringLiteral("embed_media")}));
    EXPECT_NO_THROW(doc.settings->checkValues());
}

TEST(OutputSettings, FormatIsSetByLowerCaseElementName)
{
    Document doc;
    doc.settings->setImageFormat(QStringLiteral("jpeg"));
    EXPECT_EQ(doc.settings->imageFormat(), QStringLiteral("jpeg"));
    EXPECT_EQ(doc.settings->imageFormatProp()->value().displayName(), QStringLiteral("JPEG"));
    // "JPEG" is the display name, not the element name, and the lookup is case-sensitive. The
    // refused call must leave both the value and the undo stack as they were, hence the single
    // step counted below.
    EXPECT_THROW(doc.settings->setImageFormat(QStringLiteral("JPEG")), ErrorDoesNotExist);
    EXPECT_EQ(doc.settings->imageFormat(), QStringLiteral("jpeg"));
    EXPECT_EQ(doc.project.undoStack()->count(), 1);
}

TEST(OutputSettings, SettersRefuseWhatTheDescriptionsForbid)
{
    struct Case
    {
        const char* what;
        // A pointer to member lets one table drive the three int setters, which share this
        // signature.
        void (OutputSettings::*setter)(int);
        int value;
        bool accepted;
    };
    // Sizes must be a power of two from 128 to 16384. 1000 lies in the range but is no power of
    // two, while 64 and 32768 are powers of two just outside it. Quality runs from 1 to 100 and
    // mesh distance from 0 to 16, each tried at both ends and one step beyond.
    const Case cases[] = {
        {"size 128", &OutputSettings::setMaxTextureSize, 128, true},
        {"size 16384", &OutputSettings::setMaxTextureSize, 16384, true},
        {"size 1000", &OutputSettings::setMaxTextureSize, 1000, false},
        {"size 64", &OutputSettings::setMaxTextureSize, 64, false},
        {"size 32768", &OutputSettings::setMaxTextureSize, 32768, false},
        {"size 0", &OutputSettings::setMaxTextureSize, 0, false},
        {"size -2048", &OutputSettings::setMaxTextureSize, -2048, false},
        {"quality 1", &OutputSettings::setImageQuality, 1, true},
        {"quality 100", &OutputSettings::setImageQuality, 100, true},
        {"quality 0", &OutputSettings::setImageQuality, 0, false},
        {"quality 101", &OutputSettings::setImageQuality, 101, false},
        {"distance 0", &OutputSettings::setMeshDistance, 0, true},
        {"distance 16", &OutputSettings::setMeshDistance, 16, true},
        {"distance 17", &OutputSettings::setMeshDistance, 17, false},
        {"distance -1", &OutputSettings::setMeshDistance, -1, false},
    };
    for (const Case& c : cases) {
        // Each case starts from the defaults, so a value accepted in one cannot affect the next.
        Document doc;
        const int before = doc.project.undoStack()->count();
        if (c.accepted) {
            EXPECT_NO_THROW((doc.settings->*c.setter)(c.value)) << c.what;
            EXPECT_NO_THROW(doc.settings->checkValues()) << c.what;
        } else {
            EXPECT_THROW((doc.settings->*c.setter)(c.value), Error) << c.what;
            // A refusal must leave no trace: no undo step, and settings that still pass the check.
            EXPECT_EQ(doc.project.undoStack()->count(), before) << c.what;
            EXPECT_NO_THROW(doc.settings->checkValues()) << c.what;
        }
    }
}

TEST(OutputSettings, CheckValuesNamesAValueStoredPastTheSetters)
{
    Document doc;
    // This call stores the value without the setter's check, as the only way here to get 1000 into
    // the settings.
    doc.settings->maxTextureSizeProp()->setValueWithoutUndoAndAnnounceChange(1000);
    try {
        doc.settings->checkValues();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("Max. texture size must be a power of two, not 1000"));
    }
    // The size is made valid again, 1024 being a power of two, so that the bad quality is the only
    // fault left to be named.
    doc.settings->maxTextureSizeProp()->setValueWithoutUndoAndAnnounceChange(1024);
    doc.settings->imageQualityProp()->setValueWithoutUndoAndAnnounceChange(0);
    try {
        doc.settings->checkValues();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.toString(), QStringLiteral("Image quality must be between 1 and 100, not 0"));
    }
}

TEST(OutputSettings, SettersAreMergeableUndoStepsWithTheirTexts)
{
    Document doc;
    GUndoStack* stack = doc.project.undoStack();
    doc.settings->setMeshDistance(4);
    // Merges with the step before it: 8 to 4 and 4 to 2 become one step, and undoing that returns
    // to 8, not to 4.
    doc.settings->setMeshDistance(2);
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->text(0), QStringLiteral("change mesh distance"));
    stack->undo();
    EXPECT_EQ(doc.settings->meshDistance(), 8);

    doc.settings->setEmbedMedia(true);
    // The step below the stack's index is the one applied last. Its text depends on the new value,
    // enable or disable.
    EXPECT_EQ(stack->text(stack->index() - 1), QStringLiteral("enable embedded media"));
    const int count = stack->count();
    // Setting the value it already has must push nothing, or the user would meet an undo step
    // without effect.
    doc.settings->setEmbedMedia(true);
    EXPECT_EQ(stack->count(), count);
    doc.settings->setEmbedMedia(false);
    EXPECT_EQ(stack->text(stack->index() - 1), QStringLiteral("disable embedded media"));

    doc.settings->setOutputDirectory(QStringLiteral("/out"));
    EXPECT_EQ(stack->text(stack->index() - 1), QStringLiteral("change output directory"));
    EXPECT_EQ(doc.settings->outputDirectory(), QStringLiteral("/out"));
}

// The packing program reads a saved project's folder against the project's folder; a folder set
// relative must be the same one from the moment it is set, and an untitled project's is the home
// folder's.
TEST(OutputSettings, ARelativeOutputFolderIsTakenAgainstTheProjectFilesFolder)
{
    Project project;
    // The project has no file name yet, so the folder lands below the home folder. What is stored
    // is the absolute path, not the text passed in.
    project.outputSettings()->setOutputDirectory(QStringLiteral("rel_out"));
    EXPECT_EQ(project.outputSettings()->outputDirectory(), QDir::homePath() + QStringLiteral("/rel_out"));
    project.filename()->setValueWithoutUndoAndAnnounceChange(GFileName(QStringLiteral("/data/p.vx3d")));
    // Set again because the folder is resolved when it is set. With the project at /data/p.vx3d,
    // "rel_out/" becomes /data/rel_out, without the trailing slash.
    project.outputSettings()->setOutputDirectory(QStringLiteral("rel_out/"));
    EXPECT_EQ(project.outputSettings()->outputDirectory(), QStringLiteral("/data/rel_out"));
    // A leading ~ means the home folder even when the project has a file of its own.
    project.outputSettings()->setOutputDirectory(QStringLiteral("~/x"));
    EXPECT_EQ(project.outputSettings()->outputDirectory(), QDir::homePath() + QStringLiteral("/x"));
}

TEST(OutputSettings, DescriptionsAreSharedAndInMemberOrder)
{
    const QList<PropertyDescription*> first = OutputSettings::propertyDescriptions();
    // The lists hold pointers, so equality means that both calls return the same description
    // objects and not copies.
    EXPECT_EQ(first, OutputSettings::propertyDescriptions());
    ASSERT_EQ(first.size(), 6);
    QList<QString> names;
    for (PropertyDescription* d : first)
        names.append(d->propertyName());
    EXPECT_EQ(names, (QList<QString>{QStringLiteral("output_directory"), QStringLiteral("image_format"),
                                     QStringLiteral("image_quality"), QStringLiteral("max_texture_size"),
                                     QStringLiteral("mesh_distance"), QStringLiteral("embed_media")}));
    EXPECT_TRUE(OutputSettings::outputDirectoryDesc()->isDirectory());
    EXPECT_TRUE(OutputSettings::maxTextureSizeDesc()->potOnly());
    QList<QString> formats;
    // Written as display name, equals sign and element name, so one comparison covers both names
    // and the order of the formats.
    for (const PropertyEnumElement& e : OutputSettings::imageFormatDesc()->elements())
        formats.append(e.displayName() + QLatin1Char('=') + e.elementName());
    EXPECT_EQ(formats, (QList<QString>{QStringLiteral("PNG=png"), QStringLiteral("JPEG=jpeg"),
                                       QStringLiteral("TIFF=tiff"), QStringLiteral("TGA=tga")}));
    EXPECT_EQ(OutputSettings::imageFormatDesc()->defaultValue().elementName(), QStringLiteral("png"));
}
