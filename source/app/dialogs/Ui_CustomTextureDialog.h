/*
 * Builds a three-row form for one texture on the frame shared through TitledFieldsFrame, then sets
 * the keyboard order, texts and button connections. "Cancel" and "Ok" end the dialog from here,
 * while the remove button gets no explicit connection and is left to the dialog. The form holds
 * plain pointers that are null before setupUi() and owns none of the widgets; the dialog does.
 */
#pragma once

#include "app/dialogs/TextureFormParts.h"
#include "qel_tools/widgets/paths/GFileNameEdit.h"

#include <QComboBox>
#include <QCoreApplication>

// The form of the custom texture dialog: file name, texture type and UV set of one custom texture
// over "Remove texture", "Cancel" and "Ok".
class Ui_CustomTextureDialog
{
public:
    QVBoxLayout* verticalLayout_3 = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* title = nullptr;
    QGroupBox* groupBox = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    GFileNameEdit* fileName = nullptr;
    QLabel* label_2 = nullptr;
    QComboBox* textureType = nullptr;
    QLabel* uvSetLabel = nullptr;
    QComboBox* uvSet = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* removeTexture = nullptr;
    QPushButton* pushButton = nullptr;
    QPushButton* pushButton_3 = nullptr;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("CustomTextureDialog"));
        dialog->resize(513, 206);
        TitledFieldsFrame frame(dialog, "title");
        verticalLayout_3 = frame.outer;
        verticalLayout_2 = frame.top;
        title = frame.title;
        groupBox = frame.groupBox;
        verticalLayout = frame.groupLayout;
        gridLayout = frame.grid;
        // addRow() creates the label as well and stores it through its reference argument, so one
        // call sets two members.
        fileName = frame.addRow<GFileNameEdit>(0, label, "label", "fileName");
        textureType = frame.addRow<QComboBox>(1, label_2, "label_2", "textureType"); // on a standard item model
        // Keeps the drop-down from stretching across the whole field column, as the file name
        // field may.
        textureType->setMaximumWidth(200);
        uvSet = frame.addRow<QComboBox>(2, uvSetLabel, "uvSetLabel", "uvSet");
        uvSet->setMaximumWidth(200);

        horizontalLayout = frame.buttons;
        removeTexture = formButton(dialog, "removeTexture");
        removeTexture->setStyleSheet(QStringLiteral("color: red"));
        // Added before the spacer, so this button stays at the left edge, apart from "Cancel" and
        // "Ok" on the right.
        horizontalLayout->addWidget(removeTexture);
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        pushButton = formButton(dialog, "pushButton");
        horizontalLayout->addWidget(pushButton);
        pushButton_3 = formButton(dialog, "pushButton_3");
        pushButton_3->setDefault(true);
        horizontalLayout->addWidget(pushButton_3);

        // Without these calls Tab would follow the order of creation and reach the remove button
        // before "Cancel". Each call links one pair, so the chain has to be built from front to
        // back: file name, type, UV set, "Cancel", "Ok", remove.
        QWidget::setTabOrder(fileName, textureType);
        QWidget::setTabOrder(textureType, uvSet);
        QWidget::setTabOrder(uvSet, pushButton);
        QWidget::setTabOrder(pushButton, pushButton_3);
        QWidget::setTabOrder(pushButton_3, removeTexture);

        retranslateUi(dialog);
        QObject::connect(pushButton, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(pushButton_3, &QPushButton::clicked, dialog, &QDialog::accept);
        // Needs the object names set above and the finished children: a dialog slot called
        // on_removeTexture_clicked, for example, would be connected here.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Writes every fixed text again, the title included, so a title the dialog has set itself is
    // lost if this is called later.
    void retranslateUi(QDialog* dialog)
    {
        auto tr = [](const char* text) { return QCoreApplication::translate("CustomTextureDialog", text); };
        dialog->setWindowTitle(tr("Configure custom texture"));
        title->setText(tr("<b>Add texture</b>"));
        label->setText(tr("File name:"));
        label_2->setText(tr("Texture type:"));
        uvSetLabel->setText(tr("UV set:"));
        removeTexture->setText(tr("Remove texture"));
        pushButton->setText(tr("Cancel"));
        pushButton_3->setText(tr("Ok"));
    }
};
