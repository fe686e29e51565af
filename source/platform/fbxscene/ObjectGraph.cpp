/*
 * Indexes the records of an FBX document so that objects can be looked up by id and followed along
 * their connections in both directions. The constructor works in a fixed order: class templates
 * first, because objects are given a pointer to theirs, then objects, then connections, which in
 * 6.x files are resolved through the keys the objects registered. A connection is stored once, and
 * two hashes hold its index under its source and its destination; the queries walk those index
 * lists, which keeps file order. The graph owns its objects and templates, but they point at
 * records of the document, so the document must outlive the graph.
 */
#include "platform/fbxscene/ObjectGraph.h"

#include "platform/fbxscene/DocumentView.h"

#include <algorithm>
#include <memory>

namespace vx {

namespace fbxscene {

ObjectGraph::ObjectGraph(const doc::Document& document, const fbx::StopCheck& stop)
    : mPoll(stop)
{
    mVersion = doc::formatVersion(document);
    // Must be set before anything is read, as the readers below choose the record layout by it:
    // 6100 is legacy, 7400 is not.
    mLegacy = mVersion < 7000;
    try {
        readTemplates(document);
        // A document without "Objects" or "Connections" is accepted and simply leaves the lists
        // empty.
        if (const doc::Node* objects = doc::findTop(document, "Objects"))
            readObjects(*objects);
        if (const doc::Node* connections = doc::findTop(document, "Connections"))
            readConnections(*connections);
    } catch (...) {
        // No destructor runs for a graph whose construction throws.
        qDeleteAll(mObjectList);
        qDeleteAll(mTemplates);
        throw;
    }
}

ObjectGraph::~ObjectGraph()
{
    qDeleteAll(mObjectList);
    qDeleteAll(mTemplates);
}

void ObjectGraph::splitName(const QByteArray& raw, QString* name, QString* className)
{
    // The length 2 is given explicitly because the separator begins with a zero byte, which would
    // end a plain C string. This form is tried first, so a "::" inside a binary name stays part of
    // it: "a::b\0\1Model" gives the name "a::b" and the class "Model".
    const int binarySeparator = raw.indexOf(QByteArray("\x00\x01", 2));
    if (binarySeparator >= 0) {
        *name = QString::fromUtf8(raw.left(binarySeparator));
        *className = QString::fromUtf8(raw.mid(binarySeparator + 2));
        return;
    }
    // The first "::" splits, so "Model::a::b" gives the class "Model" and the name "a::b".
    const int asciiSeparator = raw.indexOf("::");
    if (asciiSeparator >= 0) {
        *className = QString::fromUtf8(raw.left(asciiSeparator));
        *name = QString::fromUtf8(raw.mid(asciiSeparator + 2));
        return;
    }
    *name = QString::fromUtf8(raw);
    // Cleared so that a string the caller reuses does not keep an earlier class.
    className->clear();
}

void ObjectGraph::readTemplates(const doc::Document& document)
{
    const doc::Node* definitions = doc::findTop(document, "Definitions");
    if (!definitions)
        return;
    for (int i = 0; i < doc::childCount(*definitions); ++i) {
        const doc::Node& type = doc::childAt(*definitions, i);
        if (doc::name(type) != QLatin1String("ObjectType") || !doc::isString(type, 0))
            continue;
        const QString className = doc::string(type, 0);
        // The first template of a class wins. Inserting a second one would replace the raw pointer
        // in the hash and leak the first table. A class entry without a template registers
        // nothing, so a later entry of that class can still supply one.
        if (mTemplates.contains(className))
            continue;
        const doc::Node* propertyTemplate = doc::findChild(type, "PropertyTemplate");
        if (!propertyTemplate)
            continue;
        auto* table = new PropertyTable;
        const doc::Node* properties = doc::findChild(*propertyTemplate, "Properties70");
        // read() accepts null, so a template with neither block becomes an empty table.
        table->read(properties ? properties : doc::findChild(*propertyTemplate, "Properties60"));
        mTemplates.insert(className, table);
    }
}

void ObjectGraph::readObjects(const doc::Node& objects)
{
    // Made-up ids start at 1 because 0 is RootId.
    int64_t legacyId = 1;
    for (int i = 0; i < doc::childCount(objects); ++i) {
        mPoll.step();
        const doc::Node& node = doc::childAt(objects, i);
        auto object = std::make_unique<GraphObject>();
        // Counts all children, including those skipped below, so it can differ from the position
        // in mObjectList.
        object->objectIndex = i;
        object->node = &node;
        QString classFromName;
        int nameValue;
        // 7.x records hold id, name, subclass; 6.x records hold name, subclass. `nameValue` shifts
        // both reads below accordingly.
        if (!mLegacy && doc::valueCount(node) >= 2 && doc::isNumber(node, 0)) {
            object->id = doc::integer(node, 0);
            nameValue = 1;
        } else if (mLegacy && doc::valueCount(node) >= 1 && doc::isString(node, 0)) {
            nameValue = 0;
        } else {
            continue; // e.g. a 6.x "GlobalSettings" block without a name
        }
        const QByteArray rawName = doc::rawString(node, nameValue);
        splitName(rawName, &object->name, &classFromName);
        object->className = doc::name(node);
        if (doc::valueCount(node) > nameValue + 1)
            object->subClass = doc::string(node, nameValue + 1);
        if (mLegacy) {
            // The key is put together again from its parts, so that "Model::Box" and
            // "Box\0\1Model" both become "Model::Box" and match the keys readConnections builds.
            object->key = classFromName + QLatin1String("::") + object->name;
            if (mByKey.contains(object->key))
                continue; // a name used twice cannot be connected unambiguously; the first one counts
            object->id = legacyId++;
            mByKey.insert(object->key, object->id);
        } else if (object->id == RootId || mById.contains(object->id)) {
            // An object with the root's id would be mistaken for the scene root, and a repeated id
            // would replace the first object in the lookup.
            continue;
        }
        const doc::Node* properties = doc::findChild(node, mLegacy ? "Properties60" : "Properties70");
        object->properties.read(properties);
        object->properties.setTemplate(mTemplates.value(object->className));
        mLargestId = std::max(mLargestId, object->id);
        // Both containers hold the same pointer, but mObjectList is the one whose contents get
        // deleted.
        mById.insert(object->id, object.get());
        mObjectList.append(object.release());
    }
}

int64_t ObjectGraph::idForKey(const QString& key) const
{
    // The scene root is named by this key in 6.x connections without going through mByKey. Unknown
    // keys give -1, which cannot clash with the root's 0 or the made-up ids from 1 up.
    if (key == QLatin1String("Model::Scene"))
        return RootId;
    return mByKey.value(key, -1);
}

void ObjectGraph::readConnections(const doc::Node& connections)
{
    for (int i = 0; i < doc::childCount(connections); ++i) {
        mPoll.step();
        const doc::Node& node = doc::childAt(connections, i);
        const QString tag = doc::name(node);
        if ((tag != QLatin1String("C") && tag != QLatin1String("Connect")) || doc::valueCount(node) < 3)
            continue;
        Connection connection;
        connection.connectionIndex = i;
        const QString kind = doc::string(node, 0);
        if (kind == QLatin1String("OO"))
            connection.kind = Connection::ObjectObject;
        else if (kind == QLatin1String("OP"))
            connection.kind = Connection::ObjectProperty;
        else if (kind == QLatin1String("PO"))
            connection.kind = Connection::PropertyObject;
        else if (kind == QLatin1String("PP"))
            connection.kind = Connection::PropertyProperty;
        else
            continue;
        // "PO" and "PP" name the source property right after the source.
        const bool sourceProperty = connection.kind == Connection::PropertyObject
                                    || connection.kind == Connection::PropertyProperty;
        // "OO" is kind, source, destination, so the destination is value 2. "PP" is kind, source,
        // source property, destination, destination property, so the destination is value 3 and
        // its property value 4.
        const int destinationValue = sourceProperty ? 3 : 2;
        if (doc::valueCount(node) <= destinationValue)
            continue;
        if (sourceProperty)
            connection.sourceProperty = doc::string(node, 2);
        if (connection.kind == Connection::ObjectProperty || connection.kind == Connection::PropertyProperty)
            connection.destinationProperty = doc::string(node, destinationValue + 1);
        if (mLegacy) {
            auto keyOf = [&](int index) {
                QString name, className;
                splitName(doc::rawString(node, index), &name, &className);
                return className + QLatin1String("::") + name;
            };
            connection.source = idForKey(keyOf(1));
            connection.destination = idForKey(keyOf(destinationValue));
            if (connection.source < 0 || connection.destination < 0)
                continue;
        } else {
            // Ids are not checked against the known objects here; the queries drop ends that mById
            // does not hold.
            if (!doc::isNumber(node, 1) || !doc::isNumber(node, destinationValue))
                continue;
            connection.source = doc::integer(node, 1);
            connection.destination = doc::integer(node, destinationValue);
        }
        const int index = mConnections.size();
        mConnections.append(connection);
        mBySource[connection.source].append(index);
        mByDestination[connection.destination].append(index);
    }
}

QList<const GraphObject*> ObjectGraph::sources(int64_t destination, const QString& className,
                                               const QString& property) const
{
    QList<const GraphObject*> result;
    for (int index : mByDestination.value(destination)) {
        const Connection& connection = mConnections.at(index);
        // An empty `property` selects plain object connections, not connections through any
        // property. An object connected twice is returned twice.
        const bool wanted = property.isEmpty() ? connection.kind == Connection::ObjectObject
                                               : (connection.kind == Connection::ObjectProperty
                                                  && connection.destinationProperty == property);
        if (!wanted)
            continue;
        const GraphObject* object = mById.value(connection.source);
        if (object && (className.isEmpty() || object->className == className))
            result.append(object);
    }
    return result;
}

QList<const GraphObject*> ObjectGraph::destinations(int64_t source, const QString& className) const
{
    QList<const GraphObject*> result;
    for (int index : mBySource.value(source)) {
        const Connection& connection = mConnections.at(index);
        if (connection.kind != Connection::ObjectObject)
            continue;
        // The root is not in mById, so it is left out of the result; isConnectedToRoot answers for
        // it.
        const GraphObject* object = mById.value(connection.destination);
        if (object && (className.isEmpty() || object->className == className))
            result.append(object);
    }
    return result;
}

QStringList ObjectGraph::connectedProperties(int64_t destination) const
{
    QStringList result;
    for (int index : mByDestination.value(destination)) {
        const Connection& connection = mConnections.at(index);
        // The source is not looked up, so a name can be listed for which sources() then finds
        // nothing.
        if (connection.kind == Connection::ObjectProperty && !result.contains(connection.destinationProperty))
            result.append(connection.destinationProperty);
    }
    return result;
}

bool ObjectGraph::isConnectedToRoot(int64_t id) const
{
    for (int index : mBySource.value(id)) {
        const Connection& connection = mConnections.at(index);
        if (connection.kind == Connection::ObjectObject && connection.destination == RootId)
            return true;
    }
    return false;
}

} // namespace fbxscene

} // namespace vx
