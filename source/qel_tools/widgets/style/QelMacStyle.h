#pragma once

#include "platform/desktop/MacHelper.h"

#include <QProxyStyle>

class QApplication;
class QStyleOptionComplex;

namespace vx {

// The application's widget style: Fusion with the desktop's named system colours as palette (a full dark
// palette in the dark appearance, window and button colours otherwise) and a few corrections of control
// geometry and drawing that keep small controls, splitters and the status bar in line with the rest of the
// look. The appearance is sampled once, when the style is made.
class QelMacStyle : public QProxyStyle
{
public:
    // The argument is not used; the palette goes to the application as a whole.
    explicit QelMacStyle(QApplication* application = nullptr);
    ~QelMacStyle() override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    int layoutSpacing(QSizePolicy::ControlType control1, QSizePolicy::ControlType control2, Qt::Orientation orientation,
                      const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;

    bool isDarkMode() const { return mDarkMode; }

    void fixComboBoxTextRect(const QStyleOptionComplex* option, QRect& rect) const;
    // A translucent system colour made opaque over the given background; opaque ones come back unchanged.
    static QColor blendedColor(const QString& name, MacHelper::Effect effect, QColor background);
    static void setDarkPalette(QApplication* application);
    static void setLightPalette(QApplication* application);

    // Diagnostics for comparing the style with the system by eye; nothing in the program calls them.
    static void printAppPalette();
    static void printMacPalette();
    // A window of sample controls in a normal and a small row; it deletes itself when closed.
    static QWidget* showTestWidget();

private:
    const bool mCustomPalette;
    const bool mTallerControls;
    const bool mDarkMode;
};

} // namespace vx
