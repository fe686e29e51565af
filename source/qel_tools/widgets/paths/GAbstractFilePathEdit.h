#pragma once

#include "qel_tools/core/GFileName.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>

namespace vx {

class GImageButton;
class GLineEdit;

// What the file and the folder edit have in common: a path that can be set and read, and one signal
// for its changes, so that code holding either treats them alike.
class GAbstractFilePathEdit : public QWidget
{
    Q_OBJECT

public:
    explicit GAbstractFilePathEdit(QWidget* parent);

    virtual void setDialogTitle(const QString& title) = 0;
    virtual GFileName value() const = 0;
    // The field that shows and takes the path.
    virtual GLineEdit* lineEdit() const = 0;

    // The folder remembered for a bound property name under "last_<name>"; empty when none is.
    static QString rememberedFolder(const QByteArray& propertyName);
    static void rememberFolder(const QByteArray& propertyName, const QString& folder);

public slots:
    virtual void setValue(const vx::GFileName& path) = 0;

signals:
    void valueChanged(vx::GFileName value);

protected:
    // Lays out the field and its folder button in one row; the edit hands its focus to the field.
    void buildRow(GLineEdit* lineEdit, GImageButton* button);
    // The folder button; its tool tip is translated in the given class context.
    static GImageButton* createChooserButton(QWidget* parent, const char* context);

    // A Qt property of another object that follows the path (connectToProperty).
    struct Binding
    {
        QPointer<QObject> object;
        QByteArray propertyName;

        bool isNamed() const { return !propertyName.isEmpty(); }
        GFileName read() const;
        // Writes the path, when an object is still bound; compared first only when asked to.
        void write(const GFileName& path, bool onlyWhenDifferent) const;
    };
    // Stores the binding, shows the property's value and follows its notify signal; a property
    // without a fitting notify signal leaves the critical log line and keeps the value read now.
    void bind(Binding& binding, QObject* object, const char* propertyName);
};

} // namespace vx
