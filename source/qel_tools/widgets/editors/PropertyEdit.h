#pragma once

#include "qel_tools/property/Observable.h"

#include <QList>
#include <QObject>
#include <QString>

class QWidget;

namespace vx {

class GProject;
class Property;
class PropertyDescription;

// Binds one widget to the same-named property of every selected object. The widget shows the common
// value, a "multiple values" state or, with nothing bound, a disabled state; change announcements of
// the bound properties are folded into one refresh on the next turn of the event loop, so a widget is
// never rebuilt inside the code that changed a value.
class PropertyEdit : public QObject, public Observer
{
    Q_OBJECT

public:
    // The project receives the undo macro of an edit over several properties; it may be null for an
    // editor that is never bound to more than one property at a time.
    PropertyEdit(PropertyDescription* description, GProject* project);
    ~PropertyEdit() override;

    // Refreshes the widget at once.
    virtual void setProperties(QList<Property*> properties);
    virtual QWidget* widget() = 0;
    virtual bool allValuesIdentical() const = 0;
    virtual void disableWidget() = 0;
    virtual void setMultiState() = 0;
    virtual void displayValue() = 0;
    virtual void updateWidget();
    void observedObjectChanged(const Observable* observable) override;

    QList<Property*> properties() const { return mProperties; }
    PropertyDescription* description() const { return mDescription; }
    GProject* project() const { return mProject; }
    bool refreshPending() const { return mRefreshPending; }

protected:
    // The description text becomes the widget's tool tip; constructors call it once the widget exists.
    void setToolTip();
    // Clears the pending flag for editors that replace updateWidget.
    void refreshDone() { mRefreshPending = false; }
    // "'<display name>' change"
    QString undoText() const;
    const QString& multipleValuesText() const { return mMultipleValuesText; }

    // Runs write on each of the given properties; more than one is grouped into one undo macro whose
    // text carries their count, with their announcements deferred to its end.
    template <class Write>
    void writeGrouped(const QList<Property*>& changed, Write write);

private:
    void beginGroup(const QList<Property*>& changed);
    void endGroup(const QList<Property*>& changed);

    GProject* mProject;
    QList<Property*> mProperties;
    PropertyDescription* mDescription;
    bool mRefreshPending = false;
    QString mMultipleValuesText;
};

template <class Write>
void PropertyEdit::writeGrouped(const QList<Property*>& changed, Write write)
{
    if (changed.isEmpty())
        return;
    if (changed.size() == 1) {
        write(0, changed.first());
        return;
    }
    beginGroup(changed);
    try {
        for (int i = 0; i < changed.size(); ++i)
            write(i, changed.at(i));
    } catch (...) {
        // The macro is closed even when a setter fails, so the stack stays usable.
        endGroup(changed);
        throw;
    }
    endGroup(changed);
}

} // namespace vx
