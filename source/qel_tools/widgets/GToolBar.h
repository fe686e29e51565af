#pragma once

#include <QPointer>
#include <QSize>
#include <QString>

class QMainWindow;
class QToolBar;

namespace vx {

class GAction;

// The project window's tool bar: a fixed bar at the top of the window that takes actions in the order
// added, fixed and flexible spaces, and an icon size. The user cannot move, float or hide it.
class GToolBar
{
public:
    // Width of one fixed space; a fixed separator is two of them.
    static constexpr int FixedSpaceWidth = 12;

    GToolBar(const QString& identifier, QMainWindow* window);
    virtual ~GToolBar();
    GToolBar(const GToolBar&) = delete;
    GToolBar& operator=(const GToolBar&) = delete;

    void addAction(GAction* action);
    // A flexible space pushes what follows to the far end; a fixed one leaves a gap of two fixed spaces.
    void addSeparator(bool flexible);
    void setIconSize(const QSize& size);

    QToolBar* toolBar() const { return mToolBar; }

private:
    void addSpace(bool flexible);

    QPointer<QToolBar> mToolBar;
};

} // namespace vx
