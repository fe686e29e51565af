#pragma once

#include "TestSupport.h"

#include "qel_tools/core/IAbortCheck.h"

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

// The image Qt's own reader of the format makes of the bytes; null when it fails.
QImage readByQt(const QByteArray& bytes, const char* format);

// Expects the same format, pixels (the bytes of each row that belong to the image), colour table,
// resolution, offset, texts and colour space in both images; fatal at the first row that differs.
void expectSameImage(const QImage& ours, const QImage& qt);

// Writes the bytes to `path` and reads them through the image loader, as every texture is read: nothing
// may be printed, and the read must fail with "Failed to decode file: <path>: " and a text containing
// `cause`, or succeed when cause is null.
void expectLoaderRefusal(const QString& path, const QByteArray& bytes, const char* cause);

// Answers "go on" `goOn` times, then "stop"; counts the questions.
class StopAt : public vx::IAbortCheck
{
public:
    explicit StopAt(int goOn)
        : mGoOn(goOn)
    {
    }
    int shouldAbort() const override { return ++mAsked > mGoOn ? 1 : 0; }
    int asked() const { return mAsked; }

private:
    int mGoOn;
    mutable int mAsked = 0;
};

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
