#include "qel_tools/widgets/validation/GGlobalIgnoreList.h"

#include "qel_tools/core/GSettings.h"

namespace {

const QString kIgnoredWarnings = QStringLiteral("ignoredWarnings");

} // namespace

GGlobalIgnoreList* GGlobalIgnoreList::instance()
{
    static GGlobalIgnoreList list;
    return &list;
}

QStringList GGlobalIgnoreList::ignoredWarnings() const
{
    return GSettings().value(kIgnoredWarnings).toStringList();
}

void GGlobalIgnoreList::ignoreWarning(const QString& key, bool ignore)
{
    QStringList list = ignoredWarnings();
    if (list.contains(key) == ignore)
        return;
    if (ignore)
        list.append(key);
    else
        list.removeAll(key);
    {
        GSettings settings;
        settings.setValue(kIgnoredWarnings, list);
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
        settings.remove(kIgnoredWarnings);
    }
    emit ignoredWarningsChanged();
}
