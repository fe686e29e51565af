/*
 * Shows the known log facilities as a tree with a check box per level and writes a toggled box
 * back to the log server. Facility paths are split at the slashes and merged into shared branches
 * by addRow. The path and level stored on a box tell onItemChanged which mask to change and which
 * bit of it.
 */
#include "qel_tools/widgets/framework/GLogSettingsWidget.h"

#include "qel_tools/core/GLogServer.h"

#include <QDebug>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace vx {

namespace {

// The levels with a column, in column order; CRIT has none.
constexpr int ColumnLevels[] = {1, 2, 8};

QStandardItem* emptyCheckItem()
{
    auto* item = new QStandardItem;
    item->setCheckable(true);
    item->setEditable(false);
    return item;
}

} // namespace

GLogSettingsWidget::GLogSettingsWidget()
{
    auto* layout = new QVBoxLayout(this);
    mTreeView = new QTreeView(this);
    layout->addWidget(mTreeView);

    mModel = new QStandardItemModel(0, 4, this);
    mModel->setHorizontalHeaderLabels(
        {QStringLiteral("Facility"), QStringLiteral("DEBG"), QStringLiteral("WARN"), QStringLiteral("FUNC")});
    mRootItem = new QStandardItem(QStringLiteral("/"));
    mRootItem->setEditable(false);
    // The boxes of the root row carry no facility, so onItemChanged ignores them.
    mModel->appendRow({mRootItem, emptyCheckItem(), emptyCheckItem(), emptyCheckItem()});
    updateModel();

    // Connected only now, so that building the rows changes no mask.
    connect(mModel, &QStandardItemModel::itemChanged, this, &GLogSettingsWidget::onItemChanged);
    mTreeView->setModel(mModel);
    mTreeView->expandAll();
}

GLogSettingsWidget::~GLogSettingsWidget()
{
    delete mModel;
}

void GLogSettingsWidget::updateModel()
{
    const QList<QString> facilities = theLogServer()->knownFacilities();
    for (const QString& facility : facilities) {
        qDebug() << facility;
        addRow(QString(), mRootItem, facility.split(QLatin1Char('/'), Qt::KeepEmptyParts));
    }
}

// For "net/http" this finds or makes "net", then calls itself with prefix "net" for "http". A
// branch row gets working boxes of its own even if its path is not a known facility. The parts
// must not be empty; split gives at least one part even for an empty string.
void GLogSettingsWidget::addRow(const QString& prefix, QStandardItem* parent, QList<QString> parts)
{
    const QString name = parts.takeFirst();
    const QString path = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;

    QStandardItem* item = nullptr;
    for (int row = 0; row < parent->rowCount() && !item; ++row) {
        QStandardItem* child = parent->child(row, 0);
        if (child && child->text() == name)
            item = child;
    }
    if (!item) {
        item = new QStandardItem(name);
        item->setEditable(false);
        QList<QStandardItem*> row{item};
        const QByteArray facility = path.toUtf8();
        for (int level : ColumnLevels) {
            QStandardItem* box = emptyCheckItem();
            box->setData(path, FacilityRole);
            box->setData(level, LevelRole);
            // Shows the state at the time the row is built; a row found again is not refreshed.
            box->setCheckState(theLogServer()->canLog(facility.constData(), level) ? Qt::Checked : Qt::Unchecked);
            row.append(box);
        }
        parent->appendRow(row);
    }
    if (!parts.isEmpty())
        addRow(path, item, parts);
}

void GLogSettingsWidget::onItemChanged(QStandardItem* item)
{
    const QString facility = item->data(FacilityRole).toString();
    if (facility.isEmpty())
        return;
    const int level = item->data(LevelRole).toInt();
    const int current = theLogServer()->logLevelForFacility(facility);
    // Changes one bit and keeps the rest, including levels without a column: mask 3 with 2
    // unchecked becomes 1, mask 1 with 8 checked becomes 9.
    const int mask = item->checkState() == Qt::Checked ? (current | level) : (current & ~level);
    theLogServer()->setLogLevelForFacility(facility.toUtf8().constData(), mask);
}

} // namespace vx
