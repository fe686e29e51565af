#pragma once

#include <QImage>
#include <QList>

#include <random>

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

// A w x h mask whose pixels are solid (alpha 255) with `density` percent chance each.
inline QImage randomMask(std::mt19937& random, int w, int h, unsigned density)
{
    QImage image(w, h, QImage::Format_Alpha8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.scanLine(y)[x] = random() % 100 < density ? 255 : 0;
    return image;
}

// Masks that make long, winding or self-touching outlines, for loops that must end.
namespace adversarialmasks {

// A one-pixel corridor winding inwards, walls one pixel thick.
inline QImage spiral(int size)
{
    QImage image(size, size, QImage::Format_Alpha8);
    image.fill(0);
    int left = 0, top = 0, right = size - 1, bottom = size - 1;
    auto set = [&](int x, int y) { image.scanLine(y)[x] = 255; };
    while (left <= right && top <= bottom) {
        for (int x = left; x <= right; ++x)
            set(x, top);
        for (int y = top; y <= bottom; ++y)
            set(right, y);
        if (top + 2 <= bottom)
            for (int x = left; x <= right; ++x)
                set(x, bottom);
        if (left + 2 <= right)
            for (int y = top + 2; y <= bottom; ++y)
                set(left, y);
        left += 2;
        top += 2;
        right -= 2;
        bottom -= 2;
        if (left - 1 <= right + 1 && top <= bottom)
            set(left - 1, top); // the wall connecting this ring to the next
    }
    return image;
}

// One-pixel teeth with one-pixel gaps hanging from a bar.
inline QImage comb(int width, int height)
{
    QImage image(width, height, QImage::Format_Alpha8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = (y < 2 || x % 2 == 0) ? 255 : 0;
    return image;
}

// Pixels touching only at their corners.
inline QImage checkerboard(int size)
{
    QImage image(size, size, QImage::Format_Alpha8);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.scanLine(y)[x] = (x + y) % 2 ? 0 : 255;
    return image;
}

// A right triangle whose hypotenuse is a staircase of `size` one-pixel steps.
inline QImage staircase(int size)
{
    QImage image(size, size, QImage::Format_Alpha8);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.scanLine(y)[x] = x <= y ? 255 : 0;
    return image;
}

inline QList<std::pair<const char*, QImage>> all()
{
    return {{"spiral", spiral(41)},
            {"comb", comb(61, 12)},
            {"checkerboard", checkerboard(24)},
            {"staircase", staircase(120)}};
}

} // namespace adversarialmasks
