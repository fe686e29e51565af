#pragma once

#include "app/centre/TexturePreviewImage.h"
#include "app/centre/TextureWidgetBase.h"
#include "qel_tools/widgets/GIcon.h"

#include <QList>

namespace vx {

class Material;
class Mesh;
class Texture;

// The card of one texture of one material: the preview with the UV outlines of the given meshes, the
// file name and a details line with the type and the pixel size. Dropping one image file on it points
// the texture at that file as one undo step; several files are handed to the view.
class TexturePreviewWidget : public TextureWidgetBase
{
    Q_OBJECT

public:
    // The material must hold a texture of the type.
    TexturePreviewWidget(QWidget* parent, Material* material, const QString& textureType, const QList<Mesh*>& meshes);

    void updatePreview();
    // "<type>, <width>x<height>", or only the type when the file cannot be read.
    QString detailsText(const QString& textureType);
    void handleDroppedFiles(const QStringList& files);
    Texture* texture() const { return mTexture; }

signals:
    void textureClicked(vx::Texture* texture);
    void multipleFilesDropped(const QStringList& files);

protected:
    void paintContent(QPainter* painter, bool hovered) override;

private:
    Material* mMaterial;
    Texture* mTexture;
    QString mTextureType;
    QList<Mesh*> mMeshes;
    TexturePreviewImage mPreview;
    GIcon mSelectIcon;
};

} // namespace vx
