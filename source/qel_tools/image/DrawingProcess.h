#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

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
//   asked:    the 8 bytes "vxdraw1\n", the text's length (8 bytes), the checked text (checkedDrawing).
//   answered: records, each a byte of its kind and its body:
//             'S' width, height (4 bytes each): the drawing's size, sent before it is drawn;
//             'P' width * height * 4 bytes: its rows, ARGB32_Premultiplied, after an 'S';
//             'E' length (4 bytes, at most kMaxDrawingCauseBytes) and UTF-8 text: why it is refused.
// The parent reads no more than these records hold, and checks the size against the image budget
// before a pixel is read.

// The processor time the drawing program may take (its own limit, RLIMIT_CPU), and the time the
// parent waits for it however busy the machine is. The slowest drawings the other bounds let through
// (255 turned ellipses, each filling a 4096 x 4096 canvas) take about 9 s.
constexpr int kDrawingCpuSeconds = 15;
constexpr int kDrawingWaitSeconds = 45;
// The address space of the drawing program (RLIMIT_AS): the text, Qt's tree of it, embedded images
// and the image drawn, with room for the libraries and threads.
constexpr qint64 kDrawingMemoryBytes = qint64(2) << 30;
constexpr quint32 kMaxDrawingCauseBytes = 4096;

// The environment variable that names the drawing program; otherwise it is looked for beside the
// running program, then in ../libexec/vellumix3d/ from there (the installed layout).
constexpr const char* kDrawingProgramVariable = "VX_DRAW_PROGRAM";

// The path of the drawing program, or an empty text when it is nowhere to be found.
QString drawingProgram();

// The checked drawing's text drawn by the drawing program at its own size. Throws Error
// "<failure><cause>" when it is refused, takes too long or too much memory, or the program is
// missing; Error "<file>: <cause>" when its size is past the budget of an image of fileName
// (checkDecodedSize); AbortedError within a few milliseconds of `stop` answering.
QImage drawInOwnProcess(const QByteArray& text, const QString& fileName, const QString& failure,
                        const IAbortCheck* stop);

// The drawing program's side: reads one request from `input`, answers on `output`. The caller has
// set the limits and made the application object that text in a drawing needs. Returns the exit code.
int serveDrawing(int input, int output);

} // namespace QtUniversalImageLoader

} // namespace vx
