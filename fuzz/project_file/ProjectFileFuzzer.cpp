// Feeds arbitrary bytes to the project file reader as if they were a ".vx3d" file, and writes what
// was read back out: a refused file must give an Error, an accepted one must survive a save.
#include "model/project/DataModelReader.h"
#include "model/project/DataModelWriter.h"
#include "model/project/Project.h"
#include "qel_tools/core/Error.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = QStringLiteral("/fuzz/projects/input.vx3d");
    try {
        QSharedPointer<Project> project = DataModelReader().readFromBytes(bytes, path);
        DataModelWriter().toBytes(project.data(), path);
    } catch (const Error&) {
        // Refused input is the expected outcome for most inputs.
    }
    return 0;
}
