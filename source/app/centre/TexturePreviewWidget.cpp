#include "app/centre/TexturePreviewWidget.h"

#include "app/WidgetStyles.h"
#include "model/project/CustomTexture.h"
#include "model/project/CustomTextureAdapter.h"
#include "model/project/TextureFileMapping.h"
#include "model/scene/Material.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/ImageCache.h"
#include "qel_tools/widgets/GMessageBox.h"
#include "qel_tools/widgets/WidgetHelper.h"
#include "qel_tools/widgets/WidgetText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QtConcurrent>

#include <atomic>
#include <memory>

namespace vx {

namespace {

// Decodes the file into the image cache on a thread of the global pool and hands the image to `done`
// on the card's thread, unless the card has gone by then. The decode stops once its watcher goes (with
// the card, or for a newer decode) and once the program's event loop has ended, as the program then
// waits for the pool.
QFutureWatcher<QImage>* decodeOnPool(QObject* card, const QString& path, std::function<void(const QImage&)> done)
{
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    auto* watcher = new QFutureWatcher<QImage>(card);
    QObject::connect(watcher, &QObject::destroyed, watcher, [stop] { *stop = true; });
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, watcher, [stop] { *stop = true; });
    QObject::connect(watcher, &QFutureWatcherBase::finished, card, [watcher, stop, done = std::move(done)] {
        watcher->deleteLater();
        if (!*stop)
            done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([path, stop] {
        const FlagAbortCheck check(stop.get());
        QtUniversalImageLoader::ReadOptions options;
        options.abortCheck = &check;
        try {
            return ImageCache::loadImage(path, options);
        } catch (const AbortedError&) {
            return QImage(); // nobody waits for it
        }
    }));
    return watcher;
}

} // namespace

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
    if (mLoading) {
        mLoading->disconnect(this);
        mLoading->deleteLater();
        mLoading = nullptr;
    }
    // The window thread never decodes: a file the cache does not hold is read on the pool.
    const QString file = mTexture->fileName(false);
    const std::optional<QImage> cached = file.isEmpty() ? std::optional<QImage>(QImage())
                                                        : ImageCache::cachedImage(file);
    if (!cached) {
        mLoading = decodeOnPool(this, file, [this](const QImage& image) {
            mLoading = nullptr;
            showPreview(image);
        });
    }
    showPreview(cached);
}

void TexturePreviewWidget::showPreview(const std::optional<QImage>& image)
{
    // The card paints its lines as text; the file's and the type's names show as every message shows them.
    const QString type = WidgetText::shown(mTextureType);
    setInfoTexts(WidgetText::shown(mTexture->fileName(true)), image ? detailsText(type) : type,
                 WidgetHelper::nameToolTip(mTexture->fileName(false)));
    mPreview.setTexture(mMaterial, image, mMeshes);
    mFailure = mPreview.fileNotFound() ? whyNoPicture() : QString();
    update();
    if (image)
        emit previewShown();
}

QString TexturePreviewWidget::whyNoPicture() const
{
    const QString file = mTexture->fileName(false);
    const std::optional<ImageCache::MetaData> record = file.isEmpty() ? std::nullopt : ImageCache::record(file);
    // A file that is there but gives no picture (damaged, not an image, over the memory budget) shows
    // the loader's cause; the card's title already names the file, so the cause names it without its folder.
    if (!record || !record->lastModified.isValid() || record->failure.isEmpty())
        return tr("File not found!");
    return QString(record->failure)
        .replace(TerminalText::shownName(file), TerminalText::shownName(QFileInfo(file).fileName()));
}

QString TexturePreviewWidget::detailsText(const QString& textureType)
{
    QStringList details{textureType};
    try {
        const QSize size = ImageCache::imageSize(mTexture->fileName(false));
        details.append(QStringLiteral("%1x%2").arg(QString::number(size.width()), QString::number(size.height())));
    } catch (...) {
        // An unreadable file shows why on the preview; the line keeps only the type.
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
    decodeOnPool(this, file, [this, file](const QImage& image) { useDroppedFile(file, image); });
}

void TexturePreviewWidget::useDroppedFile(const QString& file, const QImage& image)
{
    if (image.isNull()) {
        GMessageBox::showError(tr("Loading texture failed"),
                               Error(tr("Cannot read image data from ") + TerminalText::shownName(file)), QString(),
                               this);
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
    // A loader's cause may take several lines; the first baseline sits where a single line's would.
    const QFontMetrics metrics = painter->fontMetrics();
    const QRect bounds = metrics.boundingRect(QRect(0, 0, previewSize() - 15, previewSize() - 15), Qt::TextWordWrap,
                                              mFailure);
    painter->fillRect(QRect(0, 0, bounds.width() + 15, bounds.height() + 15), Qt::darkGray);
    painter->drawText(QRect(5, 5 + metrics.descent(), bounds.width(), bounds.height()), Qt::TextWordWrap, mFailure);
    painter->restore();
}

} // namespace vx
