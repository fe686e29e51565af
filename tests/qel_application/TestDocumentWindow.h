#pragma once

#include "HostileNames.h"

#include "qel_tools/application/GMainWindow.h"

#include <QList>
#include <QString>

#include <string>

class QMenu;
class QSplitter;

using namespace vx;

// The tests' own document type: a text document saved through the framework's atomic file writer.
// Its window has a named splitter (kept per document), an unnamed one (never kept), a File menu with
// the recent files, and one window key of its own ("zoom").
class TestDocumentWindow : public GMainWindow
{
    Q_OBJECT

public:
    // Through the base's one-argument constructor: no status widget.
    Q_INVOKABLE TestDocumentWindow();
    explicit TestDocumentWindow(bool withStatusWidget);

    bool loadFile(const QString& path) override;
    bool saveFile(const QString& path) override;
    bool isModified() const override { return mModified; }

    void edit(const QString& text);
    QString text() const { return mText; }

    QMenu* fileMenu() const { return mFileMenu; }
    QSplitter* namedSplitter() const { return mNamedSplitter; }
    QSplitter* unnamedSplitter() const { return mUnnamedSplitter; }

    int zoom = 100;
    QStringList savedPaths; // every path saveFile was asked to write, in order
    QString lastError;      // the last load or save failure
    bool failSaves = false; // makes saveFile fail without touching the disk
    // Makes a load read in the background: it ends only when the test calls endRead.
    bool readInBackground = false;
    void endRead() { endLoadingFile(loadFile(loadingFileName())); }

protected:
    void beginLoadingFile(const QString& path) override;
    void writeSettings(GSettings& settings) override;
    void readSettings(GSettings& settings) override;

private:
    void build();

    QString mText;
    bool mModified = false;
    QMenu* mFileMenu = nullptr;
    QSplitter* mNamedSplitter = nullptr;
    QSplitter* mUnnamedSplitter = nullptr;
};

// A second document class, so that types with other window classes can be told apart.
class OtherDocumentWindow : public TestDocumentWindow
{
    Q_OBJECT

public:
    Q_INVOKABLE OtherDocumentWindow() = default;
};

// A class that can be made through its meta-object but is no document window.
class NotAWindow : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE NotAWindow() = default;
};

// Registers ".vxtest" (TestDocumentWindow) and ".vxother" (OtherDocumentWindow, neither readable nor
// writable) with the process-wide registry, once.
void registerTestDocumentTypes();

// A document's file name and the name its window shows for it: each name a widget reads as codes or every
// message escapes before the test type's extension, and a file named by its extension alone, which is
// named so.
struct DocumentName
{
    std::string what;
    QString fileName;
    QString shown;
};

inline QList<DocumentName> documentNames()
{
    QList<DocumentName> names;
    for (const vxtest::HostileName& name : vxtest::widgetNames())
        names.append({name.what, name.name() + QStringLiteral(".vxtest"), name.shownPath(name.name())});
    names.append({"only an extension", QStringLiteral(".vxtest"), QStringLiteral(".vxtest")});
    return names;
}
