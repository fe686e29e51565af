#pragma once

#include "qel_tools/widgets/containers/GSideBarBox.h"

#include <QList>

namespace vx {

// A side-bar box whose advanced widgets stay hidden until the user opens its title. Each concrete box
// names its advanced widgets.
class GSideBarBoxAdvanced : public GSideBarBox
{
    Q_OBJECT
public:
    static constexpr const char* ShouldHideProperty = "GSideBarBoxAdvanced::shouldHideWidget";
    static constexpr const char* DisplayAlwaysProperty = "GSideBarBoxAdvanced::displayAlways";

    explicit GSideBarBoxAdvanced(const QString& title, QWidget* parent = nullptr);

    virtual QList<QWidget*> advancedWidgets() const = 0;
    void setDisplayAlways(QWidget* widget, bool always);
    void recalculateLayout();
    bool showsAdvancedFeatures() const { return mShowAdvanced; }

public slots:
    void setShowAdvancedFeatures(bool show = true);
    void setWidgetVisible(QWidget* widget, bool isVisible);

private:
    bool mShowAdvanced = false;
};

} // namespace vx
