#pragma once

#include "TestDocumentWindow.h"

#include "qel_tools/application/GRecentFileProvider.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

using namespace vx;

// Test document types registered, Qt's own file dialogs, a recent-file provider installed as the
// application would, an empty recent-file list and window store, and a folder of the test's own.
// Windows left open are destroyed after each test.
class ApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& name) const;
    // A saved document of the test type with the given text.
    QString writeDocument(const QString& name, const QByteArray& text) const;
    // A shown, untitled window of the test type.
    TestDocumentWindow* newWindow();
    // Runs the deferred deletions of closed windows.
    static void deleteClosedWindows();

    QTemporaryDir folder;
    GRecentFileProvider recentFiles;
};

QByteArray fileContent(const QString& path);
