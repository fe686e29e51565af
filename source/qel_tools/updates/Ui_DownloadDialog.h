/*
 * Builds the widgets and nested layouts of a download dialog and fills in their translated texts.
 * setupUi runs once on a fresh dialog: it creates the widgets, nests the layouts, then calls
 * retranslateUi and connects slots by object name. The dialog owns what is created here, so the
 * member pointers are valid only while it lives.
 */
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// The form of the update download dialog: the updater picture on the left, the text, the progress bar
// and the progress figures with the "Abort" button on the right.
class Ui_DownloadDialog
{
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* iconLabel = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label = nullptr;
    QProgressBar* progressBar = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* progressLabel = nullptr;
    QPushButton* pushButton = nullptr;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("DownloadDialog"));
        dialog->resize(511, 100);
        // Given the dialog as its parent, this layout becomes the dialog's own. The inner layouts
        // are made without a parent and get one when they are added to an outer layout.
        verticalLayout_2 = new QVBoxLayout(dialog);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        iconLabel = new QLabel(dialog);
        iconLabel->setObjectName(QStringLiteral("iconLabel"));
        iconLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
        horizontalLayout->addWidget(iconLabel);
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        label = new QLabel(dialog);
        label->setObjectName(QStringLiteral("label"));
        label->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Maximum);
        verticalLayout->addWidget(label);
        progressBar = new QProgressBar(dialog);
        progressBar->setObjectName(QStringLiteral("progressBar"));
        progressBar->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
        // With QProgressBar's default range of 0 to 100, the bar stands at 24% until another value
        // is set.
        progressBar->setValue(24);
        verticalLayout->addWidget(progressBar);
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        // The expanding spacer takes up the spare width and so keeps the figures and the button at
        // the right edge.
        horizontalLayout_2->addItem(new QSpacerItem(293, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        progressLabel = new QLabel(dialog);
        progressLabel->setObjectName(QStringLiteral("progressLabel"));
        progressLabel->setTextFormat(Qt::PlainText);
        progressLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        horizontalLayout_2->addWidget(progressLabel);
        pushButton = new QPushButton(dialog);
        pushButton->setObjectName(QStringLiteral("pushButton"));
        horizontalLayout_2->addWidget(pushButton);
        verticalLayout->addLayout(horizontalLayout_2);
        horizontalLayout->addLayout(verticalLayout);
        verticalLayout_2->addLayout(horizontalLayout);
        // Needs the widgets above, since it sets texts through their pointers.
        retranslateUi(dialog);
        // Looks for slots of the dialog named after its children, such as on_pushButton_clicked.
        // It must run after the object names are set, and renaming a child breaks such a
        // connection without a compile error.
        QMetaObject::connectSlotsByName(dialog);
    }

    // A further call, say on a change of language, also puts "ICON" and "ProgressLabel" back.
    // Setting a text on a QLabel drops its pixmap, so the picture and the figures must be set
    // again afterwards.
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("DownloadDialog", "Downloading update"));
        iconLabel->setText(QCoreApplication::translate("DownloadDialog", "ICON"));
        label->setText(QCoreApplication::translate("DownloadDialog", "Downloading"));
        progressLabel->setText(QCoreApplication::translate("DownloadDialog", "ProgressLabel"));
        pushButton->setText(QCoreApplication::translate("DownloadDialog", "Abort"));
    }
};
