#pragma once

#include "app/centre/TexturePreviewImage.h"
#include "app/centre/TextureWidgetBase.h"
#include "qel_tools/widgets/GIcon.h"

#include <QFutureWatcher>
#include <QImage>
#include <QList>

#include <functional>
#include <optional>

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

    // Shows the texture's file. One the image cache does not hold yet is decoded on a thread of the
    // global pool: meanwhile the card shows the ground and the outlines without a size, and
    // previewShown follows once the picture is in.
    void updatePreview();
    bool isLoadingPreview() const { return mLoading != nullptr; }
    // "<type>, <width>x<height>", or only the type when the file cannot be read (or is still being
    // decoded); `textureType` as the card shows it.
    QString detailsText(const QString& textureType);
    // One file points the texture at it once it is decoded (on the pool) and found to be an image.
    void handleDroppedFiles(const QStringList& files);
    Texture* texture() const { return mTexture; }
    // The words over a texture that shows no picture: "File not found!" for a file that is not there,
    // else the image loader's cause; empty while a picture shows or is being decoded.
    QString failureText() const { return mFailure; }

signals:
    void textureClicked(vx::Texture* texture);
    void multipleFilesDropped(const QStringList& files);
    void previewShown();

protected:
    void paintContent(QPainter* painter, bool hovered) override;

private:
    void showPreview(const std::optional<QImage>& image);
    void useDroppedFile(const QString& file, const QImage& image);
    QString whyNoPicture() const;

    Material* mMaterial;
    Texture* mTexture;
    QString mTextureType;
    QList<Mesh*> mMeshes;
    TexturePreviewImage mPreview;
    GIcon mSelectIcon;
    QString mFailure;
    // The decode the preview waits for, if any: dropped with the card or by a newer one.
    QFutureWatcher<QImage>* mLoading = nullptr;
};

} // namespace vx
