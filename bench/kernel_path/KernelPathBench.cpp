// Kernel path bench: names of N steps ("d" folders, as deep as the system names them on disk, then by text
// past its limit) walked by KernelPath::resolved, relative (from a linked folder, so that the steps up are
// counted from where the link leads; and "up", from the deep folder to the linked one) and whyRefused. Per step count
// it prints the milliseconds of one call of each and each one's time against that of the count before (a walk linear in
// the name's length grows as the count does: about 4 per 4 times the steps).
//
//   kernel_path_bench [N ...]      step counts (default: 1000 4000 16000 64000 200000)

#include "../common/BenchCounts.h"
#include "qel_tools/core/KernelPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

namespace {

// Folders "d" inside each other below `root`, `depth` of them, with m.fbx at the bottom.
void makeDeepTree(const QString& root, int depth)
{
    int folder = ::open(QFile::encodeName(root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth && folder >= 0; ++i) {
        ::mkdirat(folder, "d", 0755);
        const int next = ::openat(folder, "d", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    if (folder >= 0) {
        const int file = ::openat(folder, "m.fbx", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (file >= 0)
            ::close(file);
        ::close(folder);
    }
}

// The milliseconds of one call, over enough calls to measure.
double millisecondsPerCall(int calls, const std::function<void()>& call)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        call();
    return double(timer.nsecsElapsed()) / 1e6 / calls;
}

QString ratio(double now, double before)
{
    return before > 0 ? QString::number(now / before, 'f', 2) : QStringLiteral("-");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QList<int> counts = benchcounts::modelCounts(argc, argv, {1000, 4000, 16000, 64000, 200000});

    QTemporaryDir temp;
    const QString root = QDir(temp.path()).canonicalPath();
    // As deep as the system names whole from here: the shortest counts are walked on disk.
    const int onDisk = int((KernelPath::kMaxBytes - root.size() - 16) / 2);
    makeDeepTree(root, onDisk);
    QDir().mkpath(root + QStringLiteral("/other/deep"));
    QFile::link(root + QStringLiteral("/other/deep"), root + QStringLiteral("/lnk"));
    const QString folder = root + QStringLiteral("/lnk");

    QTextStream out(stdout);
    out << "steps  resolved ms  ratio  relative ms  ratio  relative up ms  ratio  whyRefused ms  ratio" << Qt::endl;
    double before[4] = {0, 0, 0, 0};
    for (const int count : std::as_const(counts)) {
        const QString path = root + QStringLiteral("/d").repeated(count) + QStringLiteral("/m.fbx");
        const int calls = std::max(3, 64000 / count);
        const QString deepFolder = root + QStringLiteral("/d").repeated(count);
        const double now[4] = {
            millisecondsPerCall(calls, [&] { (void)KernelPath::resolved(path); }),
            millisecondsPerCall(calls, [&] { (void)KernelPath::relative(folder, path); }),
            millisecondsPerCall(calls, [&] { (void)KernelPath::relative(deepFolder, folder); }),
            millisecondsPerCall(calls, [&] { (void)KernelPath::whyRefused(path); }),
        };
        out << qSetFieldWidth(6) << count << qSetFieldWidth(0);
        for (int i = 0; i < 4; ++i) {
            out << qSetFieldWidth(i < 2 ? 13 : 15) << QString::number(now[i], 'f', 3) << qSetFieldWidth(7)
                << ratio(now[i], before[i]) << qSetFieldWidth(0);
            before[i] = now[i];
        }
        out << Qt::endl;
    }
    return 0;
}
