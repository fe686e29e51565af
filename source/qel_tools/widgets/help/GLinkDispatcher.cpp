#include "qel_tools/widgets/help/GLinkDispatcher.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>

GLinkDispatcher::GLinkDispatcher(QObject* parent)
    : QObject(parent)
{
}

void GLinkDispatcher::setActionForLink(const QString& link, QAction* action)
{
    mActions.insert(link, action);
}

void GLinkDispatcher::linkActivated(const QString& link)
{
    if (QAction* action = mActions.value(link).data())
        action->activate(QAction::Trigger);
    else
        QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
}
