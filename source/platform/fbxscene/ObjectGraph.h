#pragma once

// The object graph of an FBX document: the children of "Objects" as objects with an id, a name, a
// class and a subclass, and the "Connections" between them, in file order. 7.x documents key objects
// by 64-bit ids; 6.x documents key them by their "Class::Name" string and keep a mesh's geometry inside
// its Model. Both are presented here the same way (6.x objects get made-up ids in file order).

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

#include "platform/fbx/FbxError.h"
#include "platform/fbxscene/DocumentTypes.h"
#include "platform/fbxscene/PropertyTable.h"

namespace vx {

namespace fbxscene {

struct GraphObject
{
    int64_t id = 0;
    QString name;         // the object's name without its class ("Box" of "Model::Box")
    QString className;    // "Model", "Geometry", "Material", "Texture", "Video", ...
    QString subClass;     // "Mesh", "Clip", "" ...
    QString key;          // 6.x: the "Class::Name" string connections use; empty for 7.x
    int objectIndex = -1; // position among the children of "Objects"
    const doc::Node* node = nullptr;
    PropertyTable properties; // own properties, falling back to the class template
};

struct Connection
{
    enum Kind
    {
        ObjectObject,
        ObjectProperty,
        PropertyObject,
        PropertyProperty
    };
    Kind kind = ObjectObject;
    int64_t source = 0;
    int64_t destination = 0;
    QString sourceProperty;
    QString destinationProperty;
    int connectionIndex = -1; // position among the children of "Connections"
};

class ObjectGraph
{
public:
    // The id of the scene root; connections to it hang a model at the top of the hierarchy.
    static constexpr int64_t RootId = 0;

    // Throws fbx::ReadStopped once `stop` asks to stop (it is asked every few thousand objects).
    explicit ObjectGraph(const doc::Document& document, const fbx::StopCheck& stop = {});

    bool isLegacy() const { return mLegacy; } // 6.x layout
    int version() const { return mVersion; }

    const QList<GraphObject*>& objects() const { return mObjectList; }
    const GraphObject* object(int64_t id) const { return mById.value(id); }

    // Objects connected to `destination` (object-object when property is empty, else through that
    // property of the destination), in connection order, optionally only of one class.
    QList<const GraphObject*> sources(int64_t destination, const QString& className = QString(),
                                      const QString& property = QString()) const;
    // Objects that `source` is connected to (object-object), in connection order.
    QList<const GraphObject*> destinations(int64_t source, const QString& className = QString()) const;
    // The properties of `destination` that objects are connected to, in first-connection order.
    QStringList connectedProperties(int64_t destination) const;
    // Whether `id` hangs on the scene root.
    bool isConnectedToRoot(int64_t id) const;
    const QList<Connection>& connections() const { return mConnections; }
    int64_t largestId() const { return mLargestId; }

    // Splits an object name of either form: "Class::Name" (ASCII, 6.x keys) or "Name\0\1Class" (binary).
    static void splitName(const QByteArray& raw, QString* name, QString* className);

    ~ObjectGraph();
    ObjectGraph(const ObjectGraph&) = delete;
    ObjectGraph& operator=(const ObjectGraph&) = delete;

private:
    void readTemplates(const doc::Document& document);
    void readObjects(const doc::Node& objects);
    void readConnections(const doc::Node& connections);
    int64_t idForKey(const QString& key) const;

    fbx::StopPoll mPoll;
    bool mLegacy = false;
    int mVersion = 0;
    QList<GraphObject*> mObjectList;
    QHash<int64_t, GraphObject*> mById;
    QHash<QString, int64_t> mByKey;
    QHash<QString, PropertyTable*> mTemplates; // by class name
    QList<Connection> mConnections;
    QHash<int64_t, QList<int>> mBySource;      // connection indices
    QHash<int64_t, QList<int>> mByDestination; // connection indices
    int64_t mLargestId = 0;
};

} // namespace fbxscene

} // namespace vx
