/*
 * Fills one list with sections of frameworks and hands back the identifier of the chosen one. The
 * rows live in a standard item model, a proxy filters them for the view, and the selection model
 * works on the proxy, so indexes from the view have to be mapped back to the source. The Convert
 * button and a double click both end in acceptWith, which stores the identifier and closes the
 * dialog.
 */
#include "qel_tools/widgets/framework/GFrameworkSelector.h"

#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/widgets/GMessageBox.h"
#include "qel_tools/widgets/framework/GFrameworkDescription.h"
#include "qel_tools/widgets/framework/GFrameworkListRenderDelegate.h"
#include "ui_GFrameworkSelector.h"

#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

namespace vx {

GFrameworkSelector::GFrameworkSelector(QWidget* parent, const GFrameworkDescription* lastUsed,
                                       QList<const GFrameworkDescription*> popular,
                                       QList<const GFrameworkDescription*> generic,
                                       const QList<const GFrameworkDescription*>& all, const QString& preselected)
    : QDialog(parent)
    , mUi(new Ui_GFrameworkSelector)
    , mPreselectedFramework(preselected)
{
    // A sheet on the desktop: modal to its window only.
    if (parent)
        setWindowModality(Qt::WindowModal);
    mUi->setupUi(this);

    mUi->selectFrameworkLabel->setText(tr("Convert to framework"));
    mUi->createProjectButton->setText(tr("Convert"));
    setWindowTitle(tr("Convert to framework"));

    mUi->cancelButton->show();
    mUi->leftSideWidget->hide();
    mUi->mainLayout->setSpacing(0);
    mUi->mainLayout->setStretch(0, 0);
    resize(420, 500);
    mUi->frameworkList->setFocus();

    connect(mUi->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    mUi->createExporterLabel->setText(tr("Create your own data format..."));
    mUi->createExporterLabel->setLinkMode();
    connect(mUi->createExporterLabel, &GTextButton::clicked, this, &GFrameworkSelector::createExporterClicked);
    connect(mUi->createProjectButton, &QPushButton::clicked, this, &GFrameworkSelector::createButtonClicked);

    mItemModel = new QStandardItemModel(this);
    mProxyModel = new QSortFilterProxyModel(this);
    mProxyModel->setSourceModel(mItemModel);
    mProxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    mProxyModel->setFilterRole(FilterRole);
    mSelectionModel = new QItemSelectionModel(mProxyModel, this);
    mUi->frameworkList->setModel(mProxyModel);
    // setModel gives the view a selection model of its own, so this one has to be set afterwards.
    mUi->frameworkList->setSelectionModel(mSelectionModel);
    // Connected before the list is filled, so that a preselected framework already updates the
    // button.
    connect(mSelectionModel, &QItemSelectionModel::selectionChanged, this,
            &GFrameworkSelector::frameworkSelectionChanged);
    connect(mUi->frameworkList, &QListView::doubleClicked, this, &GFrameworkSelector::frameworkDoubleClicked);
    // Separators and the entries of the upper sections hold no text under FilterRole, so they drop
    // out at the first typed character; an empty filter brings all rows back.
    connect(mUi->filterLineEdit, &QLineEdit::textEdited, mProxyModel, &QSortFilterProxyModel::setFilterFixedString);

    const QString separator = QStringLiteral("---");
    if (lastUsed) {
        addSeparator(separator + tr("last used"));
        addFrameworksToList({lastUsed}, true);
        // Keeps the framework from being listed under both "last used" and "popular"; it is not
        // taken out of "generic" or "all".
        popular.removeAll(lastUsed);
    }
    addSeparator(separator + tr("popular"));
    addFrameworksToList(popular, true);
    addSeparator(separator + tr("generic"));
    addFrameworksToList(generic, true);
    addSeparator(separator + tr("all"));
    addFrameworksToList(all, false);

    // The view does not own its delegate; the dialog does, as its parent.
    mUi->frameworkList->setItemDelegate(new GFrameworkListRenderDelegate(this));
}

GFrameworkSelector::~GFrameworkSelector()
{
    delete mUi;
}

bool GFrameworkSelector::applyDefaultSettingsChecked() const
{
    return mUi->applyDefaultsCheckbox->isChecked();
}

void GFrameworkSelector::setListboxTitle(const QString& title)
{
    mUi->selectFrameworkLabel->setText(title);
}

void GFrameworkSelector::addSeparator(const QString& text)
{
    auto* item = new QStandardItem(QStringLiteral("---") + text);
    // Without flags the row is neither enabled nor selectable, so the user cannot choose a
    // separator.
    item->setFlags(Qt::NoItemFlags);
    mItemModel->appendRow(item);
}

void GFrameworkSelector::addFrameworksToList(const QList<const GFrameworkDescription*>& frameworks,
                                             bool hideWhenFiltering)
{
    if (frameworks.isEmpty())
        return;
    // The first icon sets the size for the whole call, and the last call with a non-empty list
    // decides the icon size of the view.
    const QSize iconSize = frameworks.first()->icon().iconSize();
    for (const GFrameworkDescription* framework : frameworks) {
        auto* item = new QStandardItem(framework->icon(), framework->displayName());
        item->setEditable(false);
        const QSize existing = item->sizeHint();
        // An icon 32 high gives a row 40 high; a width of -1 means that no width is hinted.
        item->setSizeHint(QSize(existing.isValid() ? existing.width() : -1, int(iconSize.height() * 1.25)));
        item->setData(framework->frameworkId(), IdRole);
        if (!hideWhenFiltering)
            item->setData(framework->displayName(), FilterRole);
        mItemModel->appendRow(item);
        // A framework listed in several sections is selected at its first row. The item must
        // already be in the model, or it has no index to map.
        if (framework->frameworkId() == mPreselectedFramework && !mSelectionModel->hasSelection()) {
            const QModelIndex index = mProxyModel->mapFromSource(item->index());
            mSelectionModel->select(index, QItemSelectionModel::ClearAndSelect);
        }
    }
    mUi->frameworkList->setIconSize(iconSize);
}

void GFrameworkSelector::acceptWith(const QModelIndex& proxyIndex)
{
    // A row without an identifier yields an empty string, and the dialog stays open.
    mSelectedFramework = mProxyModel->mapToSource(proxyIndex).data(IdRole).toString();
    if (!mSelectedFramework.isEmpty())
        done(QDialog::Accepted);
}

void GFrameworkSelector::createButtonClicked()
{
    const QModelIndexList selected = mSelectionModel->selectedIndexes();
    if (!selected.isEmpty())
        acceptWith(selected.first());
}

void GFrameworkSelector::frameworkDoubleClicked(const QModelIndex& index)
{
    acceptWith(index);
}

void GFrameworkSelector::frameworkSelectionChanged(const QItemSelection&, const QItemSelection&)
{
    // The arguments hold just what changed, so the full selection is read from the model.
    const bool one = mSelectionModel->selectedIndexes().size() == 1;
    mUi->createProjectButton->setEnabled(one);
    if (one)
        mUi->createProjectButton->setDefault(true);
}

void GFrameworkSelector::createExporterClicked()
{
    const GApplicationAddons* application = GApplicationAddons::instance();
    // Without an application object or a URL provider the click does nothing.
    if (!application || !application->urlProvider())
        return;
    const QUrl address = application->urlProvider()->url(QStringLiteral("custom-exporter"), {});
    GMessageBox::openWebPage(QUrl(address.toString()), this);
}

} // namespace vx
