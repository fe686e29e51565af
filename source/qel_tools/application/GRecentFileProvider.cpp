/*
 * Keeps five reusable menu actions in step with the stored recent files. The constructor creates
 * them hidden, and updateRecentFileActions fills them from a list of paths and hides the rest. A
 * triggered action comes back through openRecentFile, which emits the path the action carries. The
 * static list of providers lets one addToRecentFiles call refresh each living provider.
 */
#include "qel_tools/application/GRecentFileProvider.h"

#include "qel_tools/core/GSettings.h"
#include "qel_tools/widgets/GAction.h"
#include "qel_tools/widgets/WidgetText.h"

#include <QFileInfo>
#include <QMenu>

namespace vx {

QList<GRecentFileProvider*> GRecentFileProvider::mRecentFileProviders;

GRecentFileProvider::GRecentFileProvider()
{
    // The actions are made once and only refilled later, so menus that already hold them follow
    // each update.
    for (int i = 0; i < ActionCount; ++i) {
        auto* action = new GAction(this);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, &GRecentFileProvider::openRecentFile);
        mRecentFileActions.append(action);
    }
    mRecentFileProviders.append(this);
}

GRecentFileProvider::~GRecentFileProvider()
{
    mRecentFileProviders.removeAll(this);
}

void GRecentFileProvider::updateRecentFileActions(QStringList files)
{
    if (files.isEmpty())
        files = GSettings().recentFiles();
    files = removeNonExistingFiles(files);

    // Counted after missing files are dropped, so these take no slot: of seven stored paths with
    // two missing, five are shown.
    const int count = qMin(int(files.size()), ActionCount);
    mRecentFileNames.clear();
    for (int i = 0; i < count; ++i) {
        const QString name = QFileInfo(files.at(i)).fileName();
        mRecentFileNames.append(name);
        GAction* action = mRecentFileActions.at(i);
        // The number is the entry's shortcut letter; an "&" of the name is text.
        action->setText(QStringLiteral("&%1 %2").arg(QString::number(i + 1), WidgetText::nameInAction(name)));
        // The text shows only the file name, so openRecentFile needs the full path from here.
        action->setData(files.at(i));
        action->setToolTip(WidgetText::nameToolTip(files.at(i)));
        action->setVisible(true);
    }
    for (int i = count; i < ActionCount; ++i)
        mRecentFileActions.at(i)->setVisible(false);
}

QStringList GRecentFileProvider::removeNonExistingFiles(const QStringList& files)
{
    QStringList existing;
    for (const QString& file : files) {
        if (QFileInfo::exists(file))
            existing.append(file);
    }
    return existing;
}

QString GRecentFileProvider::lastFileName() const
{
    return GSettings().lastFileName();
}

void GRecentFileProvider::openLastFile()
{
    const QStringList existing = removeNonExistingFiles(GSettings().recentFiles());
    if (!existing.isEmpty())
        emit loadFile(existing.first());
}

void GRecentFileProvider::openRecentFile()
{
    // A direct call has no sender, so the cast gives null and nothing is emitted.
    if (auto* action = qobject_cast<GAction*>(sender()))
        emit loadFile(action->data().toString());
}

void GRecentFileProvider::addToRecentFiles(const QString& path)
{
    QString normalized = path;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList stored;
    {
        GSettings settings;
        settings.addRecentFile(normalized);
        stored = settings.recentFiles();
    }
    // All providers are refreshed, but only the one called emits fileListRefreshed.
    for (GRecentFileProvider* provider : std::as_const(mRecentFileProviders))
        provider->updateRecentFileActions(stored);
    emit fileListRefreshed();
}

void GRecentFileProvider::addRecentMenuActions(QMenu* menu)
{
    updateRecentFileActions({});
    for (GAction* action : std::as_const(mRecentFileActions))
        menu->addAction(action);
}

} // namespace vx
