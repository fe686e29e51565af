#pragma once

#include "../AppTestSupport.h"
#include "DragAndDrop.h"
#include "app/WidgetStyles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

using namespace vx;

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
        const QString source = vxtest::fixturePath(folder);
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

// The desktop drag the tests send (enter, move, drop), as the other window tests send it.
using vxtest::dragAndDrop;

} // namespace centretest
