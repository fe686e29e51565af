#pragma once

#include <QSortFilterProxyModel>

namespace vx {

// The order of the model tree: under a model file its materials before its meshes; otherwise by the
// shown name, regardless of case.
class CustomSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

} // namespace vx
