/*
 * Holds the output options as six named properties of a struct and keeps the numeric ones inside
 * their ranges. The constructor registers each member under a key constant; the accessors find it
 * again by that key, and the value getters and setters go through those accessors. Each key also
 * names a static description that carries the labels and limits. The integer setters pass through
 * setChecked, while checkValues applies the same limits to values that are already stored.
 */
#include "model/project/OutputSettings.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyEnum.h"
#include "qel_tools/property/PropertyLeaves.h"

#include <QCoreApplication>

namespace vx {

namespace {
constexpr QLatin1String kOutputDirectory("output_directory");
constexpr QLatin1String kImageFormat("image_format");
constexpr QLatin1String kImageQuality("image_quality");
constexpr QLatin1String kMaxTextureSize("max_texture_size");
constexpr QLatin1String kMeshDistance("mesh_distance");
constexpr QLatin1String kEmbedMedia("embed_media");

// A power of two has a single set bit, which subtracting one clears: 2048 & 2047 is 0, while 96 &
// 95 is 64. The first test is needed because 0 would pass the second one, and it also keeps the
// subtraction from overflowing at the smallest int.
bool isPowerOfTwo(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}
} // namespace

OutputSettings::OutputSettings(GProject* project)
    : PropertyStruct(project, QStringLiteral("output_settings"))
{
    // The enum member starts at the description's default, so the description is complete first.
    const PropertyDescriptionEnum* formats = imageFormatDesc();
    addProperty(new PropertyFilename(project, kOutputDirectory, QString()));
    addProperty(new PropertyEnum(project, kImageFormat, formats));
    // These start values are not run through checkValue, so they must satisfy the descriptions
    // themselves: 80 lies in 1 to 100, 2048 is a power of two in 128 to 16384, and 8 lies in 0 to
    // 16. A default outside its range would make checkValues fail on a new project.
    addProperty(new PropertyInt(project, kImageQuality, 80));
    addProperty(new PropertyInt(project, kMaxTextureSize, 2048));
    addProperty(new PropertyInt(project, kMeshDistance, 8));
    addProperty(new PropertyBool(project, kEmbedMedia, false));
}

OutputSettings::~OutputSettings() = default;

QString OutputSettings::outputDirectory() const
{
    return outputDirectoryProp()->value();
}
QString OutputSettings::imageFormat() const
{
    // This is the stored name such as "jpeg", not the label "JPEG" shown to the user.
    return imageFormatProp()->value().elementName();
}
int OutputSettings::imageQuality() const
{
    return imageQualityProp()->value();
}
int OutputSettings::maxTextureSize() const
{
    return maxTextureSizeProp()->value();
}
int OutputSettings::meshDistance() const
{
    return meshDistanceProp()->value();
}
bool OutputSettings::embedMedia() const
{
    return embedMediaProp()->value();
}

PropertyFilename* OutputSettings::outputDirectoryProp() const
{
    // The lookup goes by key and type together, so both have to match what the constructor added
    // under that key. The same holds for the accessors below.
    return property<PropertyFilename>(kOutputDirectory);
}
PropertyEnum* OutputSettings::imageFormatProp() const
{
    return property<PropertyEnum>(kImageFormat);
}
PropertyInt* OutputSettings::imageQualityProp() const
{
    return property<PropertyInt>(kImageQuality);
}
PropertyInt* OutputSettings::maxTextureSizeProp() const
{
    return property<PropertyInt>(kMaxTextureSize);
}
PropertyInt* OutputSettings::meshDistanceProp() const
{
    return property<PropertyInt>(kMeshDistance);
}
PropertyBool* OutputSettings::embedMediaProp() const
{
    return property<PropertyBool>(kEmbedMedia);
}

void OutputSettings::setOutputDirectory(const QString& path)
{
    outputDirectoryProp()->setValue(GFileName(GProject::absoluteEntry(project(), path)),
                                    QStringLiteral("change output directory"));
}

void OutputSettings::setImageFormat(const QString& elementName)
{
    // The name is looked up before the value is set, so an unknown one throws with the property
    // and the undo history unchanged.
    imageFormatProp()->setValue(imageFormatDesc()->elementByName(elementName), QStringLiteral("change image format"));
}

void OutputSettings::setImageQuality(int quality)
{
    setChecked(imageQualityProp(), imageQualityDesc(), quality, QStringLiteral("change image quality"));
}

void OutputSettings::setMaxTextureSize(int size)
{
    setChecked(maxTextureSizeProp(), maxTextureSizeDesc(), size, QStringLiteral("change max texture size"));
}

void OutputSettings::setMeshDistance(int distance)
{
    setChecked(meshDistanceProp(), meshDistanceDesc(), distance, QStringLiteral("change mesh distance"));
}

void OutputSettings::setEmbedMedia(bool embed)
{
    // The undo text depends on the new value, so the history tells switching on from switching
    // off.
    embedMediaProp()->setValue(embed, embed ? QStringLiteral("enable embedded media")
                                            : QStringLiteral("disable embedded media"));
}

// Checks first and sets second, so a refused value neither changes the property nor leaves an undo
// step.
void OutputSettings::setChecked(PropertyInt* property, const PropertyDescriptionInt* description, int value,
                                const QString& undoText)
{
    checkValue(description, value);
    property->setValue(value, undoText);
}

// Both limits are allowed values: with 128 to 16384, 128 and 16384 pass and 16385 throws. The
// power of two is asked for only after the range, so 3000 gets through the first test and fails
// the second, as 3000 & 2999 is 2992.
void OutputSettings::checkValue(const PropertyDescriptionInt* description, int value)
{
    if (value < description->minimum() || value > description->maximum()) {
        throw Error(QCoreApplication::translate("OutputSettings", "%1 must be between %2 and %3, not %4")
                        .arg(description->displayName(), QString::number(description->minimum()),
                             QString::number(description->maximum()), QString::number(value)));
    }
    if (description->potOnly() && !isPowerOfTwo(value)) {
        throw Error(QCoreApplication::translate("OutputSettings", "%1 must be a power of two, not %2")
                        .arg(description->displayName(), QString::number(value)));
    }
}

// Needed for values that reached the properties without the setters, such as those read from a
// project file. The order decides which member is named when several are wrong: quality, then
// texture size, then mesh distance.
void OutputSettings::checkValues() const
{
    checkValue(imageQualityDesc(), imageQuality());
    checkValue(maxTextureSizeDesc(), maxTextureSize());
    checkValue(meshDistanceDesc(), meshDistance());
}

// The pointers lead to function-local statics, so callers must not delete them.
QList<PropertyDescription*> OutputSettings::propertyDescriptions()
{
    return {outputDirectoryDesc(), imageFormatDesc(),  imageQualityDesc(),
            maxTextureSizeDesc(),  meshDistanceDesc(), embedMediaDesc()};
}

PropertyDescriptionFilename* OutputSettings::outputDirectoryDesc()
{
    static PropertyDescriptionFilename description(kOutputDirectory, QStringLiteral("Output directory"),
                                                   QStringLiteral("Output directory"), true);
    return &description;
}

PropertyDescriptionEnum* OutputSettings::imageFormatDesc()
{
    // The default is an empty element here because no format exists yet; it is replaced once the
    // list is filled.
    static PropertyDescriptionEnum description(kImageFormat, QStringLiteral("Image format"),
                                               QStringLiteral("Image format of packed textures"),
                                               PropertyEnumElement());
    // Function-local statics are built once even with several threads asking; the elements are
    // added by the same first call, before any other caller can see the description.
    static const bool filled = [] {
        description.addValue(QStringLiteral("PNG"), QStringLiteral("png"));
        description.addValue(QStringLiteral("JPEG"), QStringLiteral("jpeg"));
        description.addValue(QStringLiteral("TIFF"), QStringLiteral("tiff"));
        description.addValue(QStringLiteral("TGA"), QStringLiteral("tga"));
        // Has to follow the addValue calls, since the default is picked by name from the elements
        // added so far.
        description.setDefaultValueByName(QStringLiteral("png"));
        return true;
    }();
    // The variable exists only so that its initialization runs the lambda once; its value is not
    // needed.
    Q_UNUSED(filled);
    return &description;
}

PropertyDescriptionInt* OutputSettings::imageQualityDesc()
{
    static PropertyDescriptionInt description(kImageQuality, QStringLiteral("Image quality"),
                                              QStringLiteral("Image quality"), 1, 100);
    return &description;
}

PropertyDescriptionInt* OutputSettings::maxTextureSizeDesc()
{
    // The power of two rule is set by a call and not by the constructor, so the description is
    // finished inside the lambda. The static is therefore complete before the first caller gets
    // its address.
    static PropertyDescriptionInt description = [] {
        PropertyDescriptionInt built(kMaxTextureSize, QStringLiteral("Max. texture size"),
                                     QStringLiteral("Maximum texture size"), 128, 16384);
        built.setPOTOnly();
        return built;
    }();
    return &description;
}

PropertyDescriptionInt* OutputSettings::meshDistanceDesc()
{
    // Zero is a valid distance, unlike the image quality, whose range begins at 1.
    static PropertyDescriptionInt description(kMeshDistance, QStringLiteral("Mesh distance"),
                                              QStringLiteral("Mesh distance"), 0, 16);
    return &description;
}

PropertyDescriptionBool* OutputSettings::embedMediaDesc()
{
    static PropertyDescriptionBool description(kEmbedMedia, QStringLiteral("Embed media"),
                                               QStringLiteral("Embed media in FBX file"));
    return &description;
}

} // namespace vx
