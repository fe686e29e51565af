#pragma once

#include <QDialog>
#include <QHash>

class QGridLayout;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace vx {

class GIconLabel;
class GWizardPage;

// A page-sequenced wizard: pages under integer ids, an explicit successor table, a header with the
// current page's icon, title and subtitle, and the current page's own button row below.
class GWizard : public QDialog
{
    Q_OBJECT
public:
    GWizard();

    void setPage(int id, GWizardPage* page);
    // The page with id to follows the page with id from.
    void setOrder(int from, int to);
    bool isEmpty() const { return mPages.isEmpty(); }
    GWizardPage* currentPage() const { return mPages.value(mCurrentId); }
    void showPage(int id);

    QLabel* titleLabel() const { return mTitleLabel; }
    QLabel* subTitleLabel() const { return mSubTitleLabel; }
    GIconLabel* iconLabel() const { return mIconLabel; }

public slots:
    void next();
    void reject() override;

private:
    QHash<int, GWizardPage*> mPages;
    QHash<int, int> mSuccessors;
    QStackedLayout* mPageStack;
    QGridLayout* mHeader;
    GIconLabel* mIconLabel;
    QLabel* mTitleLabel;
    QLabel* mSubTitleLabel;
    QWidget* mButtons = nullptr;
    QVBoxLayout* mMainLayout;
    int mCurrentId = -1;
};

} // namespace vx
