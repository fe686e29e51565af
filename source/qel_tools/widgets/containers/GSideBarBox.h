#pragma once

#include <QWidget>

class QLayout;
class QVBoxLayout;

namespace vx {

class GExpandingTitle;

// A titled section of a side bar: an expanding title above one exchangeable panel.
class GSideBarBox : public QWidget
{
public:
    explicit GSideBarBox(const QString& title, QWidget* parent = nullptr);

    // Deletes the panel shown so far; the box owns the new one.
    void setPanel(QWidget* panel);
    QWidget* panel() const { return mPanel; }
    void setPanelLayout(QLayout* layout);
    QLayout* panelLayout() const;

    void setTitle(const QString& title);
    QString title() const;
    void setExpandable(bool expandable);
    GExpandingTitle* expandingTitle() const { return mTitle; }

    // Diagnostic hook for grid-laid panels; silent in this program.
    void printMinimumSizes() const { }

private:
    GExpandingTitle* mTitle;
    QWidget* mPanel = nullptr;
    QVBoxLayout* mLayout;
};

} // namespace vx
