#pragma once

#include "qel_tools/widgets/DragDropHelper.h"

#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

class QStackedWidget;

namespace vx {

class ElidedLabel;
class InputTexturesView;
class ItemSelectionModel;
class Project;
class Property;
class StartupScreen;

// The middle pane of the project window: a title line over the start screen (until the window's first
// selection change), the texture cards of the selection, or an empty page while nothing is selected.
// Files dropped onto it, and files the cards do not take, are reported for adding as models.
class CenterView : public QWidget
{
    Q_OBJECT

public:
    CenterView(QWidget* parent, ItemSelectionModel* selection);
    ~CenterView() override;

    void setProject(const QSharedPointer<Project>& project);
    // "Textures", or "Textures of " followed by the text (which shows names as WidgetText::shown does).
    void setHeader(const QString& text);
    void modelSelectionChanged(const QSet<Property*>& oldSelection, const QSet<Property*>& newSelection);

    ElidedLabel* titleLabel() const { return mTitle; }
    QStackedWidget* pages() const { return mPages; }
    StartupScreen* startupScreen() const { return mStartupScreen; }
    QWidget* emptyPage() const { return mEmptyPage; }
    InputTexturesView* texturesView() const { return mTexturesView; }

signals:
    void filesDropped(const QStringList& filePaths);
    // For the window's status bar (InputTexturesView::statusText).
    void statusText(const QString& text);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    DragDropHelper mDragDrop;
    ElidedLabel* mTitle;
    QStackedWidget* mPages;
    StartupScreen* mStartupScreen;
    QWidget* mEmptyPage;
    InputTexturesView* mTexturesView;
};

} // namespace vx
