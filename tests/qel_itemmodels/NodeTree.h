#pragma once

// A small document for the tree model tests: plain children "a" and "b" around two lists of nodes,
// each node with a name and a list of child nodes, shown by SampleViewRules.

#include "qel_tools/itemmodels/PropertyTreeViewSpecification.h"
#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyList.h"

#include <QSharedPointer>

using namespace vx;

namespace treetest {

// A list that sorts by node name on sort(), but keeps the order it is given otherwise.
class NodeList : public PropertyList
{
public:
    NodeList(GProject* project, const QString& name)
        : PropertyList(project, name)
    {
    }
    bool lessThan(QSharedPointer<Property> a, QSharedPointer<Property> b) const override;
};

class Node : public PropertyStruct
{
public:
    Node(GProject* project, const QString& name);
    PropertyString* nameProp() const { return property<PropertyString>(QStringLiteral("name")); }
    QString name() const { return nameProp()->value(); }
    NodeList* children() const { return property<NodeList>(QStringLiteral("children")); }
};

class Doc : public GProject
{
public:
    Doc();
    PropertyString* a() const { return property<PropertyString>(QStringLiteral("a")); }
    NodeList* items() const { return property<NodeList>(QStringLiteral("items")); }
    PropertyString* b() const { return property<PropertyString>(QStringLiteral("b")); }
    NodeList* others() const { return property<NodeList>(QStringLiteral("others")); }

    QSharedPointer<Property> node(const QString& name) { return QSharedPointer<Property>(new Node(this, name)); }
    // Fills a list without undo with new nodes of the given names.
    void fill(NodeList* list, const QStringList& names);
};

// Doc: a, items, b, others (the plain children listed around the lists); Node: its children list.
// Rows show node names and string values; nodes are watched through their name, strings themselves.
class SampleViewRules : public PropertyTreeViewSpecification
{
public:
    QList<Property*> childProperties(Property* property) const override;
    QVariant displayData(Property* property, Qt::ItemDataRole role) const override;
    void registerObserver(Property* property, Observer* observer) const override;
};

// The same tree with editable string rows.
class EditableViewRules : public SampleViewRules
{
public:
    bool setData(Property* property, Qt::ItemDataRole role, const QVariant& value) const override;
    bool isEditable(Property* property) const override;
};

// The rows the tree must show, computed from the document itself, in the form of vxtest::dumpModel.
QString expectedDump(Doc& doc);

} // namespace treetest
