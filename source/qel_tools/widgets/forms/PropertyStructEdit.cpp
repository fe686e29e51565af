/*
 * Builds a grid with a label and an editor per description and later spreads the bound structs
 * over those editors by property name. The name, editor and label lists grow together, so one row
 * number serves all three and the grid. Building can recurse: createEditor may make a
 * PropertyReferenceEdit, which holds a PropertyStructEdit for the members of its preset type,
 * which calls createEditor again.
 */
#include "qel_tools/widgets/forms/PropertyStructEdit.h"

#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyStruct.h"
#include "qel_tools/widgets/editors/PropertyBoolEdit.h"
#include "qel_tools/widgets/editors/PropertyColorEdit.h"
#include "qel_tools/widgets/editors/PropertyDoubleEdit.h"
#include "qel_tools/widgets/editors/PropertyEnumEdit.h"
#include "qel_tools/widgets/editors/PropertyFilenameEdit.h"
#include "qel_tools/widgets/editors/PropertyIntEdit.h"
#include "qel_tools/widgets/editors/PropertyPointFEdit.h"
#include "qel_tools/widgets/editors/PropertyStringEdit.h"
#include "qel_tools/widgets/editors/PropertyUnsignedIntEdit.h"
#include "qel_tools/widgets/editors/PropertyVector3DEdit.h"
#include "qel_tools/widgets/forms/PropertyReferenceEdit.h"

#include <QGridLayout>
#include <QLabel>
#include <QWidget>

namespace vx {

namespace {

// Tries one row of the kind table: the editor E when the description is of class D.
template <class D, class E>
bool tryKind(QSharedPointer<PropertyEdit>& made, QWidget* parent, PropertyDescription* description, GProject* project)
{
    if (made)
        return true;
    // A failed cast leaves made empty, so the caller's || chain goes on to the next kind.
    if (auto* typed = dynamic_cast<D*>(description))
        made = QSharedPointer<PropertyEdit>(new E(parent, typed, project));
    return bool(made);
}

} // namespace

QSharedPointer<PropertyEdit> PropertyStructEdit::createEditor(QWidget* parent, PropertyDescription* description,
                                                              GProject* project)
{
    QSharedPointer<PropertyEdit> made;
    if (!description)
        return made;
    // The first matching kind decides; sizes and preset types have no editor.
    tryKind<PropertyDescriptionBool, PropertyBoolEdit>(made, parent, description, project)
        || tryKind<PropertyDescriptionDouble, PropertyDoubleEdit>(made, parent, description, project)
        || tryKind<PropertyDescriptionEnum, PropertyEnumEdit>(made, parent, description, project)
        || tryKind<PropertyDescriptionFilename, PropertyFilenameEdit>(made, parent, description, project)
        || tryKind<PropertyDescriptionUnsignedInt, PropertyUnsignedIntEdit>(made, parent, description, project)
        || tryKind<PropertyDescriptionInt, PropertyIntEdit>(made, parent, description, project)
        || tryKind<PropertyDescriptionString, PropertyStringEdit>(made, parent, description, project)
        || tryKind<PropertyDescriptionColor, PropertyColorEdit>(made, parent, description, project)
        || tryKind<PropertyDescriptionPointF, PropertyPointFEdit>(made, parent, description, project)
        || tryKind<PropertyDescriptionVector3D, PropertyVector3DEdit>(made, parent, description, project)
        || tryKind<PropertyDescriptionReference, PropertyReferenceEdit>(made, parent, description, project);
    return made;
}

PropertyStructEdit::PropertyStructEdit(QWidget* parent, QList<PropertyDescription*> descriptions, GProject* project)
    : mFormWidget(new QWidget(parent))
{
    auto* grid = new QGridLayout(mFormWidget);
    grid->setVerticalSpacing(3);
    // The labels keep their width; the editors take all the spare room.
    grid->setColumnStretch(1, 100);
    // Counts the rows really built, not the descriptions: for a bool, a size and a string, the
    // string lands in row 1.
    int row = 0;
    for (PropertyDescription* description : std::as_const(descriptions)) {
        QSharedPointer<PropertyEdit> editor;
        try {
            editor = createEditor(mFormWidget, description, project);
        } catch (...) {
            // A reference without its preset collection: no half-built form stays with the parent.
            mEditors.clear();
            // The destructor does not run when the constructor throws, so the form is deleted
            // here.
            delete mFormWidget.data();
            throw;
        }
        // A null description or a kind without an editor takes up no row and no name, so
        // setProperties does not look that member up.
        if (!editor)
            continue;
        auto* label = new QLabel(description->displayName(), mFormWidget);
        if (dynamic_cast<PropertyDescriptionReference*>(description)) {
            // Lines up with the first line of the taller nested editor.
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setContentsMargins(0, 5, 0, 0);
        }
        grid->addWidget(label, row, 0);
        grid->addWidget(editor->widget(), row, 1);
        mPropertyNames.append(description->propertyName());
        mEditors.append(editor);
        mLabels.append(label);
        ++row;
    }
}

PropertyStructEdit::~PropertyStructEdit()
{
    // The editors are released before the form that holds their widgets; the labels are its
    // children and go with it. A form its Qt parent has already deleted reads as null here.
    mEditors.clear();
    delete mFormWidget.data();
}

QWidget* PropertyStructEdit::widget()
{
    return mFormWidget;
}

// Turns a list of structs into a list of members per row: for structs A and B and rows x and y,
// row 0 gets A.x and B.x, row 1 gets A.y and B.y. An empty list hands each editor an empty list,
// which is how PropertyReferenceEdit unbinds its form.
void PropertyStructEdit::setProperties(QList<PropertyStruct*> structs)
{
    for (int row = 0; row < mEditors.size(); ++row) {
        QList<Property*> members;
        for (PropertyStruct* bound : std::as_const(structs))
            members.append(bound->property(mPropertyNames.at(row)));
        mEditors.at(row)->setProperties(members);
    }
}

// The pointer must not be null, as its members are looked up for each row; to unbind, pass an
// empty list to setProperties.
void PropertyStructEdit::setProperty(PropertyStruct* propertyStruct)
{
    setProperties({propertyStruct});
}

void PropertyStructEdit::setSubWidgetVisible(const QString& propertyName, bool visible)
{
    // A name without a row, be it unknown or of a kind without an editor, gives -1 and changes
    // nothing.
    const int row = int(mPropertyNames.indexOf(propertyName));
    // The labels went with a form its parent deleted.
    if (row < 0 || !mFormWidget)
        return;
    if (QWidget* editorWidget = mEditors.at(row)->widget())
        editorWidget->setVisible(visible);
    mLabels.at(row)->setVisible(visible);
}

} // namespace vx
