#include "app/centre/StartupScreen.h"

#include "app/controller/ProjectController.h"

#include "qel_tools/application/GApplication.h"
#include "qel_tools/application/GRecentFileProvider.h"
#include "qel_tools/widgets/GAction.h"
#include "qel_tools/widgets/WidgetText.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vx {

namespace {

// The widest a project's link is, in average characters.
constexpr int kLinkChars = 90;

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

    column->addWidget(new QLabel(QStringLiteral("<h3>%1</h3>").arg(tr("Open recent project:")), this));
    const QList<GAction*> actions = recentFiles->recentFileActions();
    for (int i = 0; i < names.size() && i < actions.size(); ++i) {
        GAction* action = actions.at(i);
        // The list keeps the file's name; the action holds its full path, which the link shows as the
        // window's other messages name a project (rich text would fold its runs of white space). The
        // link's target is only the entry's place: a click triggers the action, which holds the path.
        // A long path is cut among its folders, so that it leaves the window as narrow as its screen and
        // two projects of one long folder still read apart; its tool tip names it whole.
        const QString path = action->data().toString();
        auto* link = new QLabel(this);
        const QString shown = WidgetText::elidedPath(ProjectController::shownPath(path), link->fontMetrics(),
                                                     link->fontMetrics().averageCharWidth() * kLinkChars);
        link->setText(
            QStringLiteral("<p style='white-space:pre'>%1</p>").arg(WidgetText::link(QString::number(i), shown)));
        link->setTextFormat(Qt::RichText);
        link->setToolTip(WidgetText::nameToolTip(path));
        connect(link, &QLabel::linkActivated, action, [action] { action->activate(QAction::Trigger); });
        column->addWidget(link);
    }
}

} // namespace vx
