/*
 * Registers GFileName with Qt's meta-type system on the first call and returns its id.
 */
#include "qel_tools/property/GFileName.h"

int GFileName::registerMetaType()
{
    static const int id = qRegisterMetaType<GFileName>("GFileName");
    return id;
}
