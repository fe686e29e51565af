/*
 * Runs a dialog through pages found by id. The first setPage() call and next() both lead to
 * showPage(), which swaps header, page and button row together. The wizard accepts when the
 * current page has no successor or the requested id has no page. The first page is shown as soon
 * as it is registered, so its texts and buttons should be ready by then.
 */
#include "qel_tools/widgets/containers/GWizard.h"

#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/WidgetHelper.h"
#include "qel_tools/widgets/containers/GIconLabel.h"
#include "qel_tools/widgets/containers/GWizardButtons.h"
#include "qel_tools/widgets/containers/GWizardPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vx {

GWizard::GWizard()
    : QDialog(nullptr)
    , mPageStack(new QStackedLayout)
    , mHeader(new QGridLayout)
    , mIconLabel(new GIconLabel(this))
    , mTitleLabel(new QLabel(QStringLiteral("title"), this))
    , mSubTitleLabel(new QLabel(QStringLiteral("subtitle"), this))
    , mMainLayout(new QVBoxLayout(this))
{
    // Closing deletes the dialog, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    mMainLayout->setContentsMargins(20, 20, 20, 20);
    mHeader->setContentsMargins(0, 0, 0, 0);
    mMainLayout->addLayout(mHeader);

    mHeader->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Minimum), 0, 1);
    mHeader->addWidget(mTitleLabel, 0, 2);
    mHeader->addWidget(mSubTitleLabel, 1, 2);
    mHeader->addWidget(mIconLabel, 2, 0);
    mHeader->addLayout(mPageStack, 2, 2);
    WidgetHelper::setScaledFont(mTitleLabel, 1.4);
    WidgetHelper::setScaledFont(mSubTitleLabel, 1.2);
}

void GWizard::setPage(int id, GWizardPage* page)
{
    if (page) {
        mPageStack->addWidget(page);
        mPages.insert(id, page);
        // Set before showPage(), so that aboutToShow() can already reach the wizard.
        page->setWizard(this);
    }
    if (mCurrentId == -1)
        showPage(id);
}

void GWizard::setOrder(int from, int to)
{
    mSuccessors.insert(from, to);
}

void GWizard::next()
{
    const auto successor = mSuccessors.constFind(mCurrentId);
    if (successor != mSuccessors.constEnd())
        showPage(*successor);
    else
        accept();
}

void GWizard::showPage(int id)
{
    mCurrentId = id;
    if (mButtons) {
        // This only takes the row out of the layout. It stays a child of the dialog and would
        // remain visible without hide().
        mMainLayout->removeWidget(mButtons);
        mButtons->hide();
        mButtons = nullptr;
    }
    GWizardPage* page = mPages.value(id);
    if (!page) {
        accept();
        return;
    }
    // Runs before the header and buttons are read, so a page can still change them here.
    page->aboutToShow();
    mPageStack->setCurrentWidget(page);

    mTitleLabel->setVisible(!page->title().isEmpty());
    mTitleLabel->setText(page->title());
    mSubTitleLabel->setVisible(!page->subTitle().isEmpty());
    mSubTitleLabel->setText(page->subTitle());
    mIconLabel->setVisible(!page->iconName().isEmpty());
    if (!page->iconName().isEmpty())
        mIconLabel->setIcon(GIcon(page->iconName()), page->iconSize());
    mHeader->setAlignment(mIconLabel, page->iconAlignment());
    setWindowTitle(page->windowTitle());

    mButtons = page->buttons();
    mMainLayout->addWidget(mButtons);
    mButtons->show();
}

void GWizard::reject()
{
    // Before any page is shown there is nobody to object, so the wizard may close.
    GWizardPage* page = currentPage();
    // Esc and the window's close button arrive here too, so a page can refuse them as well.
    if (!page || page->canReject())
        QDialog::reject();
}

} // namespace vx
