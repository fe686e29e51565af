#include "qel_tools/widgets/containers/GWizardPage.h"

#include "qel_tools/widgets/containers/GWizard.h"
#include "qel_tools/widgets/containers/GWizardButtons.h"

namespace vx {

GWizardPage::GWizardPage(GWizard* wizard)
    : QWidget(wizard)
    , mWizard(wizard)
    , mButtons(new GWizardButtons)
{
}

GWizardPage::~GWizardPage()
{
    // The row belongs to the wizard once shown; until then nothing else frees it.
    if (mButtons && !mButtons->parent())
        delete mButtons;
}

QPushButton* GWizardPage::addButton(const QString& text)
{
    return mButtons->addButton(text);
}

bool GWizardPage::canReject()
{
    return true;
}

void GWizardPage::aboutToShow() { }

void GWizardPage::next()
{
    if (mWizard)
        mWizard->next();
}

} // namespace vx
