// vellumix3d-draw: draws one drawing (SVG) that a program of Vellumix3D hands it on standard input and
// answers with its pixels on standard output (DrawingProcess.h holds the conversation). It runs with a
// time and a memory limit of its own, which it sets before it reads a byte, and reads nothing else.
#include "qel_tools/image/DrawingProcess.h"

#include <QGuiApplication>
#include <QImageReader>

#include <csignal>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_ADDRESS_SANITIZER 1
#endif
#endif

using namespace vx;

namespace {

bool limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit value{soft, hard};
    return ::setrlimit(resource, &value) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Ends with whoever asked for the drawing, even when it is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return 2;
    using namespace QtUniversalImageLoader;
    // Past the soft limit the kernel ends the program with SIGXCPU, a second later with SIGKILL.
    if (!limit(RLIMIT_CPU, kDrawingCpuSeconds, kDrawingCpuSeconds + 1) || !limit(RLIMIT_CORE, 0, 0)
        || !limit(RLIMIT_FSIZE, 0, 0))
        return 2;
    // It writes no file: a write to one (a font cache, say) fails rather than ending the program.
    ::signal(SIGXFSZ, SIG_IGN);
#ifndef VX_ADDRESS_SANITIZER
    // AddressSanitizer reserves terabytes of address space for its shadow memory.
    if (!limit(RLIMIT_AS, rlim_t(kDrawingMemoryBytes), rlim_t(kDrawingMemoryBytes)))
        return 2;
#endif
    // Text in a drawing needs fonts, and fonts need the application object; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QImageReader::setAllocationLimit(int(kDrawingMemoryBytes >> 20));
    return serveDrawing(STDIN_FILENO, STDOUT_FILENO);
}
