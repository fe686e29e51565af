#pragma once

#include "qel_tools/widgets/typed/GPropertyLink.h"

#include <QFontComboBox>

class QFrame;
class QGroupBox;

namespace vx {

class GPopupIcon;

// A font chooser bound to a font-family property. It follows the property and never writes it. A
// validation error shows as red text with the validation icon inside the field's right end; typing
// clears it again as long as validate() accepts the text.
class GFontComboBox : public QFontComboBox
{
    Q_OBJECT

public:
    explicit GFontComboBox(QFrame* parent);
    explicit GFontComboBox(QWidget* parent);
    explicit GFontComboBox(QGroupBox* parent);

    void setError(const QString& error);
    QString errorText() const { return mErrorText; }
    bool isValid() const { return mErrorText.isEmpty(); }
    void updateMargins();
    void updateButtonPositions();
    void connectToProperty(QObject* object, const char* property);
    GPopupIcon* popupIcon() const { return mIcon; }

public slots:
    // For subclasses.
    virtual void indexChanged(int index);
    // Takes the family with the default size, weight and no italic; the same family changes nothing.
    void setValue(const QString& family);

protected slots:
    virtual void doValidate(const QString& text);

protected:
    // True: the text is acceptable. A subclass that refuses sets its own error.
    virtual bool validate(const QString& text);

    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void initGFontComboBox();

    QString mErrorText;
    GPopupIcon* mIcon = nullptr;
    GPropertyLink mLink;
};

} // namespace vx
