/*
 * Builds a small text editor window over a string and a modified flag, and registers two document
 * types with the process-wide registry. Loading and saving go through FileTools; an Error thrown
 * there becomes a false return with its text in lastError. The modified flag is cleared after the
 * read or write has succeeded, so a failed save leaves the work marked unsaved.
 */
#include "TestDocumentWindow.h"

#include "qel_tools/application/GFileTypeRegistry.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/GSettings.h"

#include <QLabel>
#include <QMenuBar>
#include <QSplitter>

using namespace vx;

TestDocumentWindow::TestDocumentWindow()
{
    build();
}

TestDocumentWindow::TestDocumentWindow(bool withStatusWidget)
    : GMainWindow(nullptr, withStatusWidget)
{
    build();
}

void TestDocumentWindow::build()
{
    mNamedSplitter = new QSplitter(Qt::Horizontal, this);
    mNamedSplitter->setObjectName(QStringLiteral("documentSplitter"));
    mNamedSplitter->addWidget(new QLabel(QStringLiteral("left")));
    // A widget created with a splitter as its parent becomes the next pane of it, so no addWidget
    // call is needed. It gets no object name, which keeps its sizes out of the stored state.
    mUnnamedSplitter = new QSplitter(Qt::Vertical, mNamedSplitter);
    mUnnamedSplitter->addWidget(new QLabel(QStringLiteral("top")));
    mUnnamedSplitter->addWidget(new QLabel(QStringLiteral("bottom")));
    setCentralWidget(mNamedSplitter);

    mFileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    mFileMenu->addAction(saveAction());
    mFileMenu->addAction(saveAsAction());
    mFileMenu->addAction(closeAction());
    createRecentFileMenu(mFileMenu);
    installApplicationMenuItems(mFileMenu, nullptr);
    // WindowStateTest expects this size of an untitled window that found no stored state.
    resize(640, 480);
}

bool TestDocumentWindow::loadFile(const QString& path)
{
    try {
        // When the read throws, the assignment is not reached: the old text and the modified flag
        // stay as they were.
        mText = QString::fromUtf8(FileTools::readAll(path, FileTools::Binary));
        mModified = false;
        return true;
    } catch (const Error& error) {
        lastError = error.toString();
        return false;
    }
}

void TestDocumentWindow::beginLoadingFile(const QString& path)
{
    // With the flag set nothing is read here, and the load stays pending until endRead() runs
    // loadFile and reports its result.
    if (!readInBackground)
        GMainWindow::beginLoadingFile(path);
}

bool TestDocumentWindow::saveFile(const QString& path)
{
    // Recorded before the failSaves check, so refused attempts are listed too.
    savedPaths.append(path);
    if (failSaves) {
        lastError = QStringLiteral("refused by the test");
        return false;
    }
    try {
        FileTools::writeAll(path, mText.toUtf8(), FileTools::Binary);
        mModified = false;
        return true;
    } catch (const Error& error) {
        lastError = error.toString();
        return false;
    }
}

void TestDocumentWindow::edit(const QString& text)
{
    mText = text;
    mModified = true;
}

void TestDocumentWindow::writeSettings(GSettings& settings)
{
    settings.setValue(QStringLiteral("zoom"), zoom);
}

void TestDocumentWindow::readSettings(GSettings& settings)
{
    // The fallback equals the member's initial value, so a missing key resets zoom to 100.
    zoom = settings.value(QStringLiteral("zoom"), 100).toInt();
}

void registerTestDocumentTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    theFileTypeRegistry()->registerType(QStringLiteral("Tests.Document"), QStringLiteral("Test Document"),
                                        QStringLiteral(".vxtest"), QStringLiteral("document.ico"), true, true, true,
                                        TestDocumentWindow::staticMetaObject);
    theFileTypeRegistry()->registerType(QStringLiteral("Tests.Other"), QStringLiteral("Other Document"),
                                        QStringLiteral(".vxother"), QStringLiteral("other.ico"), false, false, false,
                                        OtherDocumentWindow::staticMetaObject);
}
