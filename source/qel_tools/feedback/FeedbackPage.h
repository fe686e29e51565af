#pragma once

#include <QWidget>

class QVBoxLayout;

// One page of the feedback dialog: a picture on the left and a column the dialog fills with fields.
class FeedbackPage : public QWidget
{
public:
    FeedbackPage(QWidget* parent, const QString& iconName);

    QVBoxLayout* contentLayout() const { return mContentLayout; }

private:
    QVBoxLayout* mContentLayout = nullptr;
};
