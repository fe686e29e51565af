#include "app/centre/TexturePreviewWidget.h"

#include "app/WidgetStyles.h"
#include "model/project/CustomTexture.h"
#include "model/project/CustomTextureAdapter.h"
#include "model/project/TextureFileMapping.h"
#include "model/scene/Material.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/image/ImageCache.h"
#include "qel_tools/widgets/GMessageBox.h"

#include <QPainter>

namespace vx {

TexturePreviewWidget::TexturePreviewWidget(QWidget* parent, Material* material, const QString& textureType,
                                           const QList<Mesh*>& meshes)
    : TextureWidgetBase(parent)
    , mMaterial(material)
    , mTexture(material->textureByType(textureType))
    , mTextureType(textureType)
    , mMeshes(meshes)
    , mPreview(previewSize())
    , mSelectIcon(QStringLiteral(":/SelectTexture.svg"))
{
    connect(
        this, &TextureWidgetBase::clicked, this, [this] { emit textureClicked(mTexture); }, Qt::DirectConnection);
    connect(this, &TextureWidgetBase::filesDropped, this, &TexturePreviewWidget::handleDroppedFiles);
    setPalette(dynamic_cast<CustomTextureAdapter*>(mTexture) ? WidgetStyles::CustomTextureCardPalette
                                                             : WidgetStyles::DefaultTextureCardPalette);
    updatePreview();
}

void TexturePreviewWidget::updatePreview()
{
    setInfoTexts(mTexture->fileName(true), detailsText(mTextureType), mTexture->fileName(false));
    mPreview.setTexture(mMaterial, mTexture, mMeshes);
    update();
}

QString TexturePreviewWidget::detailsText(const QString& textureType)
{
    QStringList details{textureType};
    try {
        const QSize size = ImageCache::imageSize(mTexture->fileName(false));
        details.append(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    } catch (...) {
        // An unreadable file shows as "File not found!" on the preview; the line keeps only the type.
    }
    return details.join(QStringLiteral(", "));
}

void TexturePreviewWidget::handleDroppedFiles(const QStringList& files)
{
    if (files.isEmpty())
        return;
    if (files.size() > 1) {
        emit multipleFilesDropped(files);
        return;
    }
    const QString& file = files.first();
    if (ImageCache::loadImage(file).isNull()) {
        GMessageBox::showError(tr("Loading texture failed"), Error(tr("Cannot read image data from ") + file),
                               QString(), this);
        return;
    }
    if (auto* adapter = dynamic_cast<CustomTextureAdapter*>(mTexture))
        adapter->customTexture()->setFileName(file);
    else if (TextureFileMapping* mapping = mTexture->fileMapping())
        mapping->setMappedFileName(file);
    updatePreview();
}

void TexturePreviewWidget::paintContent(QPainter* painter, bool hovered)
{
    painter->drawPixmap(0, 0, mPreview);
    if (!mPreview.fileNotFound())
        return;
    if (hovered)
        mSelectIcon.paint(painter, QRect(0, 0, previewSize(), previewSize()), Qt::AlignCenter, QIcon::Normal,
                          QIcon::Off);
    painter->save();
    painter->setPen(Qt::yellow);
    const QString notFound = tr("File not found!");
    const QRect bounds = painter->fontMetrics().boundingRect(notFound);
    painter->fillRect(QRect(0, 0, bounds.width() + 15, bounds.height() + 15), Qt::darkGray);
    painter->drawText(QPoint(5, bounds.height() + 5), notFound);
    painter->restore();
}

} // namespace vx
