/*
 * Holds a zoom factor, 1.0 for 100 percent, and offers it as a percent field, buttons and
 * shortcuts. The stepping and 1:1 commands go through applyStep, mouse deltas through mouseZoom
 * and edits of the field through sliderValueChanged; these store mZoom and emit zoomScaleChanged.
 * Setting the field from here emits nothing, so the paths do not loop, and setZoom itself
 * announces nothing. Fit computes no factor and only emits fitInView.
 */
#include "qel_tools/widgets/numbers/ZoomWidget.h"

#include "qel_tools/widgets/WidgetHelper.h"
#include "qel_tools/widgets/numbers/GIntEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vx {

ZoomWidget::ZoomWidget(QWidget* parent, bool extendedRange)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    auto* label = new QLabel(tr("Zoom:"), this);
    mEdit = new GIntEdit(this, true, false);
    mEdit->setMaximumWidth(300);
    auto* minus = new QPushButton(QStringLiteral("-"), this);
    auto* plus = new QPushButton(QStringLiteral("+"), this);
    auto* oneToOne = new QPushButton(QStringLiteral("1:1"), this);
    auto* fit = new QPushButton(tr("Fit"), this);
    mAutoFit = new QCheckBox(tr("Auto Fit"), this);
    for (QWidget* child : std::initializer_list<QWidget*>{label, mEdit, minus, plus, oneToOne, fit, mAutoFit}) {
        child->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(child);
    }
    minus->setObjectName(QStringLiteral("zoomOut"));
    plus->setObjectName(QStringLiteral("zoomIn"));
    oneToOne->setObjectName(QStringLiteral("zoom100"));
    fit->setObjectName(QStringLiteral("zoomFit"));
    mAutoFit->setObjectName(QStringLiteral("autoFit"));

    // Kept ascending: zoomIn and zoomOut search in order, and mouseZoom takes the first and last
    // entries as limits.
    mZoomSteps = {0.1, 0.2, 0.25, 0.33, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0};
    if (extendedRange)
        mZoomSteps << 15.0 << 20.0 << 25.0 << 30.0 << 40.0 << 50.0;

    // Extended, the first quarter of the slider covers 10 to 109 percent, the next half 129 to
    // 1128, and the last quarter goes on to 5000. Otherwise 10 to 100 percent take the first half
    // and 100 to 1000 the second.
    if (extendedRange)
        mEdit->setRange(GSliderRange<int>(10, 5000, 4, 20, 25, 50, 100));
    else
        mEdit->setRange(GSliderRange<int>(int(mZoomSteps.first() * 100), 100, int(mZoomSteps.last() * 100)));
    // The field's setValue emits nothing, so mZoom gets its matching factor by hand.
    mZoom = 1.0;
    mEdit->setValue(100);

    connect(mEdit, &GIntEdit::valueChanged, this, &ZoomWidget::sliderValueChanged);
    connect(plus, &QPushButton::clicked, this, &ZoomWidget::zoomIn);
    connect(minus, &QPushButton::clicked, this, &ZoomWidget::zoomOut);
    connect(oneToOne, &QPushButton::clicked, this, &ZoomWidget::zoom100);
    connect(fit, &QPushButton::clicked, this, &ZoomWidget::zoomFit);
    connect(mAutoFit, &QCheckBox::toggled, this, &ZoomWidget::autoFitChanged);

    // The keys listed are those the actions below carry.
    const QString tip = QStringLiteral("<table><tr><td><b>") + tr("Zoom")
                        + QStringLiteral("</b></td><td></td></tr><tr><td>Ctrl +</td><td>&nbsp;&nbsp;") + tr("in")
                        + QStringLiteral("</td></tr><tr><td>Ctrl -</td><td>&nbsp;&nbsp;") + tr("out")
                        + QStringLiteral("</td></tr><tr><td>Ctrl 0</td><td>&nbsp;&nbsp;1:1</td></tr>"
                                         "<tr><td>Ctrl 1</td><td>&nbsp;&nbsp;")
                        + tr("fit") + QStringLiteral("</td></tr><tr><td>Alt+Wheel</td><td>&nbsp;&nbsp;")
                        + tr("continuous") + QStringLiteral("</td></tr><tr><td></td><td></td></tr><tr><td><b>")
                        + tr("Pan") + QStringLiteral("</b></td><td></td></tr><tr><td>Space</td><td>&nbsp;&nbsp;")
                        + tr("pan view") + QStringLiteral("</td></tr></table>");
    WidgetHelper::setMacSmallSizeAttributeOnWidgetTree(this);
    setToolTips(tip);
    createShortCuts(this);
}

void ZoomWidget::createShortCuts(QWidget*)
{
    const auto add = [this](const QString& text, const QList<QKeySequence>& keys, void (ZoomWidget::*slot)()) {
        auto* action = new QAction(text, this);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, slot);
        // The keys work only once the actions are added to a widget, which addShortCutsToWidget
        // does.
        mActions.append(action);
    };
    // Ctrl+= is taken too, as plus often shares that key and would need Shift.
    add(tr("Zoom In"), {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        &ZoomWidget::zoomIn);
    add(tr("Zoom Out"), {QKeySequence(QKeySequence::ZoomOut)}, &ZoomWidget::zoomOut);
    add(tr("Zoom 1:1"), {QKeySequence(Qt::CTRL | Qt::Key_0)}, &ZoomWidget::zoom100);
    add(tr("Zoom Fit"), {QKeySequence(Qt::CTRL | Qt::Key_1)}, &ZoomWidget::zoomFit);
}

void ZoomWidget::addShortCutsToWidget(QWidget* widget)
{
    widget->addActions(mActions);
}

void ZoomWidget::setToolTips(const QString& tip)
{
    setToolTip(tip);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setToolTip(tip);
}

bool ZoomWidget::isAutoFit() const
{
    return mAutoFit->isChecked();
}

void ZoomWidget::disableAutoFit()
{
    // Unchecking triggers autoFitChanged; the callers do it first, so it arrives before their
    // zoomScaleChanged.
    if (mAutoFit->isChecked())
        mAutoFit->setChecked(false);
}

void ZoomWidget::showAutoFitCheckbox(bool show)
{
    // A hidden box keeps its state, so isAutoFit can still be true.
    mAutoFit->setVisible(show);
}

void ZoomWidget::setZoom(double zoomValue)
{
    mZoom = zoomValue;
    // The field shows whole percents within its range, while mZoom keeps the exact factor: 0.675
    // shows as 67.
    mEdit->setValue(int(zoomValue * 100));
}

void ZoomWidget::setAutoFit(bool enabled)
{
    mAutoFit->setChecked(enabled);
}

void ZoomWidget::applyStep(double step)
{
    mZoom = step;
    mEdit->setValue(int(step * 100));
    emit zoomScaleChanged(mZoom);
}

void ZoomWidget::zoomIn()
{
    disableAutoFit();
    const double current = mEdit->value() / 100.0;
    for (double step : std::as_const(mZoomSteps)) {
        // 120 percent goes to 150. Above the top step there is nothing to find, and
        // zoomScaleChanged is not emitted.
        if (step > current) {
            applyStep(step);
            return;
        }
    }
}

void ZoomWidget::zoomOut()
{
    disableAutoFit();
    // Read from the field: at a factor of 0.505 it shows 50, so the step goes to 0.33 and not to
    // 0.5, which would show 50 again.
    const double current = mEdit->value() / 100.0;
    double chosen = mZoomSteps.first();
    for (double step : std::as_const(mZoomSteps)) {
        if (step < current)
            chosen = step;
    }
    applyStep(chosen);
}

void ZoomWidget::zoom100()
{
    disableAutoFit();
    applyStep(1.0);
}

void ZoomWidget::zoomFit()
{
    emit fitInView();
}

void ZoomWidget::mouseZoom(int delta)
{
    double next;
    // A delta of 120 adds 1.2 above 100 percent, but 0.12 at or below it.
    if (mZoom > 1.0) {
        next = mZoom + delta / 100.0;
        // Stopping just under 1.0 makes the next call use the finer steps.
        next = delta > 0 ? std::min(next, mZoomSteps.last()) : std::max(next, 0.99999);
    } else {
        next = mZoom + delta / 1000.0;
        // The upper limit lies above 1.0, since a factor held at 1.0 would never reach the coarser
        // steps.
        next = delta > 0 ? std::min(next, 1.1) : std::max(next, mZoomSteps.first());
    }
    mZoom = next;
    mEdit->setValue(int(next * 100));
    emit zoomScaleChanged(mZoom);
}

void ZoomWidget::sliderValueChanged(int value)
{
    disableAutoFit();
    mZoom = value / 100.0;
    emit zoomScaleChanged(mZoom);
}

} // namespace vx
