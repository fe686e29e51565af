/*
 * Keeps a row of buttons to the right by putting a stretch in front of them, and owns the buttons
 * until they are cleared.
 */
#include "qel_tools/widgets/containers/GWizardButtons.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace vx {

GWizardButtons::GWizardButtons(QWidget* parent)
    : QWidget(parent)
    , mLayout(new QHBoxLayout(this))
{
    mLayout->setContentsMargins(0, 20, 0, 0);
    mLayout->addStretch();
    setObjectName(QStringLiteral("wizardButtons"));
    // The name selector limits the background to the row, so the buttons do not inherit it.
    setStyleSheet(QStringLiteral("#wizardButtons {background-color:#ffffff}"));
}

QPushButton* GWizardButtons::addButton(const QString& text)
{
    auto* button = new QPushButton(text, this);
    mLayout->addWidget(button);
    mButtons.append(button);
    return button;
}

void GWizardButtons::clearButtons()
{
    // Pointers handed out by addButton() and buttons() end here. The stretch stays, so new buttons
    // line up at the right again.
    qDeleteAll(mButtons);
    mButtons.clear();
    hide();
}

void GWizardButtons::setButtons(const QList<QString>& texts)
{
    clearButtons();
    for (const QString& text : texts)
        addButton(text);
}

} // namespace vx
