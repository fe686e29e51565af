/*
 * Serves item views from a tree of PropertyTreeViewItem nodes. Calls from the views carry an
 * index, whose internal pointer leads directly to the node that answers. In the other direction
 * the nodes report changes through dataChanged and the begin and end methods, which turn a parent
 * item into an index and pass on to QAbstractItemModel. Nodes may be added, removed or moved only
 * between a begin call and its end call, or views hold stale rows.
 */
#include "qel_tools/itemmodels/PropertyTreeViewModel.h"

#include "qel_tools/itemmodels/PropertyTreeViewItem.h"

namespace vx {

// The whole item tree is built here, before a view can ask for anything.
PropertyTreeViewModel::PropertyTreeViewModel(Property* root, const PropertyTreeViewSpecification* viewRules)
    : QAbstractItemModel(nullptr)
    , mRoot(new PropertyTreeViewItem(this, nullptr, root, viewRules))
{
}

PropertyTreeViewModel::~PropertyTreeViewModel()
{
    delete mRoot;
}

PropertyTreeViewItem* PropertyTreeViewModel::itemOrRoot(const QModelIndex& index) const
{
    // Qt's convention: the invalid index stands for the parent of the top-level rows, here the
    // root item.
    return index.isValid() ? itemForIndex(index) : mRoot;
}

QModelIndex PropertyTreeViewModel::index(int row, int column, const QModelIndex& parent) const
{
    // Columns other than 0 do not exist: item views and QAbstractItemModelTester rely on getting the
    // invalid index for them.
    if (column != 0)
        return {};
    const PropertyTreeViewItem* parentItem = itemOrRoot(parent);
    // Without this check a row past the end would give a valid index with a null pointer, and
    // itemOrRoot would then return null for it.
    if (row < 0 || row >= parentItem->childCount())
        return {};
    return createIndex(row, column, parentItem->childAt(row));
}

QModelIndex PropertyTreeViewModel::parent(const QModelIndex& index) const
{
    const PropertyTreeViewItem* item = itemForIndex(index);
    if (!item)
        return {};
    PropertyTreeViewItem* parentItem = item->parent();
    // The second test catches top-level rows: their parent is the root, which is shown to views as
    // the invalid index.
    if (!parentItem || !parentItem->parent())
        return {};
    // An index needs the parent's own row, which is its position among the grandparent's children.
    return createIndex(parentItem->parent()->childPosition(parentItem), 0, parentItem);
}

int PropertyTreeViewModel::rowCount(const QModelIndex& parent) const
{
    return itemOrRoot(parent)->childCount();
}

int PropertyTreeViewModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant PropertyTreeViewModel::data(const QModelIndex& index, int role) const
{
    const PropertyTreeViewItem* item = itemForIndex(index);
    return item ? item->displayData(Qt::ItemDataRole(role)) : QVariant();
}

bool PropertyTreeViewModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    PropertyTreeViewItem* item = itemForIndex(index);
    // Emits no dataChanged itself; the repaint comes when the item is notified as an observer.
    return item && item->setData(value, Qt::ItemDataRole(role));
}

Qt::ItemFlags PropertyTreeViewModel::flags(const QModelIndex& index) const
{
    const PropertyTreeViewItem* item = itemForIndex(index);
    if (!item)
        return Qt::NoItemFlags;
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    if (item->isEditable())
        result |= Qt::ItemIsEditable;
    return result;
}

Property* PropertyTreeViewModel::propertyAtIndex(const QModelIndex& index) const
{
    const PropertyTreeViewItem* item = itemForIndex(index);
    return item ? item->property() : nullptr;
}

PropertyTreeViewItem* PropertyTreeViewModel::itemForIndex(const QModelIndex& index) const
{
    // The pointer is taken as it is, so the index must come from this model and its item must
    // still exist.
    return index.isValid() ? static_cast<PropertyTreeViewItem*>(index.internalPointer()) : nullptr;
}

QModelIndex PropertyTreeViewModel::indexOfProperty(const Property* property) const
{
    return mRoot->indexOfProperty(property);
}

void PropertyTreeViewModel::dataChanged(const PropertyTreeViewItem* item)
{
    // The root item has no row to repaint; a change announced with the invalid index would break the
    // views' contract (QAbstractItemModel requires valid indexes in dataChanged).
    const QModelIndex index = item->index();
    // The empty role list tells views that all roles may have changed. The class name is needed
    // because this method hides the signal.
    if (index.isValid())
        emit QAbstractItemModel::dataChanged(index, index, {});
}

void PropertyTreeViewModel::beginInsertRows(const PropertyTreeViewItem* parent, int first, int last)
{
    QAbstractItemModel::beginInsertRows(parent->index(), first, last);
}

void PropertyTreeViewModel::endInsertRows()
{
    // Without the class name this would call itself endlessly; the other end methods are alike.
    QAbstractItemModel::endInsertRows();
}

void PropertyTreeViewModel::beginRemoveRows(const PropertyTreeViewItem* parent, int first, int last)
{
    // Both rows are inclusive and counted before the removal, so the items must still be in place.
    QAbstractItemModel::beginRemoveRows(parent->index(), first, last);
}

void PropertyTreeViewModel::endRemoveRows()
{
    QAbstractItemModel::endRemoveRows();
}

void PropertyTreeViewModel::beginMoveRow(const PropertyTreeViewItem* parent, int from, int to)
{
    const QModelIndex parentIndex = parent->index();
    // Qt also counts the destination before the move: row 0 of three goes to the end with 3. It
    // refuses from and from + 1, which onlyOneItemMoved does not produce.
    QAbstractItemModel::beginMoveRows(parentIndex, from, from, parentIndex, to);
}

void PropertyTreeViewModel::endMoveRow()
{
    QAbstractItemModel::endMoveRows();
}

} // namespace vx
