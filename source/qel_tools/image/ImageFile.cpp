/*
 * Bounds the memory an image may take and does the whole-file reading and writing around it. A
 * reader gets its bytes from readImageFile, then has checkDecodedSize judge the stated size, which
 * must come before the pixels are allocated. A size that passes is reserved. If a SideBySideDecode
 * lives on the thread, the reservation counts against one total shared by the process and may wait
 * for room; without one it costs nothing.
 */
#include "qel_tools/image/ImageFile.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/TerminalText.h"

#include <QImageReader>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vx {

namespace QtUniversalImageLoader {

namespace {

// The pixels the decodes run side by side hold, and the decode of this thread.
struct SideBySideBudget
{
    std::mutex mutex;
    std::condition_variable released;
    // The sum of mHeld over the living decodes of all threads; read and changed only under the
    // mutex.
    qint64 held = 0;
};

SideBySideBudget& sideBySideBudget()
{
    static SideBySideBudget budget;
    return budget;
}

// The innermost living decode of this thread, null when there is none. Each decode puts back the
// one it found, so decodes must end on the thread that began them, in reverse order.
thread_local SideBySideDecode* tDecode = nullptr;

// A size in MiB as it is: whole where it is whole, else to the hundredth.
QString mebibytes(qint64 bytes)
{
    constexpr qint64 kMiB = qint64(1) << 20;
    if (bytes % kMiB == 0)
        return QString::number(bytes / kMiB);
    // Rounded up, so that a figure said to be over a limit is never shown as the limit itself.
    const qint64 hundredths = bytes / kMiB * 100 + ((bytes % kMiB) * 100 + kMiB - 1) / kMiB;
    // One byte over 64 MiB gives 6401 hundredths, shown as 64.01; without the padding it would
    // read 64.1.
    return QStringLiteral("%1.%2").arg(QString::number(hundredths / 100),
                                       QString::number(hundredths % 100).rightJustified(2, QLatin1Char('0')));
}

} // namespace

SideBySideDecode::SideBySideDecode(const IAbortCheck* stop)
    : mStop(stop)
    , mOuter(tDecode)
{
    tDecode = this;
}

SideBySideDecode::~SideBySideDecode()
{
    // Put back before the early return, since a decode that reserved nothing must not stay behind
    // as a dangling pointer either.
    tDecode = mOuter;
    if (mHeld == 0)
        return;
    SideBySideBudget& budget = sideBySideBudget();
    std::unique_lock<std::mutex> lock(budget.mutex);
    budget.held -= mHeld;
    // Wakes all waiters, because they wait for different amounts: the one woken alone might still
    // not fit while another would.
    budget.released.notify_all();
}

void SideBySideDecode::reserve(qint64 bytes)
{
    SideBySideBudget& budget = sideBySideBudget();
    std::unique_lock<std::mutex> lock(budget.mutex);
    // Only a decode that holds nothing waits: one that holds pixels always ends and gives them back.
    while (mHeld == 0 && budget.held > 0 && budget.held + bytes > kSideBySideDecodeBytes) {
        // The wait is timed so that the stop is asked even when no decode ends. With 700 MiB held,
        // a decode of 400 MiB waits here, as 1100 is over 1024. A stop throws before anything is
        // counted, so there is nothing to give back.
        budget.released.wait_for(lock, std::chrono::milliseconds(10));
        if (mStop && mStop->shouldAbort() != 0)
            throw AbortedError();
    }
    // Both counts grow under the same lock, and the destructor takes back exactly what was added
    // here, over however many calls.
    budget.held += bytes;
    mHeld += bytes;
}

void reserveDecodedBytes(qint64 bytes)
{
    if (tDecode)
        tDecode->reserve(bytes);
}

QByteArray readImageFile(const QString& fileName, const QString& failure)
{
    QString reason;
    std::optional<QByteArray> bytes = FileTools::tryReadRegularFile(fileName, kMaxImageFileBytes, &reason);
    if (!bytes)
        throw Error(failure + QStringLiteral(": ") + reason);
    return std::move(*bytes);
}

void checkDecodedSize(const QString& fileName, const QSize& size, qint64 fileBytes, bool drawing)
{
    if (size.width() <= 0 || size.height() <= 0) {
        throw Error(
            QStringLiteral("%1: the image states no valid size (%2 x %3 pixels)")
                .arg(TerminalText::shownName(fileName), QString::number(size.width()), QString::number(size.height())));
    }
    // Widened before the product: 65536 x 65536 pixels no longer fit in an int.
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 needed = pixels * 4;
    const int limitMiB = QImageReader::allocationLimit();
    // Qt takes a limit of 0 as no limit at all; 1 GiB still holds here then.
    const qint64 cacheLimit = limitMiB > 0 ? qint64(limitMiB) << 20 : qint64(1) << 30;
    const QString image = QStringLiteral("%1: an image of %2 x %3 pixels needs ")
                              .arg(TerminalText::shownName(fileName), QString::number(size.width()),
                                   QString::number(size.height()));
    // A drawing is held to its own limits first, whatever limit the process reads images with: they are
    // the ones its maker can draw within.
    if (drawing) {
        // 64 MiB is 4096 x 4096 pixels at 4 bytes each, and exactly that still passes.
        if (needed > kImageBudgetFloor) {
            throw Error(image
                        + QStringLiteral("%1 MiB, more than the %2 MiB a drawing may take")
                              .arg(mebibytes(needed), QString::number(kImageBudgetFloor >> 20)));
        }
        // Catches long thin drawings: 70000 x 10 pixels need under 3 MiB but are too wide. Only
        // one side can be too long at this point, since two such sides would have failed the test
        // above.
        if (size.width() > kMaxDrawingSide || size.height() > kMaxDrawingSide) {
            const bool wide = size.width() > kMaxDrawingSide;
            throw Error(QStringLiteral("%1: an image of %2 x %3 pixels is %4 pixels %5, more than the %6 a drawing "
                                       "may be")
                            .arg(TerminalText::shownName(fileName), QString::number(size.width()),
                                 QString::number(size.height()), QString::number(wide ? size.width() : size.height()),
                                 wide ? QStringLiteral("wide") : QStringLiteral("high"),
                                 QString::number(kMaxDrawingSide)));
        }
    }
    if (needed > cacheLimit) {
        throw Error(image
                    + QStringLiteral("%1 MiB, over the allocation limit of %2 MiB")
                          .arg(mebibytes(needed), QString::number(cacheLimit >> 20)));
    }
    if (drawing) {
        reserveDecodedBytes(needed);
        return;
    }
    const qint64 working = pixels * kWorkingBytesPerPixel;
    // The floor is 16777216 pixels at 12 bytes, 192 MiB, which files of up to 6144 bytes get.
    // Beyond that the file's size counts: 8192 x 8192 pixels work in 768 MiB and so need a file of
    // at least 24576 bytes.
    const qint64 backed = std::max(kImageBudgetFloor / 4 * kWorkingBytesPerPixel, fileBytes * kDecodedBytesPerFileByte);
    if (working > backed) {
        throw Error(image
                    + QStringLiteral("%1 MiB while it is packed, more than its %2 bytes can hold (at most %3 MiB)")
                          .arg(mebibytes(working), QString::number(fileBytes), QString::number(backed >> 20)));
    }
    // Reserved last, so that a refused image neither waits nor holds anything. Only the decoded
    // pixels are counted, not the working copies.
    reserveDecodedBytes(needed);
}

void writeImageFile(const QString& fileName, const QByteArray& bytes)
{
    try {
        FileTools::writeAll(fileName, bytes, FileTools::Binary);
    } catch (const Error& error) {
        // The writer's text is "Failed to write <file>: <the system's reason>".
        const QString prefix = QStringLiteral("Failed to write ") + TerminalText::shownName(fileName)
                               + QStringLiteral(": ");
        const QString text = error.toString();
        // Turns "Failed to write a.png: disk full" into "a.png: Failed to write file: disk full".
        // A text that begins otherwise is kept whole as the reason, so no cause is lost.
        const QString reason = text.startsWith(prefix) ? text.mid(prefix.size()) : text;
        throw Error(TerminalText::shownName(fileName) + QStringLiteral(": Failed to write file: ") + reason);
    }
}

} // namespace QtUniversalImageLoader

} // namespace vx
