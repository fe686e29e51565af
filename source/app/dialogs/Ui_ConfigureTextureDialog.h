/*
 * Builds the widgets of a small two-row form and wires its two buttons to the dialog's reject and
 * accept. TitledFieldsFrame makes the shared skeleton, setupUi() copies its pointers into the
 * members and adds the fields and buttons, and retranslateUi() fills in the texts. The members are
 * null until setupUi() has run, so it comes before any use of them.
 */
#pragma once

#include "app/dialogs/TextureFormParts.h"
#include "qel_tools/widgets/paths/GFileNameEdit.h"

#include <QCoreApplication>
#include <QLineEdit>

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
    GFileNameEdit* mappedFileName = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* pushButton = nullptr;
    QPushButton* pushButton_3 = nullptr;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("ConfigureTextureDialog"));
        dialog->resize(479, 166);
        // Only the pointers live in this local object. The widgets and layouts belong to the
        // dialog through Qt's parent chain, so they outlast it and the form deletes nothing.
        TitledFieldsFrame frame(dialog, "label_4");
        verticalLayout_3 = frame.outer;
        verticalLayout_2 = frame.top;
        label_4 = frame.title;
        label_4->setTextFormat(Qt::RichText);
        groupBox = frame.groupBox;
        verticalLayout = frame.groupLayout;
        gridLayout = frame.grid;
        origFileName = frame.addRow<QLineEdit>(0, label, "label", "origFileName");
        // The name can still be selected and copied, but not edited.
        origFileName->setReadOnly(true);
        mappedFileName = frame.addRow<GFileNameEdit>(1, label_2, "label_2", "mappedFileName");

        horizontalLayout = frame.buttons;
        // The expanding spacer comes first and takes the spare width, which keeps both buttons at
        // the right edge.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        pushButton = formButton(dialog, "pushButton");
        horizontalLayout->addWidget(pushButton);
        pushButton_3 = formButton(dialog, "pushButton_3");
        pushButton_3->setDefault(true);
        horizontalLayout->addWidget(pushButton_3);

        // Runs after the last widget is made, since it dereferences the labels and buttons without
        // a null check.
        retranslateUi(dialog);
        QObject::connect(pushButton, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(pushButton_3, &QPushButton::clicked, dialog, &QDialog::accept);
        // Matches slots named on_<object name>_<signal> in the dialog with its children, so
        // renaming an object here can silently cut such a connection.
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
