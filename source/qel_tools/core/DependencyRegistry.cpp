/*
 * Owns the constructors stored by role and deletes them on replacement, reset and destruction.
 */
#include "qel_tools/core/DependencyRegistry.h"

#include <cxxabi.h>

#include <cstdlib>

namespace vx {

DependencyRegistry::~DependencyRegistry()
{
    reset();
}

void DependencyRegistry::setConstructor(const QString& role, const ConstructorBase* constructor)
{
    // An unknown role yields null, and deleting null does nothing.
    delete mConstructors.value(role);
    mConstructors.insert(role, constructor);
}

void DependencyRegistry::reset()
{
    qDeleteAll(mConstructors);
    mConstructors.clear();
}

QString DependencyRegistry::demangledName(const char* mangled) const
{
    if (!mangled)
        return QString();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString result;
    if (status == 0 && readable)
        result = QString::fromUtf8(readable);
    // The demangler allocates with malloc, so free must release the buffer; result already holds a
    // copy.
    std::free(readable);
    return result;
}

DependencyRegistry* theDependencyRegistry()
{
    static DependencyRegistry registry;
    return &registry;
}

} // namespace vx
