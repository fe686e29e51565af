#pragma once

#include <QList>
#include <QScrollArea>

class QSplitter;
class QVBoxLayout;

namespace vx {

class GSettings;
class GSideBarBox;

// A scrollable column of side-bar boxes, stacked in a splitter or a plain column, whose open boxes and
// splitter positions can be kept in the settings.
class GSideBar : public QScrollArea
{
    Q_OBJECT
public:
    explicit GSideBar(QWidget* parent = nullptr, bool useSplitter = false);

    void addSideBarBox(GSideBarBox* box);
    void addStretch();
    // Extra widgets sit at the bottom and are not part of the kept state.
    void addWidget(QWidget* widget);
    QList<GSideBarBox*> boxes() const { return mBoxes; }
    QSplitter* splitter() const { return mSplitter; }

    // Keys are relative to the accessor's open group.
    void saveWidgetState(GSettings& settings) const;
    void restoreWidgetState(const GSettings& settings);

    QSize minimumSizeHint() const override;

private slots:
    void onScroll(int);

private:
    QSplitter* mSplitter = nullptr;
    QVBoxLayout* mLayout = nullptr;
    QList<GSideBarBox*> mBoxes;
};

} // namespace vx
