#pragma once

#include "qel_tools/widgets/GIcon.h"

#include <QPushButton>

namespace vx {

// A push button that draws a kit icon with its text below it or beside it; the style draws only the bevel.
class GStyledImageTextButton : public QPushButton
{
public:
    explicit GStyledImageTextButton(QWidget* parent = nullptr);
    GStyledImageTextButton(const QString& text, const GIcon& icon, QSize iconSize, QWidget* parent = nullptr);

    void setIcon(const GIcon& icon, const QSize& size);
    void setIcon(const QIcon& icon);
    void setIconSize(const QSize& size);
    QSize iconSize() const { return mIconSize; }
    void setHorizontalLayout(bool horizontal);
    bool horizontalLayout() const { return mHorizontalLayout; }

    QSize sizeHint() const override;

protected:
    void initStyleOption(QStyleOptionButton* option) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int Padding = 20;
    static constexpr int Spacing = 10;

    GIcon mIcon;
    QSize mIconSize;
    bool mHorizontalLayout = false;
};

} // namespace vx
