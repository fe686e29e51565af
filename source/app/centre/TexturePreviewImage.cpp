/*
 * Draws a texture card's preview straight into the pixmap that the object itself is. A call to
 * setTexture() first settles which of three states applies (picture, unreadable, still decoding),
 * then paints ground, image and outlines in that order. The drawn size of the image also scales
 * the outlines, which keeps them aligned with the texels.
 */
#include "app/centre/TexturePreviewImage.h"

#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTransform>

namespace vx {

// The pixmap is allocated in device pixels, yet painted in logical ones once its ratio is set:
// size 256 at ratio 1.5 gives 384 pixels a side.
TexturePreviewImage::TexturePreviewImage(int size)
    : QPixmap(int(size * qApp->devicePixelRatio()), int(size * qApp->devicePixelRatio()))
    , mSize(size)
{
    setDevicePixelRatio(qApp->devicePixelRatio());
}

void TexturePreviewImage::setTexture(Material* material, const std::optional<QImage>& decoded,
                                     const QList<Mesh*>& meshes)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    const QImage image = decoded.value_or(QImage());
    // No value means still decoding and is not a failure; only a null image that was handed in
    // counts as one.
    mFileNotFound = decoded && image.isNull();

    const double side = mSize;
    const QRectF area(0, 0, side, side);
    double sx = side;
    double sy = side;
    QColor outline;
    if (mFileNotFound) {
        painter.fillRect(area, Qt::darkGray);
        outline = Qt::lightGray;
    } else {
        painter.fillRect(area, Qt::white);
        painter.fillRect(area, QBrush(Qt::gray, Qt::DiagCrossPattern));
        // Integer arithmetic on purpose: the drawn size is truncated like the texel grid it shows.
        if (!image.isNull()) {
            // The longer side fills the square: 300x1000 at size 256 gives sx = 76 (76.8
            // truncated) and sy = 256.
            if (image.height() > image.width())
                sx = (image.width() * mSize) / image.height(); // NOLINT(bugprone-integer-division)
            else
                sy = (image.height() * mSize) / image.width(); // NOLINT(bugprone-integer-division)
            painter.drawImage(QRectF(0, 0, sx, sy), image);
        }
        outline = Qt::yellow;
    }

    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    // Maps the unit square onto the drawn image; without an image, sx and sy still span the whole
    // square.
    const QTransform scale = QTransform::fromScale(sx, sy);
    for (Mesh* mesh : meshes) {
        for (PolygonList* list : mesh->polygonLists()) {
            if (list->material() != material)
                continue;
            for (const QPolygonF& polygon : list->polygons())
                painter.drawPolygon(scale.map(polygon), Qt::OddEvenFill);
        }
    }
}

} // namespace vx
