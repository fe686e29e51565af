/*
 * Keeps the list of ignored warnings in the settings store and signals changes to it. Queries read
 * the stored list afresh, and changes read it, edit the copy and write it back. The one shared
 * instance therefore carries no list of its own, only the signal that listeners connect to.
 */
#include "qel_tools/widgets/validation/GGlobalIgnoreList.h"

#include "qel_tools/core/GSettings.h"

namespace vx {

GGlobalIgnoreList* GGlobalIgnoreList::instance()
{
    // Built on the first call and kept until the program ends; callers must not delete it.
    static GGlobalIgnoreList list;
    return &list;
}

QStringList GGlobalIgnoreList::ignoredWarnings() const
{
    return GSettings().value(SettingsKeys::IgnoredWarnings);
}

void GGlobalIgnoreList::ignoreWarning(const QString& key, bool ignore)
{
    QStringList list = ignoredWarnings();
    // Covers both directions: adding a key already present and removing one that is absent. Hence
    // append() below cannot create a duplicate.
    if (list.contains(key) == ignore)
        return;
    if (ignore)
        list.append(key);
    else
        list.removeAll(key);
    {
        // The inner block ends the life of this settings object before the signal, so slots that
        // read the list open theirs after it is gone.
        GSettings settings;
        settings.setValue(SettingsKeys::IgnoredWarnings, list);
    }
    emit ignoredWarningsChanged();
}

bool GGlobalIgnoreList::isWarningIgnored(const QString& key) const
{
    return ignoredWarnings().contains(key);
}

void GGlobalIgnoreList::resetIgnoredWarnings()
{
    {
        GSettings settings;
        settings.remove(SettingsKeys::IgnoredWarnings.name());
    }
    // Sent even if no warning was being ignored.
    emit ignoredWarningsChanged();
}

} // namespace vx
