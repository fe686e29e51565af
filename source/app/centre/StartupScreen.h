#pragma once

#include <QWidget>

namespace vx {

class GRecentFileProvider;

// The page a new project window starts with: "Open recent project:" over one link per recently used
// project file, newest first; a click opens that project as the recent-files menu would. Built once
// from the list of that moment.
class StartupScreen : public QWidget
{
    Q_OBJECT

public:
    // Reads the running application's recent-file list; blank when there is none.
    explicit StartupScreen(QWidget* parent);
    StartupScreen(QWidget* parent, GRecentFileProvider* recentFiles);
};

} // namespace vx
