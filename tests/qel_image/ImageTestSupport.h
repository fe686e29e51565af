#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

namespace imagetest {

// The folder of this area's own small fixtures.
QString dataPath(const QString& name);

QByteArray fileBytes(const QString& path);

// The text of the Error the action throws; empty when it throws none.
QString errorText(const std::function<void()>& action);

// What an action printed on the standard error, where Qt's messages and the libraries' own go.
QByteArray printedBy(const std::function<void()>& action);

// Every pixel as QImage::pixel returns it; an empty list for a null image.
QList<QRgb> pixels(const QImage& image);

// An ARGB32 image of the given size whose pixels come from a seeded generator, with at most `colors`
// distinct values (alpha included).
QImage randomImage(int width, int height, int colors, unsigned seed);

// Limits the size of files this process may write (RLIMIT_FSIZE), so a write fails the way it does
// on a full disk; restores the old limit when destroyed.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();

private:
    unsigned long long mOld[2];
};

} // namespace imagetest
