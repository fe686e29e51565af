// Usage: bench_drawing [stop after ms (default 300)] [--stop-only]
// Reads each drawing whose cost hides in reuse as a texture, and the slowest drawing the bounds let
// through (255 turned ellipses on a canvas of 4096 pixels), once to its end (refused or drawn) and once
// with a stop asked for after a while, and prints the time to the end and from the stop. With
// --stop-only the first read is left out (a renderer that nothing bounds may never end it).
#include "CostlyDrawings.h"
#include "DelayedStop.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/image/DrawingProcess.h"
#include "qel_tools/image/ImageLoader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace vx;
using namespace QtUniversalImageLoader;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty(kDrawingProgramVariable))
        qputenv(kDrawingProgramVariable, VX_DRAWING_PROGRAM);
    QGuiApplication application(argc, argv);
    const int stopAfter = argc > 1 ? QByteArray(argv[1]).toInt() : 300;
    const bool stopOnly = argc > 2 && QByteArray(argv[2]) == "--stop-only";
    QTemporaryDir folder;
    std::printf("%-10s %9s %12s %16s  %s\n", "drawing", "bytes", "ends (ms)", "stop ends (ms)", "outcome");
    std::vector<vxtest::CostlyDrawing> drawings = vxtest::drawingsWhoseCostHidesInReuse();
    drawings.push_back({"ellipses", vxtest::turnedEllipses(4096)});
    for (const vxtest::CostlyDrawing& drawing : drawings) {
        const QString path = folder.filePath(QString::fromLatin1(drawing.name) + QStringLiteral(".svg"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(drawing.bytes) != drawing.bytes.size())
            return 1;
        file.close();

        QElapsedTimer clock;
        clock.start();
        QString outcome = stopOnly ? QStringLiteral("-") : QStringLiteral("drawn");
        try {
            if (!stopOnly)
                ImageLoader::instance()->read(path, ReadOptions());
        } catch (const Error& error) {
            outcome = error.toString().section(QStringLiteral(": "), 2);
        }
        const qint64 ends = clock.elapsed();

        vxtest::DelayedStop stop(stopAfter);
        ReadOptions options;
        options.abortCheck = &stop;
        try {
            ImageLoader::instance()->read(path, options);
        } catch (const Error&) {
        }
        const qint64 sinceStop = stop.sinceStop();
        std::printf("%-10s %9lld %12lld %16lld  %s\n", drawing.name, static_cast<long long>(drawing.bytes.size()),
                    static_cast<long long>(ends), static_cast<long long>(sinceStop), qPrintable(outcome));
        std::fflush(stdout);
    }
    return 0;
}
