#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace vx {

// A panel for changing, while the program runs, which levels each log facility writes: the facilities
// the log server has been asked about as a tree of their "/"-separated parts, with a DEBG, WARN and FUNC
// box per facility. A box shows the log server's decision at build time (inherited masks included);
// changing one gives that facility a mask of its own. CRIT records cannot be switched off here.
class GLogSettingsWidget : public QWidget
{
    Q_OBJECT

public:
    // Roles of the check-box items: the facility path and the level bit they stand for.
    static constexpr int FacilityRole = Qt::UserRole + 1;
    static constexpr int LevelRole = Qt::UserRole + 2;

    GLogSettingsWidget();
    ~GLogSettingsWidget() override;

    // Adds a row for every known facility not shown yet; rows already shown keep their boxes.
    void updateModel();

    QStandardItemModel* model() const { return mModel; }
    QStandardItem* rootItem() const { return mRootItem; }
    QTreeView* treeView() const { return mTreeView; }

public slots:
    void onItemChanged(QStandardItem* item);

private:
    void addRow(const QString& prefix, QStandardItem* parent, QList<QString> parts);

    QStandardItemModel* mModel = nullptr;
    QStandardItem* mRootItem = nullptr;
    QTreeView* mTreeView = nullptr;
};

} // namespace vx
