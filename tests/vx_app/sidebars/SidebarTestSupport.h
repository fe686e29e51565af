#pragma once

#include "../AppTestSupport.h"
#include "ModalScript.h"
#include "app/WidgetStyles.h"
#include "app/sidebars/PackerDialog.h"
#include "model/project/GlobalSettings.h"
#include "model/project/Project.h"
#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/widgets/GFileDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace vx;

namespace sidebartest {

// What the program sets up before its first window, with no output folder remembered and Qt's own
// file dialogs, which a test can type into.
struct WindowStartup
{
    WindowStartup()
    {
        GApplicationAddons::registerFrameworkResources();
        WidgetStyles::init();
        GFileDialog::setNativeDialogsAllowed(false);
        GlobalSettings().setLastModelFileExportPath(QString());
    }
};

// What the progress dialog showed: its label text and bar value after each delivered progress call,
// the first entry being what it showed when it appeared.
struct ShownProgress
{
    QString text;
    int value = 0;
    bool visible = false;
};

// Watches the PackerDialogs that are built while it lives and records what each shows. It connects at
// the dialog's first event (a child added in its constructor), before the job can emit anything, and
// takes the first entry when the dialog is shown.
class ProgressRecorder : public QObject
{
public:
    ProgressRecorder() { qApp->installEventFilter(this); }
    ~ProgressRecorder() override { qApp->removeEventFilter(this); }

    QList<ShownProgress> shown;
    QPointer<PackerDialog> dialog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* packer = qobject_cast<PackerDialog*>(watched);
        if (!packer)
            return false;
        if (packer != dialog) {
            dialog = packer;
            mShownFirst = false;
            // Queued behind the dialog's own queued slot, so the dialog has shown the call already.
            connect(
                packer, &PackerDialog::progress, this,
                [this, packer](int value, const QString&) {
                    shown.append({packer->labelText(), value, packer->isVisible()});
                },
                Qt::QueuedConnection);
        }
        if (event->type() == QEvent::Show && !mShownFirst) {
            mShownFirst = true;
            shown.prepend({packer->labelText(), packer->value(), true});
        }
        return false;
    }

private:
    bool mShownFirst = false;
};

// Answers every message box that becomes the active modal widget with its Ok button and records
// what it showed, and whether a progress dialog was still visible then.
class MessageBoxAnswerer : public QObject
{
public:
    MessageBoxAnswerer()
    {
        connect(&mTimer, &QTimer::timeout, this, [this]() {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box == mLast)
                return;
            mLast = box;
            progressVisible = false;
            for (QWidget* top : QApplication::topLevelWidgets())
                progressVisible = progressVisible || (qobject_cast<PackerDialog*>(top) && top->isVisible());
            if (otherWindow)
                otherWindowUsable = vxtest::menuOpensOnClick(otherWindow);
            seen.append(vxtest::SeenMessageBox{});
            vxtest::clickMessageBox(QMessageBox::Ok, &seen.last())(box);
        });
        mTimer.start(10);
    }

    QList<vxtest::SeenMessageBox> seen;
    bool progressVisible = false;
    // Another project window: whether its menus opened while the box was up.
    QWidget* otherWindow = nullptr;
    bool otherWindowUsable = false;

private:
    QTimer mTimer;
    QPointer<QMessageBox> mLast;
};

// Starts the run and waits for its end (its failure box answered by the test), as the window hears it.
inline void packToEnd(PackerDialog& dialog, const QSharedPointer<Project>& project)
{
    bool ended = false;
    QObject::connect(&dialog, &PackerDialog::runEnded, &dialog, [&ended] { ended = true; });
    dialog.pack(project);
    EXPECT_TRUE(QTest::qWaitFor([&ended] { return ended; }, 120000)) << "the run did not end";
}

// A fixture folder copied into a temporary folder (the shared data stays untouched).
inline QString copyFixtureFolder(const QString& folder, const QString& target)
{
    const QString source = vxtest::fixturePath(folder);
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString to = target + QLatin1Char('/') + QDir(source).relativeFilePath(file);
        QDir().mkpath(QFileInfo(to).absolutePath());
        EXPECT_TRUE(QFile::copy(file, to)) << to.toStdString();
    }
    return target;
}

// Files below a folder, relative to it, sorted.
inline QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace sidebartest
