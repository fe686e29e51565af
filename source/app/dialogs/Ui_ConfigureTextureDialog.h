#pragma once

#include "app/dialogs/FormButton.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// The form of the texture configuration dialog: the texture's original and used file names over the
// "Cancel" and "Ok" buttons.
class Ui_ConfigureTextureDialog
{
public:
    QVBoxLayout* verticalLayout_3 = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* label_4 = nullptr;
    QGroupBox* groupBox = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    QLineEdit* origFileName = nullptr;
    QLabel* label_2 = nullptr;
    QLineEdit* mappedFileName = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* pushButton = nullptr;
    QPushButton* pushButton_3 = nullptr;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("ConfigureTextureDialog"));
        dialog->resize(479, 166);
        verticalLayout_3 = new QVBoxLayout(dialog);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setSpacing(6);
        QMargins margins = verticalLayout_3->contentsMargins();
        margins.setBottom(6);
        verticalLayout_3->setContentsMargins(margins);

        verticalLayout_2 = new QVBoxLayout();
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(6);
        label_4 = new QLabel(dialog);
        label_4->setObjectName(QStringLiteral("label_4"));
        label_4->setTextFormat(Qt::RichText);
        label_4->setIndent(6);
        verticalLayout_2->addWidget(label_4);
        groupBox = new QGroupBox(dialog);
        groupBox->setObjectName(QStringLiteral("groupBox"));
        verticalLayout = new QVBoxLayout(groupBox);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        gridLayout = new QGridLayout();
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setVerticalSpacing(6);
        label = new QLabel(groupBox);
        label->setObjectName(QStringLiteral("label"));
        gridLayout->addWidget(label, 0, 0);
        origFileName = new QLineEdit(groupBox);
        origFileName->setObjectName(QStringLiteral("origFileName"));
        origFileName->setReadOnly(true);
        gridLayout->addWidget(origFileName, 0, 1);
        label_2 = new QLabel(groupBox);
        label_2->setObjectName(QStringLiteral("label_2"));
        gridLayout->addWidget(label_2, 1, 0);
        mappedFileName = new QLineEdit(groupBox);
        mappedFileName->setObjectName(QStringLiteral("mappedFileName"));
        gridLayout->addWidget(mappedFileName, 1, 1);
        verticalLayout->addLayout(gridLayout);
        verticalLayout_2->addWidget(groupBox);
        verticalLayout_3->addLayout(verticalLayout_2);

        verticalLayout_3->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        pushButton = formButton(dialog, "pushButton");
        horizontalLayout->addWidget(pushButton);
        pushButton_3 = formButton(dialog, "pushButton_3");
        pushButton_3->setDefault(true);
        horizontalLayout->addWidget(pushButton_3);
        verticalLayout_3->addLayout(horizontalLayout);

        retranslateUi(dialog);
        QObject::connect(pushButton, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(pushButton_3, &QPushButton::clicked, dialog, &QDialog::accept);
        QMetaObject::connectSlotsByName(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        auto tr = [](const char* text) { return QCoreApplication::translate("ConfigureTextureDialog", text); };
        dialog->setWindowTitle(tr("Configure texture"));
        label_4->setText(tr("<b>Configure texture</b>"));
        label->setText(tr("Original file name:"));
        label_2->setText(tr("Used file name:"));
        pushButton->setText(tr("Cancel"));
        pushButton_3->setText(tr("Ok"));
    }
};
