/*
 * Shows a text, a list that cannot be selected from and buttons added by the caller, and closes
 * with the id of the button clicked. Each entry added enlarges the dialog through running totals,
 * so entries and buttons are added before it is shown.
 */
#include "qel_tools/widgets/containers/GListDialog.h"

#include "ui_GListDialog.h"

#include <QApplication>
#include <QPushButton>

namespace vx {

GListDialog::GListDialog(QWidget* parent, const QString& title, const QString& text)
    : QDialog(parent)
    , mUi(std::make_unique<Ui_GListDialog>())
{
    // Modal to its window alone, like every dialog of the kit.
    if (parent)
        setWindowModality(Qt::WindowModal);
    mUi->setupUi(this);
    setWindowTitle(title);
    mUi->mLabel->setText(text);
    mUi->mList->setSelectionMode(QAbstractItemView::NoSelection);
    connect(&mButtons, &QButtonGroup::idClicked, this, &GListDialog::buttonClicked);
}

// Defined here, where Ui_GListDialog is a complete type, as the unique_ptr needs to delete it.
GListDialog::~GListDialog() = default;

// Escape ends the dialog with 0, so a button with id 0 gives the same result. An id of -1 makes
// the group choose one itself.
void GListDialog::addButton(const QString& text, int id)
{
    auto* button = new QPushButton(text, this);
    mButtons.addButton(button, id);
    mUi->mButtonLayout->addWidget(button);
}

void GListDialog::addEntry(const QString& text)
{
    mUi->mList->addItem(text);
    adaptListWidgetSize(text);
}

void GListDialog::addEntry(const QIcon& icon, const QString& text)
{
    mUi->mList->addItem(new QListWidgetItem(icon, text));
    adaptListWidgetSize(text);
}

// The height sum starts at -1: with a font height of 16, one entry gives 18 + 150 = 168 and two
// give 37 + 150 = 187.
void GListDialog::adaptListWidgetSize(const QString& text)
{
    const QFontMetrics metrics(mUi->mList->font());
    mEntryHeightSum += metrics.height() + 3;
    mMaxEntryWidth = qMax(mMaxEntryWidth, metrics.horizontalAdvance(text) + 40);
    const QSize wanted(mMaxEntryWidth + 60, mEntryHeightSum + 150);
    const QWidget* active = QApplication::activeWindow();
    const QSize limit = active ? active->size() : QSize(640, 480);
    resize(wanted.boundedTo(limit));
}

void GListDialog::buttonClicked(int id)
{
    done(id);
}

} // namespace vx
