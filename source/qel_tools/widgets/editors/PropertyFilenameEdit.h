#pragma once

#include "qel_tools/widgets/editors/PropertyEditT.h"
#include "qel_tools/widgets/paths/GAbstractFilePathEdit.h"

#include <QPointer>

namespace vx {

class PropertyDescriptionFilename;

// A path property: a folder edit when the description names a folder, a file edit (save dialog)
// otherwise. Typed and chosen paths go to every selected property as one step.
//
// The path edits announce every text they are given, the editor's own display updates included. Those
// announcements never reach the properties: while the editor refreshes nothing is written, and while
// it shows differing values the empty text it shows stands for "leave them as they are" until the
// user writes a path of their own. A relative path is made absolute before it is stored; the field keeps
// the user's text while they type and shows the stored path once they leave it.
class PropertyFilenameEdit : public PropertyEditT<PropertyFilename, GFileName>
{
public:
    PropertyFilenameEdit(QWidget* parent, PropertyDescriptionFilename* description, GProject* project);
    ~PropertyFilenameEdit() override;

    QWidget* widget() override;
    GAbstractFilePathEdit* pathEdit() const { return mPathEdit; }
    void disableWidget() override;
    void setMultiState() override;
    void displayValue() override;

    // The path edit reported a path: typed or chosen, it is stored absolute (GProject::absoluteEntry).
    void valueChanged(const GFileName& path);

private:
    // The field has the focus and its text is what the user is typing towards path.
    bool isBeingTyped(const GFileName& path) const;
    // Shows path, marking the path edit's announcements of it as the editor's own.
    void show(const GFileName& path, const QString& placeholder, bool enabled);

    QPointer<GAbstractFilePathEdit> mPathEdit;
    bool mRefreshing = false;
    bool mShowsMultipleValues = false;
};

} // namespace vx
