#pragma once

// Helpers for tests of PropertyTreeViewModel and its subclasses: a text dump of the rows, a log of
// the row announcements, and a check that rows kept across a change still show the same property.

#include "qel_tools/itemmodels/PropertyTreeViewModel.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>

#include <functional>

using namespace vx;

namespace vxtest {

// One line per row, depth first, indented by two blanks per level, with the row's display text.
inline QString dumpModel(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex(), int depth = 0)
{
    QString out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        out += QString(depth * 2, QLatin1Char(' ')) + model.data(index).toString() + QLatin1Char('\n');
        out += dumpModel(model, index, depth + 1);
    }
    return out;
}

// The row announcements of a model as text, e.g. "insert top 5-5", "move Node 1 -> 0", "data Node".
// Parents and changed rows are named by their display text, the top level by "top".
class RowLog
{
public:
    explicit RowLog(QAbstractItemModel* model)
        : mModel(model)
    {
        QObject::connect(
            model, &QAbstractItemModel::rowsAboutToBeInserted, model,
            [this](const QModelIndex& p, int first, int last) { add(QStringLiteral("insert"), p, first, last); });
        QObject::connect(
            model, &QAbstractItemModel::rowsAboutToBeRemoved, model,
            [this](const QModelIndex& p, int first, int last) { add(QStringLiteral("remove"), p, first, last); });
        QObject::connect(
            model, &QAbstractItemModel::rowsAboutToBeMoved, model,
            [this](const QModelIndex& p, int from, int, const QModelIndex&, int to) {
                entries.append(
                    QStringLiteral("move %1 %2 -> %3").arg(name(p), QString::number(from), QString::number(to)));
            });
        QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                         [this](const QModelIndex& first, const QModelIndex& last) {
                             entries.append(first == last ? QStringLiteral("data %1").arg(name(first))
                                                          : QStringLiteral("data %1..%2").arg(name(first), name(last)));
                         });
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, model,
                         [this] { entries.append(QStringLiteral("reset")); });
        QObject::connect(model, &QAbstractItemModel::layoutAboutToBeChanged, model,
                         [this] { entries.append(QStringLiteral("layout")); });
    }

    // The row announcements only, without data changes.
    QStringList rowChanges() const
    {
        QStringList rows;
        for (const QString& entry : entries)
            if (!entry.startsWith(QLatin1String("data ")))
                rows.append(entry);
        return rows;
    }
    QString joined() const { return entries.join(QStringLiteral("; ")); }
    void clear() { entries.clear(); }

    QStringList entries;

private:
    QString name(const QModelIndex& index) const
    {
        return index.isValid() ? mModel->data(index).toString() : QStringLiteral("top");
    }
    void add(const QString& what, const QModelIndex& parent, int first, int last)
    {
        entries.append(
            QStringLiteral("%1 %2 %3-%4").arg(what, name(parent), QString::number(first), QString::number(last)));
    }

    QAbstractItemModel* mModel;
};

// Remembers every row of the model with the property it shows. After a change, each row that is still
// valid must show the same property: rows follow their elements instead of being reused for others.
class RowIdentity
{
public:
    explicit RowIdentity(const PropertyTreeViewModel* model)
        : mModel(model)
    {
        collect(QModelIndex());
    }

    // Empty when every kept row shows its property; else a description of the first that does not.
    QString mismatch() const
    {
        for (qsizetype i = 0; i < mRows.size(); ++i) {
            const QPersistentModelIndex& row = mRows.at(i);
            if (row.isValid() && mModel->propertyAtIndex(row) != mProperties.at(i))
                return QStringLiteral("row %1 now shows %2")
                    .arg(QString::number(row.row()), mModel->data(row).toString());
        }
        return {};
    }

private:
    void collect(const QModelIndex& parent)
    {
        for (int row = 0; row < mModel->rowCount(parent); ++row) {
            const QModelIndex index = mModel->index(row, 0, parent);
            mRows.append(QPersistentModelIndex(index));
            mProperties.append(mModel->propertyAtIndex(index));
            collect(index);
        }
    }

    const PropertyTreeViewModel* mModel;
    QList<QPersistentModelIndex> mRows;
    QList<const Property*> mProperties;
};

} // namespace vxtest
