#pragma once

#include "qel_tools/core/Error.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>

namespace vx {

class IAbortCheck;

namespace QtUniversalImageLoader {

// Qt's renderer draws a drawing (SVG) in calls that no stop reaches, and what it spends on them hides
// in reuse: a text of many glyphs or a path of many segments drawn again by each <use> costs minutes
// while the drawing's text and its painted pixels stay small. So a drawing is drawn in a process of
// its own, the drawing program (vellumix3d-draw), with a time and a memory limit, and killed on a stop
// or when its time is up, as desktop thumbnailers do. It reads nothing but its standard input.
//
// This unit owns the conversation with it, over one socket that is the program's standard input and
// output (integers little-endian):
//   asked:    the 8 bytes "vxdraw2\n", the text's length (8 bytes), the checked text (checkedDrawing).
//   answered: records, each a byte of its kind and its body:
//             'S' width, height (4 bytes each): the drawing's size, sent before it is drawn;
//             'P' width * height * 4 bytes: its rows, ARGB32_Premultiplied, after an 'S';
//             'E' a cause (1 byte, DrawingCause) and a count (8 bytes): why it is refused.
// The parent reads no more than these records hold, and checks the size against the image budget
// before a pixel is read. A refusal is a cause from a fixed list, which the parent words itself: no
// text of the program's reaches the parent's messages (or a terminal that shows them).

// The processor time the drawing program may take (its own limit, RLIMIT_CPU): what judges a drawing's
// cost. The slowest drawings the other bounds let through (255 turned ellipses, each filling a 4096 x
// 4096 canvas) take about 9 s.
constexpr int kDrawingCpuSeconds = 15;
// How long the parent waits for a drawing program that makes no progress: one that neither gains
// processor time nor answers a byte (blocked on something, stopped). A program that draws is never
// ended for its wall time, however busy the machine is and however long that makes the drawing take.
constexpr int kDrawingStallSeconds = 45;
// The address space of the drawing program (RLIMIT_AS): the text, Qt's tree of it, embedded images
// and the image drawn, with room for the libraries and threads.
constexpr qint64 kDrawingMemoryBytes = qint64(2) << 30;
// The processor time the drawings of one run may take together (DrawingAccount), so that a project of
// thousands of drawings that each keep within their own limit still ends in minutes: 20 drawings at
// their limit.
constexpr int kRunDrawingCpuSeconds = 300;

// Why the drawing program refused a drawing, as its 'E' record says.
enum class DrawingCause : quint8
{
    // The check refused it (the count: the pixels it paints, when that is why; else 0).
    Refused = 1,
    // It took more than kDrawingMemoryBytes to draw.
    Memory = 2,
    // Qt's renderer could not read it.
    Unreadable = 3,
    // Qt drew it at another size than it states.
    OtherSize = 4,
};

// The environment variable that names the drawing program; otherwise it is looked for beside the
// running program, then in ../libexec/vellumix3d/ from there (the installed layout).
constexpr const char* kDrawingProgramVariable = "VX_DRAW_PROGRAM";

// The path of the drawing program, or an empty text when it is nowhere to be found.
QString drawingProgram();

// How many drawing programs this process runs at once: each may take kDrawingMemoryBytes, and together
// they take at most half of the machine's memory; at least one. A drawing beyond them waits its turn.
int maxDrawingsAtOnce();

// The stall limit in effect (kDrawingStallSeconds unless a test shortened it), and setting it: tests
// shorten it to see a stall, or a drawing outlasting it on a busy machine, in moments.
int drawingStallSeconds();
void setDrawingStallSeconds(int seconds);

// The processor time the drawings of one run have taken, and how many programs drew them, shared by
// the reads of that run at every phase; safe to use from any thread.
class DrawingAccount
{
public:
    // One drawing program's processor time, as it is reaped.
    void add(qint64 microseconds)
    {
        mMicroseconds.fetch_add(microseconds);
        mPrograms.fetch_add(1);
    }
    bool spent() const { return mMicroseconds.load() > qint64(kRunDrawingCpuSeconds) * 1000000; }
    qint64 microseconds() const { return mMicroseconds.load(); }
    int programs() const { return mPrograms.load(); }

private:
    std::atomic<qint64> mMicroseconds{0};
    std::atomic<int> mPrograms{0};
};

// A drawing not drawn because the drawings of its run took their time (DrawingAccount): the run's
// end, not the file's fault, so no cache records it.
class DrawingTimeSpent : public Error
{
public:
    using Error::Error;
};

// The checked drawing's text drawn by the drawing program at its own size. Throws Error
// "<failure><cause>" when it is refused, takes more processor time or memory than a texture may, stalls
// (drawingStallSeconds), or the program is missing; Error "<file>: <cause>" when its size is past the
// budget of an image of fileName (checkDecodedSize); AbortedError within a few milliseconds of `stop`
// answering, also while it waits its turn (maxDrawingsAtOnce). With an account, the drawing's processor
// time is added to it, and once it is spent the drawing is not drawn: DrawingTimeSpent
// "<failure><cause>".
QImage drawInOwnProcess(const QByteArray& text, const QString& fileName, const QString& failure,
                        const IAbortCheck* stop, DrawingAccount* account = nullptr);

// The drawing program's side: reads one request from `input`, answers on `output`. The caller has
// set the limits and made the application object that text in a drawing needs. Returns the exit code.
int serveDrawing(int input, int output);

} // namespace QtUniversalImageLoader

} // namespace vx
