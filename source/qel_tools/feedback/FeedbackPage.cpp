#include "qel_tools/feedback/FeedbackPage.h"

#include "qel_tools/widgets/GIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

FeedbackPage::FeedbackPage(QWidget* parent, const QString& iconName)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    const GIcon icon(QStringLiteral(":/qel_tools/feedback/%1").arg(iconName));
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("pagePicture"));
    picture->setPixmap(icon.deviceSpecificPixmap(115, 290, QIcon::Normal));
    picture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    layout->addWidget(picture);
    mContentLayout = new QVBoxLayout;
    layout->addLayout(mContentLayout);
}
