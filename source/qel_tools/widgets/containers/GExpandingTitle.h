#pragma once

#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace vx {

class GTextButton;

// The painted title row of a side-bar box: a disclosure triangle, the title text and optional buttons.
class GExpandingTitle : public QWidget
{
    Q_OBJECT
public:
    explicit GExpandingTitle(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // Changes the triangle without telling anyone; a click is what emits toggleDetails.
    void setShowDetails(bool showDetails);
    bool showDetails() const { return mShowDetails; }
    void setExpandible(bool expandible);
    bool isExpandible() const { return mExpandible; }
    QPushButton* addButton(const QString& iconName, const QString& toolTip);

    GTextButton* titleButton() const { return mTitleButton; }

signals:
    void toggleDetails(bool showDetails);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private slots:
    void detailsClicked(bool);

private:
    GTextButton* mTitleButton;
    QHBoxLayout* mLayout;
    int mPadding = 10;
    bool mShowDetails = false;
    bool mHover = false;
    bool mExpandible = true;
};

} // namespace vx
