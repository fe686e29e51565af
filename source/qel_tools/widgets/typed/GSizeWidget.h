/*
 * Declares a widget that joins two integer combo boxes, a label and an icon into one editor for a
 * QSize. The value goes in whole through setValue() or one side at a time through setWidth() and
 * setHeight(), and sizeChanged() carries it out. QWidget has to stay first among the bases,
 * because moc expects the QObject base there.
 */
#pragma once

#include "qel_tools/widgets/typed/GPropertyLink.h"
#include "qel_tools/widgets/validation/GPluggableValidator.h"

#include <QSize>
#include <QWidget>

class QLabel;

namespace vx {

class GIntComboBox;
class GPopupIcon;

// A width-by-height editor offering the powers of two from 32 to 16384, optionally square and
// optionally mirroring a QSize property.
class GSizeWidget : public QWidget, public GPluggableValidator<QSize>
{
    Q_OBJECT

public:
    explicit GSizeWidget(QWidget* parent);

    QSize value() const;
    void connectToProperty(QObject* object, const char* name);
    GValidationStateList validateSize(QWidget* widget, int value);
    void setError(const QString& message);

    GIntComboBox* widthEditor() const { return mWidth; }
    GIntComboBox* heightEditor() const { return mHeight; }
    GPopupIcon* popupIcon() const { return mIcon; }

signals:
    void sizeChanged(QSize size);

public slots:
    void setValue(QSize p);
    void coordinateChanged();
    // The type is spelled with its namespace because string-based connections compare the written
    // signature, and callers outside vx would otherwise not match it.
    void setError(vx::GValidationStateList error);
    void setWidthError(vx::GValidationStateList error);
    void setHeightError(vx::GValidationStateList error);
    void setWidthEnabled(bool enabled);
    void setHeightEnabled(bool enabled);
    void setWidthVisible(bool visible);
    void setHeightVisible(bool visible);
    void setAllowEmpty(bool allow);
    void setHeight(int value);
    void setWidth(int value);
    void validate();
    void setSquared(bool squared);
    void reValidate();

private:
    GIntComboBox* createEditor();

    GIntComboBox* mWidth = nullptr;
    QLabel* mTimes = nullptr;
    GIntComboBox* mHeight = nullptr;
    GPopupIcon* mIcon = nullptr;
    bool mAllowEmpty = false;
    bool mSquared = false;
    bool mUpdating = false;
    // Held by value, so its full type is needed here, while the editors and the icon are pointers
    // and get by with forward declarations.
    GPropertyLink mLink;
};

} // namespace vx
