/*
 * Builds a coloured strip for one help item and carries out what the user picks on it. The
 * constructor lays out the message, the solution buttons and the close button according to the
 * item's type and connects them to the slots below. Clicks that dismiss the strip hide it first
 * and do the work afterwards, through a queued connection or in the next statement. The strip
 * works on its own copy of the item, but only watches the document, which may vanish meanwhile.
 */
#include "qel_tools/widgets/help/GHelpBox.h"

#include "qel_tools/core/GSerializable.h"
#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/GMessageBox.h"
#include "qel_tools/widgets/WidgetHelper.h"
#include "qel_tools/widgets/validation/GGlobalIgnoreList.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QUrl>
#include <QVBoxLayout>

namespace vx {

QString GHelpBox::helpBoxStyle(int type)
{
    // Blue, yellow, red and green for information, warning, error and immediate action.
    static const char* const light[] = {"#daedf6", "#fcf8e4", "#f2dede", "#cef3ca"};
    static const char* const dark[] = {"#3d7999", "#615200", "#993d3d", "#469a3d"};
    // Types out of range are clamped to the nearest entry: 7 is shown as 3, green, and -1 as 0,
    // blue.
    const int index = qBound(0, type, 3);
    const char* color = WidgetHelper::isDarkMode() ? dark[index] : light[index];
    // Qt style sheets write the :: of a class name as --. Selecting by class keeps the background
    // and border off the label and buttons inside.
    return QStringLiteral("vx--GHelpBox { background: %1; border-bottom: 1px solid black }").arg(QLatin1String(color));
}

GHelpBox::GHelpBox(const GHelpItem& item, QPointer<GSerializable> file, QWidget* parent)
    : QWidget(parent)
    , mItem(item)
    , mFile(file)
    , mLayout(new QHBoxLayout(this))
{
    setStyleSheet(helpBoxStyle(item.type()));
    mLayout->setContentsMargins(0, 0, 0, 0);

    auto* message = new QLabel(item.message(), this);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    message->setTextFormat(Qt::RichText);
    message->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    message->setMinimumWidth(200);
    message->setContentsMargins(12, 12, 12, 12);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                     | Qt::LinksAccessibleByKeyboard);
    connect(message, &QLabel::linkActivated, this, &GHelpBox::linkActivated);
    mLayout->addWidget(message);

    const QList<GHelpItem::Solution> solutions = item.solutions();
    if (!solutions.isEmpty()) {
        auto* column = new QVBoxLayout;
        column->setObjectName(QStringLiteral("solutions"));
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(6);
        mLayout->addLayout(column);
        // Immediate-action items get no buttons, so no button click in the strip runs their
        // solutions.
        if (item.type() != GHelpItem::ImmediateAction) {
            for (int i = 0; i < solutions.size(); ++i) {
                auto* button = new QPushButton(solutions.at(i).description(), this);
                button->setFocusPolicy(Qt::NoFocus);
                column->addWidget(button);
                // The button's id is its solution's index, which solutionButtonClicked uses to
                // find it again.
                mButtons.addButton(button, i);
            }
        }
        column->addStretch(100);
        // The strip goes at once; the solution runs on the next turn, after the click is handled.
        connect(&mButtons, &QButtonGroup::idClicked, this, &QWidget::hide);
        connect(&mButtons, &QButtonGroup::idClicked, this, &GHelpBox::solutionButtonClicked, Qt::QueuedConnection);
    }

    // Errors get no close button and so no way to the ignore choices of closeClicked.
    if (item.type() != GHelpItem::Error) {
        auto* close = new QPushButton(this);
        close->setObjectName(QStringLiteral("close"));
        close->setIcon(GIcon(QStringLiteral(":/qel_tools/icons/Icons_Cross.svg")));
        close->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; } "
                                            "QPushButton:hover { border: none; background: rgba(0,0,0,0.1); }"));
        close->setFixedSize(22, 22);
        close->setFocusPolicy(Qt::NoFocus);
        mLayout->addWidget(close, 0, Qt::AlignTop);
        connect(close, &QPushButton::clicked, this, &GHelpBox::closeClicked);
    }
}

// A QWidget subclass does not draw its style-sheet background by itself; without this the colour
// and the bottom line would be missing.
void GHelpBox::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void GHelpBox::solutionButtonClicked(int id)
{
    mItem.solutions().at(id).exec();
}

void GHelpBox::closeClicked()
{
    // The action is held in a local copy, so it stays valid even if running it destroys this
    // strip; no member is touched after the call.
    if (const auto ignore = mItem.ignoreAction()) {
        hide();
        ignore();
        return;
    }
    auto* menu = new QMenu(this);
    QAction* inProject = menu->addAction(tr("Ignore in project"));
    QAction* always = menu->addAction(tr("Ignore always"));
    connect(inProject, &QAction::triggered, this, &QWidget::hide);
    connect(inProject, &QAction::triggered, this, &GHelpBox::ignoreInFile, Qt::QueuedConnection);
    connect(always, &QAction::triggered, this, &QWidget::hide);
    connect(always, &QAction::triggered, this, &GHelpBox::ignoreGlobal, Qt::QueuedConnection);
    menu->popup(QCursor::pos());
}

void GHelpBox::ignoreInFile()
{
    // The QPointer becomes null when the document is destroyed, which can happen between the click
    // and this queued call.
    if (!mFile)
        return;
    QStringList ignored = mFile->property("ignoredWarnings").toStringList();
    ignored.append(mItem.id());
    mFile->setProperty("ignoredWarnings", ignored);
}

void GHelpBox::ignoreGlobal()
{
    GGlobalIgnoreList::instance()->ignoreWarning(mItem.id(), true);
}

void GHelpBox::linkActivated(const QString& url)
{
    if (const auto ignore = mItem.ignoreAction())
        ignore();
    GMessageBox::openWebPage(QUrl(url, QUrl::TolerantMode), this);
}

} // namespace vx
