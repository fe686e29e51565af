#pragma once

#include <QDialog>
#include <QItemSelection>
#include <QList>
#include <QString>

class QItemSelectionModel;
class QModelIndex;
class QSortFilterProxyModel;
class QStandardItemModel;
class Ui_GFrameworkSelector;

namespace vx {

class GFrameworkDescription;

// Lets the user pick one framework (a target data format) from a list in sections "last used",
// "popular", "generic" and "all"; typing in the filter box keeps only the matching entries of "all".
// Run with exec(): accepted (1) once a framework was chosen, 0 after Cancel.
class GFrameworkSelector : public QDialog
{
    Q_OBJECT

public:
    // Role of an entry's identifier; entries of "all" also carry their name under the next role, on
    // which the filter works.
    static constexpr int IdRole = Qt::UserRole;
    static constexpr int FilterRole = Qt::UserRole + 1;

    GFrameworkSelector(QWidget* parent, const GFrameworkDescription* lastUsed,
                       QList<const GFrameworkDescription*> popular, QList<const GFrameworkDescription*> generic,
                       const QList<const GFrameworkDescription*>& all, const QString& preselected);
    ~GFrameworkSelector() override;

    // Empty until the dialog was accepted.
    QString selectedFramework() const { return mSelectedFramework; }
    bool applyDefaultSettingsChecked() const;
    void setListboxTitle(const QString& title);

    const Ui_GFrameworkSelector* ui() const { return mUi; }
    QSortFilterProxyModel* proxyModel() const { return mProxyModel; }

public slots:
    void createButtonClicked();
    void frameworkDoubleClicked(const QModelIndex& index);
    void frameworkSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void createExporterClicked();

private:
    void addSeparator(const QString& text);
    void addFrameworksToList(const QList<const GFrameworkDescription*>& frameworks, bool hideWhenFiltering);
    void acceptWith(const QModelIndex& proxyIndex);

    Ui_GFrameworkSelector* mUi;
    QString mSelectedFramework;
    QString mPreselectedFramework;
    QSortFilterProxyModel* mProxyModel = nullptr;
    QStandardItemModel* mItemModel = nullptr;
    QItemSelectionModel* mSelectionModel = nullptr;
};

} // namespace vx
