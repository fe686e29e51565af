#pragma once

#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

class QLabel;
class QWidget;

namespace vx {

class GProject;
class PropertyDescription;
class PropertyEdit;
class PropertyStruct;

// A form generated from a struct's descriptions: one labelled row per description whose kind has an
// editor, each row bound to the same-named member of every selected struct. The shape is fixed once
// built; only the binding and the rows' visibility change.
class PropertyStructEdit
{
public:
    // The project may be null when the form is only ever bound to one struct at a time. A reference
    // description whose preset collection the project lacks throws ErrorDoesNotExist; nothing is left.
    PropertyStructEdit(QWidget* parent, QList<PropertyDescription*> descriptions, GProject* project);
    virtual ~PropertyStructEdit();
    PropertyStructEdit(const PropertyStructEdit&) = delete;
    PropertyStructEdit& operator=(const PropertyStructEdit&) = delete;

    // Null once the form's Qt parent has deleted it.
    virtual QWidget* widget();

    // Binds row by row; a struct without a member of a row's name throws ErrorDoesNotExist, a member
    // of another kind ErrorTypeConflict, and the rows from that one on keep their previous binding.
    void setProperties(QList<PropertyStruct*> structs);
    void setProperty(PropertyStruct* propertyStruct);
    // The first row of that property name; a hidden row takes no space.
    void setSubWidgetVisible(const QString& propertyName, bool visible);

    // The editor made for a description's kind, or null for kinds without one (sizes, presets).
    static QSharedPointer<PropertyEdit> createEditor(QWidget* parent, PropertyDescription* description,
                                                     GProject* project);

    int rowCount() const { return int(mEditors.size()); }
    PropertyEdit* editor(int row) const { return mEditors.at(row).data(); }
    QLabel* label(int row) const { return mLabels.at(row); }

private:
    QList<QString> mPropertyNames;
    QPointer<QWidget> mFormWidget;
    QList<QSharedPointer<PropertyEdit>> mEditors;
    QList<QLabel*> mLabels;
};

} // namespace vx
