#include "qel_tools/core/GFileName.h"

int GFileName::registerMetaType()
{
    static const int id = qRegisterMetaType<GFileName>("GFileName");
    return id;
}
