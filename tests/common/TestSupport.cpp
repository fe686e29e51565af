/*
 * Builds cleaned paths below VX_SHARED_DIR, without checking that they exist.
 */
#include "TestSupport.h"

#include <QDir>

namespace vxtest {

QString sharedPath(const QString& relative)
{
    return QDir::cleanPath(QStringLiteral(VX_SHARED_DIR "/") + relative);
}

} // namespace vxtest
