/*
 * Builds the document shown in the tree model tests, supplies the view rules that choose its
 * children, texts and watched properties, and computes the expected rows. That computation reads
 * the document directly, without the view rules or the model, so a mistake in either shows up as a
 * difference.
 */
#include "NodeTree.h"

using namespace vx;

namespace treetest {

bool NodeList::lessThan(QSharedPointer<Property> a, QSharedPointer<Property> b) const
{
    // The casts are unchecked: the list must hold nothing but Node objects.
    return static_cast<Node*>(a.data())->name() < static_cast<Node*>(b.data())->name();
}

Node::Node(GProject* project, const QString& name)
    : PropertyStruct(project, QStringLiteral("node"))
{
    addProperty(new PropertyString(project, QStringLiteral("name"), name));
    addProperty(new NodeList(project, QStringLiteral("children")));
}

Doc::Doc()
    : GProject(QStringLiteral("doc"))
{
    addProperty(new PropertyString(this, QStringLiteral("a"), QStringLiteral("A")));
    addProperty(new NodeList(this, QStringLiteral("items")));
    addProperty(new PropertyString(this, QStringLiteral("b"), QStringLiteral("B")));
    addProperty(new NodeList(this, QStringLiteral("others")));
}

void Doc::fill(NodeList* list, const QStringList& names)
{
    // Starts from the present elements, so filling a list twice appends to it.
    PropertyList::Items items = list->value();
    for (const QString& name : names)
        items.append(node(name));
    list->setValueWithoutUndoAndAnnounceChange(items);
}

QList<Property*> SampleViewRules::childProperties(Property* property) const
{
    // This is not the row order: the model puts plain children before list elements, giving a, b,
    // then both lists.
    if (auto* doc = dynamic_cast<Doc*>(property))
        return {doc->a(), doc->items(), doc->b(), doc->others()};
    if (auto* node = dynamic_cast<Node*>(property))
        return {node->children()};
    return {};
}

QVariant SampleViewRules::displayData(Property* property, Qt::ItemDataRole role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // A node's name is not among its children; it appears only as the text of the node's own row.
    if (auto* node = dynamic_cast<Node*>(property))
        return node->name();
    if (auto* text = dynamic_cast<PropertyString*>(property))
        return text->value();
    return property->propertyName();
}

void SampleViewRules::registerObserver(Property* property, Observer* observer) const
{
    // The row shows the name, so a rename must reach the observer. Lists get no registration here.
    if (auto* node = dynamic_cast<Node*>(property))
        node->nameProp()->registerObserver(observer);
    else if (dynamic_cast<PropertyString*>(property))
        property->registerObserver(observer);
}

bool EditableViewRules::setData(Property* property, Qt::ItemDataRole role, const QVariant& value) const
{
    auto* text = dynamic_cast<PropertyString*>(property);
    // Refuses without touching the property, so node rows cannot be renamed this way.
    if (!text || role != Qt::EditRole)
        return false;
    text->setValue(value.toString(), QStringLiteral("edit"));
    return true;
}

bool EditableViewRules::isEditable(Property* property) const
{
    return dynamic_cast<PropertyString*>(property) != nullptr;
}

namespace {

void dumpList(const NodeList* list, int depth, QString& out)
{
    for (int i = 0; i < list->count(); ++i) {
        const auto* node = static_cast<const Node*>(list->at(i));
        // Two spaces per level, with the elements of the document's own lists at depth 0.
        out += QString(depth * 2, QLatin1Char(' ')) + node->name() + QLatin1Char('\n');
        dumpList(node->children(), depth + 1, out);
    }
}

} // namespace

QString expectedDump(Doc& doc)
{
    QString out = doc.a()->value() + QLatin1Char('\n') + doc.b()->value() + QLatin1Char('\n');
    dumpList(doc.items(), 0, out);
    dumpList(doc.others(), 0, out);
    return out;
}

} // namespace treetest
