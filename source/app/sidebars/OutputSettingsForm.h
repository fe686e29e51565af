#pragma once

#include "qel_tools/property/Observable.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class GProject;
class PropertyDescription;
class PropertyEdit;
class PropertyFilename;
class PropertyStruct;
class QLabel;
class QLineEdit;
class QWidget;

// The output settings as a form: one labelled row per description, each with the kit's editor for
// its kind (enumeration, integer, boolean), bound to the like-named member of one struct. A folder
// row shows its path read-only; the side bar's folder dialog is where it is chosen.
class OutputSettingsForm : public Observer
{
public:
    OutputSettingsForm(QWidget* parent, const QList<PropertyDescription*>& descriptions, GProject* project);
    ~OutputSettingsForm() override;

    // Binds every row to the member of the struct with the row's name; null unbinds them all.
    void setProperty(PropertyStruct* object);
    // Shows or hides the label and the editor of the named row; an unknown name changes nothing.
    void setSubWidgetVisible(const QString& name, bool visible);
    // Null once the widget has been destroyed.
    QWidget* widget() const { return mWidget; }

    void observedObjectChanged(const Observable* changed) override;

private:
    struct Row
    {
        QString name;
        QLabel* label = nullptr;
        QWidget* editorWidget = nullptr;
        std::unique_ptr<PropertyEdit> edit; // null for a folder row
    };

    void showFolder();

    QPointer<QWidget> mWidget;
    QList<std::shared_ptr<Row>> mRows;
    QPointer<QLineEdit> mFolderLine;
    QString mFolderName;
    PropertyFilename* mFolder = nullptr;
};
