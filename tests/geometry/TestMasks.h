#pragma once

#include <QImage>
#include <QList>

// A mask from rows of '#' (alpha 255) and '.' (alpha 0), all rows of one length.
inline QImage maskFromRows(const QList<const char*>& rows)
{
    const int h = int(rows.size());
    const int w = h ? int(qstrlen(rows[0])) : 0;
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, rows[y][x] == '#' ? qRgba(10, 20, 30, 255) : qRgba(10, 20, 30, 0));
    return image;
}
