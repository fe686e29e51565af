// Installs the crash handler for the application name given as the first argument and aborts.
#include "platform/desktop/CrashHandler.h"

#include <QString>

#include <cstdlib>

using namespace vx;

int main(int argc, char** argv)
{
    if (argc < 2 || !CrashHandler::install(QString::fromLocal8Bit(argv[1])))
        return 2;
    std::abort();
}
