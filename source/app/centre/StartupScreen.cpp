#include "app/centre/StartupScreen.h"

#include "qel_tools/application/GApplication.h"
#include "qel_tools/application/GRecentFileProvider.h"
#include "qel_tools/widgets/GAction.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vx {

namespace {

GRecentFileProvider* applicationRecentFiles()
{
    GApplication* application = GApplication::instance();
    return application ? application->recentFileProvider() : nullptr;
}

} // namespace

StartupScreen::StartupScreen(QWidget* parent)
    : StartupScreen(parent, applicationRecentFiles())
{
}

StartupScreen::StartupScreen(QWidget* parent, GRecentFileProvider* recentFiles)
    : QWidget(parent)
{
    const QStringList names = recentFiles ? recentFiles->recentFileNames() : QStringList();
    if (names.isEmpty())
        return;

    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignHCenter);
    auto* column = new QVBoxLayout;
    column->setAlignment(Qt::AlignLeft);
    column->setSpacing(16);
    outer->addStretch();
    outer->addLayout(column);
    outer->addStretch();

    column->addWidget(new QLabel(QStringLiteral("<h3>Open recent project:</h3>"), this));
    const QList<GAction*> actions = recentFiles->recentFileActions();
    for (int i = 0; i < names.size() && i < actions.size(); ++i) {
        GAction* action = actions.at(i);
        // The list keeps the file's name; the action holds its full path, which the link shows.
        auto* link = new QLabel(QStringLiteral("<a href='dummy'>") + action->data().toString() + QStringLiteral("</a>"),
                                this);
        connect(link, &QLabel::linkActivated, action, [action] { action->activate(QAction::Trigger); });
        column->addWidget(link);
    }
}

} // namespace vx
