#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

class QMenu;

namespace vx {

class GAction;

// The recent-file list of the settings store as five shared menu actions. Every menu that shows the
// list holds the same five actions, so recording a document refreshes all of them at once; choosing
// one emits loadFile, which the application routes to its file-open handling.
class GRecentFileProvider : public QObject
{
    Q_OBJECT

public:
    static constexpr int ActionCount = 5;

    GRecentFileProvider();
    ~GRecentFileProvider() override;

    // Shows files, or the stored list when files is empty; entries whose file does not exist are left
    // out (they stay stored and show again once the file is back).
    void updateRecentFileActions(QStringList files);
    static QStringList removeNonExistingFiles(const QStringList& files);

    // The newest stored path, whether or not the file exists; empty with an empty list.
    QString lastFileName() const;
    QStringList recentFileNames() const { return mRecentFileNames; }
    QList<GAction*> recentFileActions() const { return mRecentFileActions; }

    // Requests the newest stored file that exists; nothing when none does.
    void openLastFile();
    // Puts path first in the stored list and refreshes every provider.
    void addToRecentFiles(const QString& path);
    // Refreshes from the store, then adds the five actions to menu.
    void addRecentMenuActions(QMenu* menu);

    // Every provider alive, in order of construction.
    static QList<GRecentFileProvider*> mRecentFileProviders;

signals:
    void loadFile(const QString& fileName);
    void fileListRefreshed();

public slots:
    void openRecentFile();

private:
    QStringList mRecentFileNames;
    QList<GAction*> mRecentFileActions;
};

} // namespace vx
