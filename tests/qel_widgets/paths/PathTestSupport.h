#pragma once

#include "qel_tools/core/GFileName.h"

#include <QObject>

using namespace vx;

// An object with a path property that announces its changes, as a document object would.
class PathHolder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(GFileName path READ path WRITE setPath NOTIFY pathChanged)
    // A property that announces nothing, on purpose.
    Q_PROPERTY(QString text READ text WRITE setText) // clazy:exclude=qproperty-without-notify

public:
    GFileName path() const { return mPath; }
    void setPath(const GFileName& path)
    {
        ++writes;
        if (path == mPath)
            return;
        mPath = path;
        emit pathChanged(path);
    }
    QString text() const { return mText; }
    void setText(const QString& text) { mText = text; }

    int writes = 0;

signals:
    // Spelled as the path edits' slot is: the property binding connects the two by their signatures.
    void pathChanged(GFileName path); // clazy:exclude=fully-qualified-moc-types

private:
    GFileName mPath;
    QString mText;
};
