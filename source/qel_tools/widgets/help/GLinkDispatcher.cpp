/*
 * Looks up a clicked link by its exact text and either triggers its action or opens the page.
 */
#include "qel_tools/widgets/help/GLinkDispatcher.h"
#include "qel_tools/widgets/GMessageBox.h"

#include <QAction>
#include <QUrl>

namespace vx {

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
    // Unknown links and destroyed actions both give null here.
    if (QAction* action = mActions.value(link).data())
        action->activate(QAction::Trigger);
    else
        GMessageBox::openWebPage(QUrl(link, QUrl::TolerantMode));
}

} // namespace vx
