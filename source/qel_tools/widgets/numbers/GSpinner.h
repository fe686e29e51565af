#pragma once

#include <QList>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace vx {

// A small busy indicator: an 18-pixel square showing a spinner image turning in 20-degree steps.
class GSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit GSpinner(QWidget* parent);

    // The image painted next; -1 while stopped.
    int frame() const { return mFrame; }
    int frameCount() const { return int(mFrames.size()); }
    bool isRunning() const { return mTimer.isActive(); }

public slots:
    // A running spinner keeps its phase.
    void start();
    void stop();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int mFrame = -1;
    int mSize = 18;
    QTimer mTimer;
    QList<QPixmap> mFrames;
};

} // namespace vx
