#pragma once

#include "qel_tools/property/PropertyStruct.h"

#include <QList>
#include <QString>

namespace vx {

class GProject;
class PropertyBool;
class PropertyDescription;
class PropertyDescriptionBool;
class PropertyDescriptionEnum;
class PropertyDescriptionFilename;
class PropertyDescriptionInt;
class PropertyEnum;
class PropertyFilename;
class PropertyInt;

// Where and how the packer writes its results: output folder, atlas image format and quality, the
// largest atlas side, the distance kept between packed meshes and whether saved FBX files embed
// their media. The descriptions drive the editors; the setters and the project file reader hold the
// values to the same ranges, so no path can store a size the packer cannot use.
class OutputSettings : public PropertyStruct
{
public:
    explicit OutputSettings(GProject* project);
    ~OutputSettings() override;

    QString outputDirectory() const;
    // The element name: "png", "jpeg", "tiff" or "tga".
    QString imageFormat() const;
    int imageQuality() const;
    int maxTextureSize() const;
    int meshDistance() const;
    bool embedMedia() const;

    PropertyFilename* outputDirectoryProp() const;
    PropertyEnum* imageFormatProp() const;
    PropertyInt* imageQualityProp() const;
    PropertyInt* maxTextureSizeProp() const;
    PropertyInt* meshDistanceProp() const;
    PropertyBool* embedMediaProp() const;

    // Each is one mergeable undo step; an unchanged value pushes nothing. Values outside what the
    // member's description allows throw Error and change nothing; an unknown format name throws
    // ErrorDoesNotExist. A relative folder is made absolute as the user means it
    // (GProject::absoluteEntry), so the run and the saved project find the same folder.
    void setOutputDirectory(const QString& path);
    void setImageFormat(const QString& elementName);
    void setImageQuality(int quality);
    void setMaxTextureSize(int size);
    void setMeshDistance(int distance);
    void setEmbedMedia(bool embed);

    // Throws Error naming the first member whose value the descriptions forbid.
    void checkValues() const;
    // Throws Error when the value lies outside the description's range (or is not a power of two
    // where the description asks for one).
    static void checkValue(const PropertyDescriptionInt* description, int value);

    // In member order; the objects live until the program exits.
    static QList<PropertyDescription*> propertyDescriptions();
    static PropertyDescriptionFilename* outputDirectoryDesc();
    static PropertyDescriptionEnum* imageFormatDesc();
    static PropertyDescriptionInt* imageQualityDesc();
    static PropertyDescriptionInt* maxTextureSizeDesc();
    static PropertyDescriptionInt* meshDistanceDesc();
    static PropertyDescriptionBool* embedMediaDesc();

private:
    void setChecked(PropertyInt* property, const PropertyDescriptionInt* description, int value,
                    const QString& undoText);
};

} // namespace vx
