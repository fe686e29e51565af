/*
 * Keeps a widget in step with its bound properties and brackets writes to several of them in one
 * undo macro. setProperties moves the observer registration to the new selection and refreshes at
 * once; later announcements raise a flag and queue one updateWidget, which picks the widget's
 * state.
 */
#include "qel_tools/widgets/editors/PropertyEdit.h"

#include "qel_tools/property/GProject.h"
#include "qel_tools/property/Property.h"
#include "qel_tools/property/PropertyDescription.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

namespace vx {

PropertyEdit::PropertyEdit(PropertyDescription* description, GProject* project)
    : mProject(project)
    , mDescription(description)
    , mMultipleValuesText(QCoreApplication::translate("PropertyEdit", "multiple values"))
{
}

PropertyEdit::~PropertyEdit() = default;

void PropertyEdit::setProperties(QList<Property*> properties)
{
    // The old list is released before the new one is registered, so a property in both ends up
    // registered.
    for (Property* property : std::as_const(mProperties))
        property->unregister(this);
    for (Property* property : std::as_const(properties))
        property->registerObserver(this);
    mProperties = properties;
    updateWidget();
}

void PropertyEdit::updateWidget()
{
    // The empty case must come first: PropertyEditT reports an empty binding as identical, and its
    // value() reads the first element.
    if (mProperties.isEmpty())
        disableWidget();
    else if (allValuesIdentical())
        displayValue();
    else
        setMultiState();
    mRefreshPending = false;
}

void PropertyEdit::observedObjectChanged(const Observable*)
{
    if (mRefreshPending)
        return;
    mRefreshPending = true;
    // Bound to this object, so the refresh is dropped with an editor destroyed before it fires.
    QTimer::singleShot(0, Qt::PreciseTimer, this, [this] { updateWidget(); });
}

void PropertyEdit::setToolTip()
{
    QWidget* w = widget();
    if (w && mDescription && !mDescription->description().isEmpty())
        w->setToolTip(mDescription->description());
}

QString PropertyEdit::undoText() const
{
    return QStringLiteral("'%1' change").arg(mDescription ? mDescription->displayName() : QString());
}

void PropertyEdit::beginGroup(const QList<Property*>& changed)
{
    // endGroup repeats this choice, so the macro is closed on the stack where it was opened.
    GProject* project = mProject ? mProject : changed.first()->project();
    if (!project)
        return;
    QList<const Observable*> observables;
    for (Property* property : changed)
        observables.append(property);
    // Three properties displayed as Width give the text "'Width' change (3x)".
    project->undoStack()->beginMacroAndDeferAnnouncements(undoText() + QStringLiteral(" (%1x)").arg(changed.size()),
                                                          observables);
}

void PropertyEdit::endGroup(const QList<Property*>& changed)
{
    GProject* project = mProject ? mProject : changed.first()->project();
    if (project)
        project->undoStack()->endMacroAndExecuteAnnouncements();
}

} // namespace vx
