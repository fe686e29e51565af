#pragma once

#include "qel_tools/widgets/containers/GIconLabel.h"
#include "qel_tools/widgets/containers/GStyledImageTextButton.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// The form of the share prompt: a white panel with the title, the question, an illustration and the
// two share buttons, and below it the "Don't show again" and "Perhaps later" buttons.
class Ui_GSocialShareDialog
{
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QFrame* topLayout = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* subTitleTable = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    GIconLabel* label = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    GStyledImageTextButton* faceBookButton = nullptr;
    GStyledImageTextButton* twitterButton = nullptr;
    QHBoxLayout* buttonLayout = nullptr;
    QPushButton* dontAskButton = nullptr;
    QPushButton* laterButton = nullptr;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("GSocialShareDialog"));
        dialog->resize(457, 392);
        verticalLayout_2 = new QVBoxLayout(dialog);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(1);
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);

        topLayout = new QFrame(dialog);
        topLayout->setObjectName(QStringLiteral("topLayout"));
        topLayout->setStyleSheet(QStringLiteral("background-color:#ffffff;\ncolor: #000000;\n"));
        topLayout->setFrameShape(QFrame::NoFrame);
        topLayout->setFrameShadow(QFrame::Plain);
        verticalLayout_3 = new QVBoxLayout(topLayout);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        const QMargins margins = verticalLayout_3->contentsMargins();
        verticalLayout_3->setContentsMargins(20, margins.top(), 20, margins.bottom());

        titleLabel = new QLabel(topLayout);
        titleLabel->setObjectName(QStringLiteral("titleLabel"));
        QFont titleFont;
        titleFont.setPointSize(24);
        titleLabel->setFont(titleFont);
        titleLabel->setWordWrap(false);
        verticalLayout_3->addWidget(titleLabel);

        subTitleTable = new QLabel(topLayout);
        subTitleTable->setObjectName(QStringLiteral("subTitleTable"));
        QFont subTitleFont;
        subTitleFont.setPointSize(18);
        subTitleTable->setFont(subTitleFont);
        subTitleTable->setWordWrap(true);
        verticalLayout_3->addWidget(subTitleTable);

        horizontalLayout_2 = new QHBoxLayout;
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        label = new GIconLabel(topLayout);
        label->setObjectName(QStringLiteral("label"));
        horizontalLayout_2->addWidget(label);
        verticalLayout = new QVBoxLayout;
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(20);
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        faceBookButton = shareButton(topLayout, QStringLiteral("faceBookButton"),
                                     QStringLiteral(":/qel_tools/icons/social/facebook-white.svg"),
                                     QStringLiteral("#3b5998"), QStringLiteral("#4273c8"));
        verticalLayout->addWidget(faceBookButton);
        twitterButton = shareButton(topLayout, QStringLiteral("twitterButton"),
                                    QStringLiteral(":/qel_tools/icons/social/twitter-white.svg"),
                                    QStringLiteral("#55acee"), QStringLiteral("#32bbf5"));
        verticalLayout->addWidget(twitterButton);
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
        horizontalLayout_2->addLayout(verticalLayout);
        verticalLayout_3->addLayout(horizontalLayout_2);
        verticalLayout_2->addWidget(topLayout);

        buttonLayout = new QHBoxLayout;
        buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
        buttonLayout->setSpacing(20);
        buttonLayout->setContentsMargins(20, 12, 20, 12);
        buttonLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        dontAskButton = new QPushButton(dialog);
        dontAskButton->setObjectName(QStringLiteral("dontAskButton"));
        buttonLayout->addWidget(dontAskButton);
        laterButton = new QPushButton(dialog);
        laterButton->setObjectName(QStringLiteral("laterButton"));
        buttonLayout->addWidget(laterButton);
        verticalLayout_2->addLayout(buttonLayout);

        retranslateUi(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(tr("Please support "));
        titleLabel->setText(tr("Happy with Vellumix?"));
        subTitleTable->setText(tr("If so, please tell your friends about it!"));
        faceBookButton->setText(tr("share"));
        twitterButton->setText(tr("tweet"));
        dontAskButton->setText(tr("Don't show again"));
        laterButton->setText(tr("Perhaps later"));
    }

private:
    static QString tr(const char* text) { return QCoreApplication::translate("GSocialShareDialog", text); }

    static GStyledImageTextButton* shareButton(QWidget* parent, const QString& objectName, const QString& icon,
                                               const QString& colour, const QString& hoverColour)
    {
        auto* button = new GStyledImageTextButton(parent);
        button->setObjectName(objectName);
        QFont font(QStringLiteral("Lucida Grande"));
        font.setPointSize(18);
        button->setFont(font);
        button->setIcon(GIcon(icon), QSize(32, 32));
        button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid %1; color: "
                                             "#ffffff; padding: 10px; text-align: left; }\n"
                                             "QPushButton:hover { background-color: %2; }")
                                  .arg(colour, hoverColour));
        return button;
    }
};
