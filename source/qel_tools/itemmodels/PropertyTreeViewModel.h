#pragma once

#include <QAbstractItemModel>

namespace vx {

class Property;
class PropertyTreeViewItem;
class PropertyTreeViewSpecification;

// A one-column item model over a property tree. The view rules decide what the tree shows; the
// items follow the tree's list properties row by row (moves, removals and insertions, never a reset).
// The root property has no row: the root item's children are the top-level rows. An index's internal
// pointer is its PropertyTreeViewItem. GUI thread only: rows change inside the change announcements.
class PropertyTreeViewModel : public QAbstractItemModel
{
public:
    // The view rules are not owned and must outlive the model.
    PropertyTreeViewModel(Property* root, const PropertyTreeViewSpecification* viewRules);
    ~PropertyTreeViewModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    Property* propertyAtIndex(const QModelIndex& index) const;
    PropertyTreeViewItem* itemForIndex(const QModelIndex& index) const;
    // The first row, depth first, that shows the property; else the invalid index.
    QModelIndex indexOfProperty(const Property* property) const;

    // Row announcements of the items, by parent item.
    void dataChanged(const PropertyTreeViewItem* item);
    void beginInsertRows(const PropertyTreeViewItem* parent, int first, int last);
    void endInsertRows();
    void beginRemoveRows(const PropertyTreeViewItem* parent, int first, int last);
    void endRemoveRows();
    // One row within the same parent; `to` is the destination counted before the move.
    void beginMoveRow(const PropertyTreeViewItem* parent, int from, int to);
    void endMoveRow();

private:
    PropertyTreeViewItem* itemOrRoot(const QModelIndex& index) const;

    PropertyTreeViewItem* mRoot;
};

} // namespace vx
