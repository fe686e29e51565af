/*
 * Builds the balloon's box for one state: the picture at the left, the message beside it and, if
 * the state has commands, a row of buttons under the message. A click goes to the state's command,
 * and the command's request to validate again goes to the popup, whose signal the popup icon
 * listens to. A click on a link hides the popup and opens the page.
 */
#include "qel_tools/widgets/validation/GPopupIconValidationBox.h"

#include "qel_tools/widgets/GIconWidget.h"
#include "qel_tools/widgets/GMessageBox.h"
#include "qel_tools/widgets/validation/GValidateButton.h"
#include "qel_tools/widgets/validation/GValidatingPopup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

namespace vx {

GPopupIconValidationBox::GPopupIconValidationBox(GValidationState state, GValidatingPopup* popup)
    : QWidget(popup->containerWidget())
    , mPopup(popup)
{
    auto* outer = new QHBoxLayout(this);
    outer->addWidget(iconLabelForState(state), 0, Qt::AlignTop);
    // Made without a parent; addLayout below hands it to the outer layout.
    auto* inner = new QVBoxLayout;
    // A message is markup the program writes (it may hold a link), a name in it put through
    // WidgetText::markup: taken for rich text whatever it looks like, with its white space kept as a name
    // holds it.
    auto* label = new QLabel(QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(state.message()), this);
    label->setTextFormat(Qt::RichText);
    connect(label, &QLabel::linkActivated, this, &GPopupIconValidationBox::linkActivated);
    inner->addWidget(label);
    if (state.hasButtons())
        inner->addLayout(createButtonBox(state, popup));
    outer->addLayout(inner);
    outer->setSpacing(15);
    outer->setContentsMargins(3, 3, 3, 3);
    inner->setSpacing(10);
}

GIcon GPopupIconValidationBox::iconForState(const GValidationState& state)
{
    return GValidatingPopup::iconForState(state.state());
}

QWidget* GPopupIconValidationBox::iconLabelForState(const GValidationState& state)
{
    auto* icon = new GIconWidget(this);
    icon->setIcon(iconForState(state));
    icon->setFixedSize(16, 16);
    return icon;
}

// The row has no parent yet: the caller must add it to a layout, which then owns it. The buttons
// already belong to the box.
QHBoxLayout* GPopupIconValidationBox::createButtonBox(const GValidationState& state, GValidatingPopup* popup)
{
    auto* row = new QHBoxLayout;
    // The stretching spacer takes the free width and so pushes the buttons to the right end.
    row->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (GValidateButton* command : state.buttons()) {
        auto* button = new QPushButton(command->text(), this);
        // The command belongs to the state's record, not to this box. It defers its work, so the
        // balloon with this button can close without cutting off the handling of the click.
        connect(button, &QPushButton::clicked, command, &GValidateButton::triggerExecution);
        // Signal to signal: the popup sends it on. A command shown again in a later balloon is
        // connected to that popup anew, and the old connection ends with the old popup.
        connect(command, &GValidateButton::revalidate, popup, &GValidatingPopup::revalidate);
        row->addWidget(button);
    }
    return row;
}

void GPopupIconValidationBox::linkActivated(const QString& url)
{
    // Hidden, not deleted: this box is still needed as an argument of the next call.
    mPopup->hide();
    GMessageBox::openWebPage(QUrl(url, QUrl::TolerantMode), this);
}

} // namespace vx
