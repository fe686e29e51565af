/*
 * Draws with the Fusion style and corrects its result by a few pixels and colours to suit macOS.
 * The constructor settles whether system colours are available, whether controls are taller and
 * whether the appearance is dark, and installs the matching application palette. The drawing and
 * geometry overrides then branch on those flags and on State_Small, mostly by handing Fusion a
 * changed copy of the option or by shifting the rectangle it returns. The printing functions and
 * the test window at the end serve to inspect the outcome.
 */
#include "qel_tools/widgets/style/QelMacStyle.h"

#include "qel_tools/widgets/containers/GSideBarBoxAdvanced.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMetaEnum>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOption>
#include <QtDebug>

namespace vx {

namespace {

QColor systemColor(const char* name, MacHelper::Effect effect = MacHelper::NoEffect)
{
    return MacHelper::uiColor(QString::fromLatin1(name), effect);
}

// The field of an editable combo box is its direct child, so looking at the parent is enough. No
// widget counts as not in a combo box.
bool isInComboBox(const QWidget* widget)
{
    return widget && qobject_cast<const QComboBox*>(widget->parentWidget());
}

QLinearGradient verticalGradient(const QColor& top, const QColor& bottom)
{
    QLinearGradient gradient(0, 0, 0, 1);
    // In object mode the coordinates run from 0 to 1 over the shape being painted, so one gradient
    // fits a bar of whatever height.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

// The frame of a status bar in a window the user works in has a soft shine; other windows' are flat.
const QLinearGradient& statusBarGradient(bool active)
{
    // Built on first use and kept for the run, which is why a reference can be returned. The
    // inactive one has two equal stops: a flat colour in the same type.
    static const QLinearGradient activeGradient = verticalGradient(QColor(78, 76, 74), QColor(63, 61, 60));
    static const QLinearGradient inactiveGradient = verticalGradient(QColor(54, 52, 50), QColor(54, 52, 50));
    return active ? activeGradient : inactiveGradient;
}

void printHeading(const char* heading)
{
    const QString dashes(32, QLatin1Char('-'));
    qWarning().noquote() << dashes;
    qWarning().noquote() << heading;
    qWarning().noquote() << dashes;
}

} // namespace

// The dark flag reads mCustomPalette while the members are being initialised, so that member must
// be declared before it. Dark means a window colour whose brightest channel is below 128. Without
// system colours the flag stays false, the application palette is left alone and the dark drawing
// branches are off.
QelMacStyle::QelMacStyle(QApplication*)
    : QProxyStyle(QStringLiteral("Fusion"))
    , mCustomPalette(MacHelper::HasSystemColorPalette)
    , mTallerControls(MacHelper::HasTallerControls)
    , mDarkMode(mCustomPalette && systemColor("windowBackgroundColor").value() < 128)
{
    setObjectName(QStringLiteral("custom macintosh"));
    if (!mCustomPalette)
        return;
    if (mDarkMode)
        setDarkPalette(nullptr);
    else
        setLightPalette(nullptr);
}

QelMacStyle::~QelMacStyle() = default;

// Turns a translucent system colour into the opaque one it would look like over the given
// background; an opaque colour is returned unchanged.
QColor QelMacStyle::blendedColor(const QString& name, MacHelper::Effect effect, QColor background)
{
    QColor color = MacHelper::uiColor(name, effect);
    if (color.alpha() == 255)
        return color;
    const double a = color.alphaF();
    // Per channel: 1.0 at alpha 0.25 over 0.2 gives 1.0 * 0.25 + 0.2 * 0.75 = 0.4.
    const auto blend = [a](float over, float under) { return float(double(over) * a + double(under) * (1 - a)); };
    color.setRgbF(blend(color.redF(), background.redF()), blend(color.greenF(), background.greenF()),
                  blend(color.blueF(), background.blueF()), 1.0f);
    return color;
}

void QelMacStyle::setDarkPalette(QApplication*)
{
    QPalette palette = QGuiApplication::palette();
    // Translucent system colours are meant to lie over a dark window. A light platform palette under a
    // forced dark appearance would turn them into light buttons behind light text, so they go over the
    // dark window colour of the table then.
    QColor background = palette.color(QPalette::Current, QPalette::Window);
    if (background.value() >= 128)
        background = systemColor("windowBackgroundColor");
    // Holds the background by reference, so it must be settled before the first call.
    const auto blended = [&background](const char* name, MacHelper::Effect effect = MacHelper::NoEffect) {
        return blendedColor(QString::fromLatin1(name), effect, background);
    };

    palette.setColor(QPalette::All, QPalette::Window, systemColor("windowBackgroundColor"));
    palette.setColor(QPalette::All, QPalette::WindowText, blended("windowFrameTextColor"));
    const QColor button = blended("controlColor");
    palette.setColor(QPalette::All, QPalette::Button, button);
    palette.setColor(QPalette::All, QPalette::ButtonText, blended("controlTextColor"));
    // The bevel shades derive from the blended button colour. A brightness of 100 gives 150 for
    // Light, 125 for Midlight, 80 for Mid and about 67 for Dark; Shadow, further down, gets 50.
    palette.setColor(QPalette::All, QPalette::Light, button.lighter(150));
    palette.setColor(QPalette::All, QPalette::Midlight, button.lighter(125));
    palette.setColor(QPalette::All, QPalette::Mid, button.darker(125));
    palette.setColor(QPalette::All, QPalette::Dark, button.darker(150));
    // The disabled entries come after those for all groups, which would otherwise overwrite them.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, blended("disabledControlTextColor"));
    palette.setColor(QPalette::Disabled, QPalette::Button, blended("controlColor", MacHelper::Disabled));
    palette.setColor(QPalette::All, QPalette::Base, systemColor("controlBackgroundColor"));
    palette.setColor(QPalette::All, QPalette::Text, systemColor("textColor"));
    palette.setColor(QPalette::Disabled, QPalette::Text, systemColor("disabledControlTextColor"));
    palette.setColor(QPalette::All, QPalette::Link, systemColor("linkColor"));
    palette.setColor(QPalette::All, QPalette::LinkVisited, systemColor("linkColor"));
    palette.setColor(QPalette::All, QPalette::ToolTipBase, systemColor("windowBackgroundColor"));
    palette.setColor(QPalette::All, QPalette::ToolTipText, systemColor("textColor"));
    palette.setColor(QPalette::All, QPalette::Shadow, button.darker(200));
    // This and the alternate base read Text and Base back from the palette being built, so both
    // must follow the lines that set those roles.
    palette.setColor(QPalette::All, QPalette::BrightText, palette.color(QPalette::Current, QPalette::Text).darker(200));
    palette.setColor(QPalette::All, QPalette::AlternateBase,
                     palette.color(QPalette::Current, QPalette::Base).lighter(150));
    QApplication::setPalette(palette);
}

// Replaces just the window and button colours, unblended; the other roles keep what the
// application palette already had.
void QelMacStyle::setLightPalette(QApplication*)
{
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::All, QPalette::Window, systemColor("windowBackgroundColor"));
    palette.setColor(QPalette::All, QPalette::Button, systemColor("controlColor"));
    QApplication::setPalette(palette);
}

// Small line edits are corrected first, in either appearance. After that the light appearance
// leaves everything to Fusion, while the dark one paints the status bar itself and adjusts each
// remaining primitive that comes with a frame option. The option is read at once, so it must not
// be null.
void QelMacStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    const bool small = option->state & State_Small;
    const auto* frameOption = qstyleoption_cast<const QStyleOptionFrame*>(option);

    if (element == PE_PanelLineEdit && small) {
        if (!frameOption)
            return QProxyStyle::drawPrimitive(element, option, painter, widget);
        // The caller's option is const, so the changes go into a copy.
        QStyleOptionFrame frame = *frameOption;
        if (isInComboBox(widget)) {
            if (mDarkMode) {
                // A transparent base lets the combo box's own background show through its field,
                // and the shorter rectangle keeps the panel off its lower edge.
                frame.rect.setBottom(frame.rect.bottom() - 2);
                frame.palette.setBrush(QPalette::All, QPalette::Base, Qt::transparent);
            } else {
                frame.rect.setBottom(frame.rect.bottom() - 1);
            }
        } else if (mTallerControls) {
            frame.rect.setTop(frame.rect.top() - 1);
        }
        return QProxyStyle::drawPrimitive(element, &frame, painter, widget);
    }
    if (!mDarkMode)
        return QProxyStyle::drawPrimitive(element, option, painter, widget);

    if (element == PE_PanelStatusBar) {
        // The window system is asked whether this is the main window; the option's active state is
        // used only when there is no widget to ask about.
        const bool active = widget ? MacHelper::isMacWindowMainWindow(widget->window())
                                   : bool(option->state & State_Active);
        const QRect& rect = option->rect;
        painter->fillRect(rect, statusBarGradient(active));
        // The black line goes along the top edge, over the gradient. Saving keeps its pen from
        // leaking into the caller's later drawing.
        painter->save();
        painter->setPen(QColor(0, 0, 0));
        painter->drawLine(rect.topLeft(), rect.topRight());
        painter->restore();
        return;
    }
    // From here on the appearance is dark. Options of other kinds have no frame to adjust and pass
    // through.
    if (!frameOption)
        return QProxyStyle::drawPrimitive(element, option, painter, widget);

    QStyleOptionFrame frame = *frameOption;
    if (element == PE_PanelLineEdit) {
        if (isInComboBox(widget))
            frame.palette.setBrush(QPalette::All, QPalette::Base, Qt::transparent);
    } else if (element == PE_FrameLineEdit) {
        frame.rect.setTop(frame.rect.top() - 2);
    } else {
        // Reached by every other primitive that carries a frame option, not by line edits: one
        // pixel less at the bottom, and the system's control background as base.
        frame.rect.setBottom(frame.rect.bottom() - 1);
        frame.palette.setBrush(QPalette::All, QPalette::Base, systemColor("controlBackgroundColor"));
    }
    QProxyStyle::drawPrimitive(element, &frame, painter, widget);
}

// Fills a splitter handle with the palette's shadow colour and leaves other controls to Fusion.
// Pen and brush get the same colour so that no outline stands out, and both are put back because
// the painter belongs to the caller.
void QelMacStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    if (element != CE_Splitter)
        return QProxyStyle::drawControl(element, option, painter, widget);
    const QPen pen = painter->pen();
    const QBrush brush = painter->brush();
    const QColor shadow = option->palette.color(QPalette::Shadow);
    painter->setPen(shadow);
    painter->setBrush(shadow);
    painter->drawRects(&option->rect, 1);
    painter->setPen(pen);
    painter->setBrush(brush);
}

// Shifts the rectangles Fusion computes, among them the layout item rectangles by which layouts
// align controls. Small controls are corrected only in the light appearance. At normal size, a
// slider moves by (-3, 0), or by (-3, -2) where controls are taller.
QRect QelMacStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    QRect rect = QProxyStyle::subElementRect(element, option, widget);
    const bool small = option->state & State_Small;
    if (small) {
        if (mDarkMode)
            return rect;
        if (element == SE_LineEditContents) {
            rect.setLeft(rect.left() + 1);
            rect.setBottom(rect.bottom() - 1);
        } else if (element == SE_ComboBoxLayoutItem || element == SE_PushButtonLayoutItem) {
            rect.translate(0, 1);
        }
        return rect;
    }
    if (element == SE_SliderLayoutItem) {
        rect.translate(-3, 0);
        if (mTallerControls)
            rect.translate(0, -2);
    } else if (element == SE_PushButtonLayoutItem && mTallerControls) {
        rect.translate(0, 1);
    }
    return rect;
}

void QelMacStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const
{
    const auto* comboOption = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    // Only small combo boxes are moved; other controls and sizes are drawn as Fusion does.
    if (control != CC_ComboBox || !comboOption || !(option->state & State_Small))
        return QProxyStyle::drawComplexControl(control, option, painter, widget);
    QStyleOptionComboBox combo = *comboOption;
    painter->save();
    if (combo.editable) {
        painter->translate(0, 1.5);
    } else {
        // Shift and widening together add a pixel on each side: a box from x = 0 to 99 becomes 0
        // to 101 and is drawn from -1 to 100.
        painter->translate(-1, -1);
        combo.rect.setRight(combo.rect.right() + 2);
    }
    QProxyStyle::drawComplexControl(control, &combo, painter, widget);
    painter->restore();
}

// Moves the text area to fit the combo box as drawComplexControl paints it. A normal-sized box
// that is not editable keeps its rectangle, and an option of another type counts as not editable.
void QelMacStyle::fixComboBoxTextRect(const QStyleOptionComplex* option, QRect& rect) const
{
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    const bool editable = combo && combo->editable;
    if (option->state & State_Small) {
        // Left, top and right move by 1 and the bottom by 3, so the area shifts right and down and
        // grows two pixels taller.
        if (editable)
            rect.adjust(1, 1, 1, 3);
        else
            rect.translate(0, -2);
    } else if (editable) {
        rect.translate(1, 0);
    }
}

// Two things are corrected after Fusion has answered: the text area of combo boxes, and the arrows
// of small spin boxes, which go two pixels to the right.
QRect QelMacStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                  const QWidget* widget) const
{
    QRect rect = QProxyStyle::subControlRect(control, option, subControl, widget);
    if (control == CC_ComboBox && subControl == SC_ComboBoxEditField)
        fixComboBoxTextRect(option, rect);
    else if (control == CC_SpinBox && (subControl == SC_SpinBoxUp || subControl == SC_SpinBoxDown)
             && (option->state & State_Small))
        rect.translate(2, 0);
    return rect;
}

// Unlike the drawing functions, this one accepts a null option, which counts as normal size. A
// small spin box keeps Fusion's width but gets a fixed height, and a splitter handle is 2 pixels
// thick in either direction. Where controls are taller, a slider of height 20 becomes 26, or 29
// when small.
QSize QelMacStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                                    const QWidget* widget) const
{
    QSize size = QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    const bool small = option && (option->state & State_Small);
    if (type == CT_SpinBox && small)
        size.setHeight(20);
    else if (type == CT_Splitter)
        size = QSize(2, 2);
    else if (type == CT_Slider && mTallerControls)
        size.setHeight(size.height() + 6 + (small ? 3 : 0));
    return size;
}

int QelMacStyle::layoutSpacing(QSizePolicy::ControlType control1, QSizePolicy::ControlType control2,
                               Qt::Orientation orientation, const QStyleOption* option, const QWidget* widget) const
{
    // The parent of the widget asking decides, not the widget itself: directly inside a
    // GSideBarBoxAdvanced, items stand 12 pixels apart in a row and touch in a column.
    if (widget && qobject_cast<const GSideBarBoxAdvanced*>(widget->parentWidget()))
        return orientation == Qt::Horizontal ? 12 : 0;
    return QProxyStyle::layoutSpacing(control1, control2, orientation, option, widget);
}

void QelMacStyle::printAppPalette()
{
    printHeading("QT-PALETTE");
    const QPalette palette = QGuiApplication::palette();
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        qWarning().noquote() << roles.valueToKey(role)
                             << palette.color(QPalette::Current, QPalette::ColorRole(role)).name(QColor::HexArgb);
    qWarning().noquote() << QString(32, QLatin1Char('-'));
}

void QelMacStyle::printMacPalette()
{
    printHeading("MAC-PALETTE");
    // Alpha is printed as well, since system colours can be translucent; these are the values
    // before any blending.
    for (const QString& name : MacHelper::systemColorNames())
        qWarning().noquote() << name << MacHelper::uiColor(name, MacHelper::NoEffect).name(QColor::HexArgb);
    qWarning().noquote() << QString(32, QLatin1Char('-'));
}

// Opens a window with the same set of controls in normal and in small size, to compare the
// corrections side by side. The window has no parent and deletes itself when closed, so the
// returned pointer is valid only until then.
QWidget* QelMacStyle::showTestWidget()
{
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Style test"));
    auto* grid = new QGridLayout(window);
    for (int row = 0; row < 2; ++row) {
        const bool small = row == 1;
        QList<QWidget*> samples;
        samples << new QLabel(small ? QStringLiteral("Small") : QStringLiteral("Normal"));
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("One"), QStringLiteral("Two")});
        auto* editableCombo = new QComboBox;
        editableCombo->setEditable(true);
        editableCombo->addItems({QStringLiteral("Three"), QStringLiteral("Four")});
        auto* doubleSpin = new QDoubleSpinBox;
        doubleSpin->setValue(1.5);
        samples << combo << editableCombo << new QPushButton(QStringLiteral("Button"))
                << new QLineEdit(QStringLiteral("Text")) << new QSpinBox << doubleSpin << new QSlider(Qt::Horizontal)
                << new QCheckBox(QStringLiteral("Check"));
        for (int column = 0; column < samples.size(); ++column) {
            // On macOS this attribute puts State_Small into the style options, so the second row
            // runs through the branches for small controls.
            samples[column]->setAttribute(Qt::WA_MacSmallSize, small);
            // Adding a sample to the layout makes it a child of the window, which then deletes it.
            grid->addWidget(samples[column], row, column);
        }
    }
    window->show();
    return window;
}

} // namespace vx
