/*
 * Stacks boxes and extra widgets in a scroll area, on either a splitter or a plain column. The
 * constructor creates one and leaves the other pointer null, and later methods branch on that.
 * Boxes are also kept in a list that saving and restoring walk, so they must be added and named
 * before their state is restored.
 */
#include "qel_tools/widgets/containers/GSideBar.h"

#include "qel_tools/core/GSettings.h"
#include "qel_tools/widgets/containers/GSideBarBoxAdvanced.h"

#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace vx {

GSideBar::GSideBar(QWidget* parent, bool useSplitter)
    : QScrollArea(parent)
{
    if (useSplitter) {
        mSplitter = new QSplitter(Qt::Vertical);
        mSplitter->setChildrenCollapsible(false);
        setWidget(mSplitter);
    } else {
        auto* content = new QWidget;
        mLayout = new QVBoxLayout(content);
        mLayout->setContentsMargins(0, 0, 0, 0);
        mLayout->setSpacing(0);
        setWidget(content);
    }
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &GSideBar::onScroll);
}

void GSideBar::addSideBarBox(GSideBarBox* box)
{
    mBoxes.append(box);
    if (mSplitter)
        mSplitter->addWidget(box);
    else
        mLayout->addWidget(box, 0);
}

// The factor of 100 against the boxes' 0 gives the spare height to the stretch. In splitter mode
// there is no layout to stretch, so nothing happens.
void GSideBar::addStretch()
{
    if (mLayout)
        mLayout->addStretch(100);
}

void GSideBar::addWidget(QWidget* widget)
{
    if (mSplitter)
        mSplitter->addWidget(widget);
    else
        mLayout->addWidget(widget, 0, Qt::AlignBottom);
}

void GSideBar::saveWidgetState(GSettings& settings) const
{
    for (GSideBarBox* box : mBoxes) {
        if (auto* advanced = qobject_cast<GSideBarBoxAdvanced*>(box))
            settings.setValue(SettingsKeys::SideBarAdvanced, advanced->objectName(), advanced->showsAdvancedFeatures());
    }
    // The bar's own name is the key, so an unnamed bar skips its splitter sizes.
    if (mSplitter && !objectName().isEmpty())
        settings.setValue(SettingsKeys::SideBarSplitter, objectName(), mSplitter->saveState());
}

void GSideBar::restoreWidgetState(const GSettings& settings)
{
    for (GSideBarBox* box : mBoxes) {
        if (auto* advanced = qobject_cast<GSideBarBoxAdvanced*>(box))
            advanced->setShowAdvancedFeatures(settings.value(SettingsKeys::SideBarAdvanced, advanced->objectName()));
    }
    if (mSplitter && !objectName().isEmpty())
        mSplitter->restoreState(settings.value(SettingsKeys::SideBarSplitter, objectName()));
}

QSize GSideBar::minimumSizeHint() const
{
    const QSize content = mSplitter ? mSplitter->minimumSizeHint() : mLayout->minimumSize();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        return content;
    // Only the width asks for the whole content, since height can be scrolled: content 200 wide
    // with a scroll bar 15 wide gives 215.
    return QSize(content.width() + verticalScrollBar()->sizeHint().width(), minimumHeight());
}

void GSideBar::onScroll(int)
{
    // Painted at once so the titles never lag behind a fast scroll.
    repaint();
}

} // namespace vx
