#pragma once

#include "qel_tools/core/GFileName.h"

#include <QDir>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QXmlStreamWriter>

#include <functional>

class QIODevice;
class QPointF;
class QRect;
class QSize;

namespace vx {

class GXmlStreamWriter;

// An object that writes itself as typed XML, belongs to a parent element, and passes its changes up
// to it. Changes made during a bulk operation are announced once, when it finishes.
class GSerializable : public QObject
{
    Q_OBJECT

public:
    explicit GSerializable(GSerializable* parentElement = nullptr);

    void setParentElement(GSerializable* parentElement) { mParentElement = parentElement; }
    GSerializable* parentElement() const { return mParentElement.data(); }

    virtual void setChanged(bool changed);
    virtual bool changed() const { return mChanged; }
    virtual void startBulkOperation();
    virtual void finishBulkOperation();

    virtual void writeXml(GXmlStreamWriter& writer) const = 0;
    // The name under which the class is registered with GSerializableRegisty.
    virtual QString typeName() const = 0;
    // A new object of the same type holding the same content.
    virtual QSharedPointer<GSerializable> clone() const = 0;

    QString toString(const QDir& baseDir) const;

signals:
    void propertyChanged();

private:
    bool mChanged = false;
    bool mInBulkOperation = false;
    bool mChangedDuringBulk = false;
    QPointer<GSerializable> mParentElement;
};

// Process-wide registry from type names to factories of serialisable objects.
class GSerializableRegisty
{
public:
    using Factory = std::function<QSharedPointer<GSerializable>()>;

    static GSerializableRegisty* instance();

    // Replaces an earlier factory of the same name; always true, so that a class can register
    // itself in the initialiser of a static variable.
    bool registerConstructor(const QString& typeName, const Factory& factory);
    // Throws Error for a name without a factory.
    QSharedPointer<GSerializable> construct(const QString& typeName) const;

private:
    GSerializableRegisty() = default;
    QHash<QString, Factory> mFactories;
};

// Writes the typed data format of serialisable objects: a "data" root, structs with keys, arrays,
// maps, enumerations and scalar values; file names relative to a base directory.
class GXmlStreamWriter : public QXmlStreamWriter
{
public:
    GXmlStreamWriter(const QDir& baseDir, QIODevice* device);
    ~GXmlStreamWriter();

    void open();
    void close();

    void beginStruct(const QString& typeName);
    void endStruct();
    void key(const QString& name);
    void key(const GFileName& fileName);
    void writeEnum(const QString& typeName, const QString& valueName);
    void beginList();
    void endList();
    void beginMap(const QObject* object);
    void endMap();

    // Empty for an empty name, "./" for the base directory itself.
    QString makeRelative(const GFileName& fileName) const;
    QDir baseDir() const { return mBaseDir; }

private:
    bool mOpen = false;
    QDir mBaseDir;
};

GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, const QString& value);
GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, const GFileName& value);
GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, float value);
GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, double value);
GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, int value);
GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, unsigned int value);
GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, bool value);
GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, const QSize& value);
GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, const QPointF& value);
GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, const QRect& value);

} // namespace vx
