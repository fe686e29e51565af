#pragma once

#include "../AppTestSupport.h"
#include "app/WidgetStyles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace centretest {

// The view styles as the application fills them at start-up (once per process).
inline void initStyles()
{
    WidgetStyles::init();
}

// A first member of a test fixture: the styles are filled before its widgets are built, as at the
// application's start.
struct StylesFilled
{
    StylesFilled() { initStyles(); }
};

// A copy of one fixture folder in a temporary folder, so a test can delete or damage files in it.
class FixtureCopy
{
public:
    explicit FixtureCopy(const QString& folder)
    {
        const QString source = vxtest::sharedPath(QStringLiteral("fixtures/fbx/") + folder);
        QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = path(QDir(source).relativeFilePath(file));
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(file, target);
        }
    }
    QString path(const QString& relative) const { return mDir.filePath(relative); }

private:
    QTemporaryDir mDir;
};

// What a desktop drag of the paths over the widget's middle sends: enter, move and drop. Returns
// whether some widget took the drag.
inline bool dragAndDrop(QWidget* target, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    const QPoint centre = target->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace centretest
