#pragma once

#include <QGraphicsScene>

namespace vx {

// The scene an editor view expects: hooks the view calls on resize, enter, leave and zoom.
class EditorScene : public QGraphicsScene
{
    Q_OBJECT
public:
    EditorScene()
        : QGraphicsScene(nullptr)
    {
    }

    virtual void setEditorSize(const QSize&) { }
    virtual void enter() { }
    virtual void leave() { }

public slots:
    virtual void scaleFactorChanged(float) { }
};

} // namespace vx
