/*
 * Builds the fixed part of a form whose middle is filled in later. setupUi() stacks the heading,
 * material row, type frame, two note labels and button row in one vertical layout, without the
 * titled frame the other texture forms use. The type frame is left without layout or children, and
 * the material list and both notes stay empty, so the dialog has to supply them after setupUi().
 * retranslateUi() touches only the fixed texts.
 */
#pragma once

#include "app/dialogs/TextureFormParts.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

// The form of the new textures dialog: heading, material choice, the frame that takes one row per
// image file, the notes on skipped files and conflicts, and the "Cancel" and "Ok" buttons.
class Ui_NewTexturesDialog
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* header = nullptr;
    QWidget* materialWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label = nullptr;
    QComboBox* materialComboBox = nullptr;
    QLabel* importLabel = nullptr;
    QFrame* typeSelector = nullptr;
    QLabel* skippedFilesLabel = nullptr;
    QLabel* statusLabel = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* okButton = nullptr;

    // Call once, on a dialog that has no layout yet: Qt refuses a second top-level layout on the
    // same widget.
    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("NewTexturesDialog"));
        dialog->resize(455, 234);
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

        header = new QLabel(dialog);
        header->setObjectName(QStringLiteral("header"));
        header->setTextFormat(Qt::RichText);
        // A vertical policy of Minimum makes the size hint the least height, so the heading is not
        // squashed when many rows compete for space.
        header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        verticalLayout->addWidget(header);

        // Label and drop-down share one parent widget, so hiding or disabling it affects the whole
        // material row at once.
        materialWidget = new QWidget(dialog);
        materialWidget->setObjectName(QStringLiteral("materialWidget"));
        horizontalLayout = new QHBoxLayout(materialWidget);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setSpacing(12);
        // The outer layout already has margins; a second set here would indent this row against
        // the labels above and below.
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        label = new QLabel(materialWidget);
        label->setObjectName(QStringLiteral("label"));
        horizontalLayout->addWidget(label);
        materialComboBox = new QComboBox(materialWidget);
        materialComboBox->setObjectName(QStringLiteral("materialComboBox"));
        materialComboBox->setMinimumWidth(200);
        horizontalLayout->addWidget(materialComboBox);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        verticalLayout->addWidget(materialWidget);

        importLabel = new QLabel(dialog);
        importLabel->setObjectName(QStringLiteral("importLabel"));
        verticalLayout->addWidget(importLabel);
        // Each later row needs this frame as its parent and a layout set on it, or the frame will
        // not grow with its content.
        typeSelector = new QFrame(dialog);
        typeSelector->setObjectName(QStringLiteral("typeSelector"));
        verticalLayout->addWidget(typeSelector);
        skippedFilesLabel = new QLabel(dialog);
        skippedFilesLabel->setObjectName(QStringLiteral("skippedFilesLabel"));
        verticalLayout->addWidget(skippedFilesLabel);
        statusLabel = new QLabel(dialog);
        statusLabel->setObjectName(QStringLiteral("statusLabel"));
        verticalLayout->addWidget(statusLabel);
        // Takes up the spare height, so the rows stay together at the top and the buttons at the
        // bottom when the dialog is enlarged.
        verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        // Created without a parent and owned by the outer layout once addLayout() takes it below.
        // The buttons are children of the dialog itself, as a layout cannot be a widget's parent.
        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        cancelButton = formButton(dialog, "cancelButton");
        horizontalLayout_2->addWidget(cancelButton);
        okButton = formButton(dialog, "okButton");
        // Return presses this button from elsewhere in the dialog, but does nothing while it is
        // disabled, so disabling it blocks acceptance by keyboard too.
        okButton->setDefault(true);
        horizontalLayout_2->addWidget(okButton);
        verticalLayout->addLayout(horizontalLayout_2);

        retranslateUi(dialog);
        QObject::connect(cancelButton, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(okButton, &QPushButton::clicked, dialog, &QDialog::accept);
        // Sees only the children that exist now; widgets added to the type frame afterwards need
        // connections of their own.
        QMetaObject::connectSlotsByName(dialog);
    }

    // The two note labels are left out, so their current text survives a call but also stays in
    // the old language.
    void retranslateUi(QDialog* dialog)
    {
        auto tr = [](const char* text) { return QCoreApplication::translate("NewTexturesDialog", text); };
        dialog->setWindowTitle(tr("Add textures"));
        // The markup is part of the translation key, so changing a tag or the font size here
        // detaches existing translations.
        header->setText(tr("<html><head/><body><p><span style=\" font-size:x-large; font-weight:600;\">"
                           "Add textures</span></p></body></html>"));
        label->setText(tr("to material:"));
        importLabel->setText(tr("Select texture type:"));
        cancelButton->setText(tr("Cancel"));
        okButton->setText(tr("Ok"));
    }
};
