// Pack stop bench: the packing program (vellumix3d-pack) on a model of a layout from
// bench/common/OverlapLayouts.h (every face of the layout in one model, on a texture of the layout's
// size), sent SIGTERM at several moments of its prepare, pack and export phases: when the phase's first
// progress line shows and a while after it. Prints the milliseconds from the signal to the program's end,
// and its exit status (143 for a stop). A moment the phase has passed already is shown as "passed".
//
//   pack_stop_bench [--threads N] [LAYOUT | LAYOUT:N ...]
//   pack_stop_bench --write LAYOUT:N FOLDER    writes the layout's model into the folder, for runs by hand
//
// A layout alone runs at its own sizes; without layouts, the crossing strips, straight and slanted, at 600
// and 1,200 strips and every other layout at its largest size. --threads is handed to the program.

#include "../common/OverlapLayouts.h"
#include "PolygonModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <signal.h>
#include <utility>

using overlaplayouts::OverlapLayout;

namespace {

struct Phase
{
    const char* name;
    const char* begins; // the progress text that shows the phase has begun
    const char* ended;  // the one that shows it is over
};

const Phase kPhases[] = {{"prepare", "Analysing polygon meshes...", "texture sets)"},
                         {"pack", "texture sets)", "Exporting textures"},
                         {"export", "Exporting textures", "Done!"}};
// Milliseconds after the phase's first line at which the signal is sent.
const int kMoments[] = {0, 300, 1000, 3000, 10000};
// A run not ended this long after the signal (or not at the moment this long after its start) is shown so.
constexpr int kGiveUpMs = 600000;

// The model of the layout's faces, back in UV coordinates (the layouts hold them as the loader does).
QString writeModel(const QString& folder, const overlaplayouts::LayoutSet& set)
{
    QList<QPolygonF> faces;
    for (const QList<QPolygonF>& model : set.models) {
        for (const QPolygonF& face : model) {
            QPolygonF uv;
            for (const QPointF& point : face)
                uv.append(QPointF(point.x(), 1.0 - point.y()));
            faces.append(uv);
        }
    }
    return vxtest::writePolygonModel(folder, QStringLiteral("layout"), faces, set.texturePixels);
}

// One run stopped `moment` ms after the phase began: the milliseconds to its end and its exit status, or
// a note why there are none.
QString stoppedRun(const QString& model, int texturePixels, const Phase& phase, int moment, const QString& threads)
{
    QTemporaryDir output;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments = {QStringLiteral("--max-size"), QString::number(std::max(2048, 2 * texturePixels)),
                             QStringLiteral("-o"), output.path(), model};
    if (!threads.isEmpty())
        arguments = QStringList{QStringLiteral("--threads"), threads} + arguments;
    process.start(QStringLiteral(VX_PACKING_JOB), arguments);
    if (!process.waitForStarted())
        return QStringLiteral("not started");
    QByteArray printed;
    QElapsedTimer since;
    since.start();
    while (!printed.contains(phase.begins) && process.state() == QProcess::Running && since.elapsed() < kGiveUpMs) {
        process.waitForReadyRead(50);
        printed += process.readAll();
    }
    if (!printed.contains(phase.begins)) {
        process.kill();
        process.waitForFinished(-1);
        return QStringLiteral("not reached");
    }
    since.restart();
    while (since.elapsed() < moment && process.state() == QProcess::Running) {
        process.waitForReadyRead(5);
        printed += process.readAll();
    }
    printed += process.readAll();
    if (printed.contains(phase.ended) || process.state() != QProcess::Running) {
        process.kill();
        process.waitForFinished(-1);
        return QStringLiteral("passed");
    }
    QElapsedTimer stopping;
    stopping.start();
    ::kill(pid_t(process.processId()), SIGTERM);
    const bool ended = process.waitForFinished(kGiveUpMs);
    const qint64 ms = stopping.elapsed();
    if (!ended) {
        process.kill();
        process.waitForFinished(-1);
        return QStringLiteral("over %1 s").arg(kGiveUpMs / 1000);
    }
    return QStringLiteral("%1 ms, status %2").arg(QString::number(ms), QString::number(process.exitCode()));
}

using Run = std::pair<const OverlapLayout*, int>;

QList<Run> runsAsked(const QStringList& names)
{
    QList<Run> runs;
    for (const QString& name : names) {
        const OverlapLayout* layout = overlaplayouts::layoutNamed(
            name.section(QLatin1Char(':'), 0, 0).toUtf8().constData());
        if (!layout) {
            std::fprintf(stderr, "unknown layout %s\n", qPrintable(name));
            continue;
        }
        if (name.contains(QLatin1Char(':')))
            runs.append({layout, name.section(QLatin1Char(':'), 1).toInt()});
        else
            for (const int size : layout->sizes)
                runs.append({layout, size});
    }
    if (names.isEmpty()) {
        for (const OverlapLayout& layout : overlaplayouts::layouts()) {
            const bool strips = std::strcmp(layout.name, "lattice") == 0
                                || std::strcmp(layout.name, "slanted-lattice") == 0;
            if (strips) {
                runs.append({&layout, 600});
                runs.append({&layout, 1200});
            } else {
                runs.append({&layout, layout.sizes.last()});
            }
        }
    }
    return runs;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 3 && arguments.at(0) == QLatin1String("--write")) {
        const QList<Run> runs = runsAsked({arguments.at(1)});
        if (runs.size() != 1)
            return 1;
        const QString model = writeModel(arguments.at(2), runs.first().first->set(runs.first().second));
        std::printf("%s\n", qPrintable(model));
        return model.isEmpty() ? 1 : 0;
    }
    QString threads;
    if (arguments.size() >= 2 && arguments.at(0) == QLatin1String("--threads")) {
        threads = arguments.at(1);
        arguments = arguments.mid(2);
    }
    std::printf("%-16s %6s %-8s %9s  %s\n", "layout", "faces", "phase", "moment ms", "to the end");
    for (const auto& [layout, count] : runsAsked(arguments)) {
        QTemporaryDir folder;
        const overlaplayouts::LayoutSet set = layout->set(count);
        const QString model = writeModel(folder.path(), set);
        if (model.isEmpty()) {
            std::fprintf(stderr, "cannot write the model of %s\n", layout->name);
            return 1;
        }
        for (const Phase& phase : kPhases) {
            for (const int moment : kMoments) {
                const QString result = stoppedRun(model, set.texturePixels, phase, moment, threads);
                std::printf("%-16s %6d %-8s %9d  %s\n", layout->name, count, phase.name, moment, qPrintable(result));
                std::fflush(stdout);
                if (result == QLatin1String("passed") || result == QLatin1String("not reached"))
                    break;
            }
        }
    }
    return 0;
}
