/*
 * Stores, for one texture of one model file, a replacement file name and a scale factor as named
 * properties of the project. A texture is identified by "model:texture", which the second
 * constructor splits into two properties and textureId() joins again.
 */
#include "scene/TextureFileMapping.h"

#include "qel_tools/property/PropertyLeaves.h"

namespace {
const QString kModelFile = QStringLiteral("model_file_name");
const QString kTexture = QStringLiteral("texture");
const QString kMapped = QStringLiteral("mapped_file_name");
const QString kScale = QStringLiteral("scale_factor");
} // namespace

TextureFileMapping::TextureFileMapping(GProject* project) : PropertyStruct(project, QStringLiteral("texture_file"))
{
    addProperty(new PropertyFilename(project, kModelFile, QString()));
    addProperty(new PropertyString(project, kTexture, QString()));
    addProperty(new PropertyFilename(project, kMapped, QString()));
    addProperty(new PropertyDouble(project, kScale, 1.0));
}

// Delegates first, because the properties must have been added before they can be looked up by
// name here.
TextureFileMapping::TextureFileMapping(GProject* project, const QString& textureId) : TextureFileMapping(project)
{
    // Splits at the last colon so that a drive letter stays in the path: "C:/a.fbx:wood" gives
    // "C:/a.fbx" and "wood". Without a colon, both parts take the whole id.
    const int colon = textureId.lastIndexOf(QLatin1Char(':'));
    const QString model = colon < 0 ? textureId : textureId.left(colon);
    const QString texture = colon < 0 ? textureId : textureId.mid(colon + 1);
    property<PropertyFilename>(kModelFile)->setValueWithoutUndoAndAnnounceChange(GFileName(model));
    property<PropertyString>(kTexture)->setValueWithoutUndoAndAnnounceChange(texture);
}

TextureFileMapping::~TextureFileMapping() = default;

QString TextureFileMapping::textureId() const
{
    const QString model = property<PropertyFilename>(kModelFile)->value();
    // A mapping without a model file has no id, even if its texture name is set.
    if (model.isEmpty())
        return QString();
    return model + QLatin1Char(':') + property<PropertyString>(kTexture)->value();
}

QString TextureFileMapping::mappedFileName() const
{
    return property<PropertyFilename>(kMapped)->value();
}

void TextureFileMapping::setMappedFileName(const QString& fileName)
{
    property<PropertyFilename>(kMapped)->setValue(GFileName(fileName), QStringLiteral("change texture file name"));
}

double TextureFileMapping::scaleFactor() const
{
    return property<PropertyDouble>(kScale)->value();
}

TextureFileList::TextureFileList(GProject* project, const QString& name)
    : PropertyListT<TextureFileMapping>(project, name, false)
{
}
