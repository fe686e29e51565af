/*
 * Builds the widget tree of the texture types dialog in code and keeps plain pointers to its
 * parts. The dialog's constructor calls setupUi once, before it touches a member, then adds a
 * label and a drop-down per type to gridLayout. setupUi ends by calling retranslateUi for the
 * texts and wiring the buttons to the dialog.
 */
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

// The form of the texture types dialog: a title, the grid of rows (filled by the dialog), the red
// conflict text, and OK and Cancel.
class Ui_TextureTypesDialog
{
public:
    // Null until setupUi runs. Qt's parent chain under the dialog owns these objects, so deleting
    // this form object frees none of them.
    QVBoxLayout* verticalLayout_2 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* label = nullptr;
    QWidget* mainWidget = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* errorLabel = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog)
    {
        dialog->setObjectName(QStringLiteral("TextureTypesDialog"));
        dialog->resize(379, 219);
        verticalLayout_2 = new QVBoxLayout(dialog);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);

        // Created without a parent; addLayout below hands it to verticalLayout_2.
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        label = new QLabel(dialog);
        label->setObjectName(QStringLiteral("label"));
        label->setTextFormat(Qt::RichText);
        verticalLayout->addWidget(label);
        mainWidget = new QWidget(dialog);
        mainWidget->setObjectName(QStringLiteral("mainWidget"));
        mainWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        mainWidget->setMinimumSize(100, 100);
        gridLayout = new QGridLayout(mainWidget);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        verticalLayout->addWidget(mainWidget);
        verticalLayout_2->addLayout(verticalLayout);

        errorLabel = new QLabel(dialog);
        errorLabel->setObjectName(QStringLiteral("errorLabel"));
        verticalLayout_2->addWidget(errorLabel);
        verticalLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        buttonBox = new QDialogButtonBox(dialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        verticalLayout_2->addWidget(buttonBox);

        retranslateUi(dialog);
        // QDialog::accept emits accepted, which openDialog connects to writing the mapping; reject
        // leaves the project unchanged.
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        // Finds children by object name, so it must follow the setObjectName calls.
        QMetaObject::connectSlotsByName(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        // This class is no QObject and has no tr of its own, so the translation context is named
        // here.
        auto tr = [](const char* text) { return QCoreApplication::translate("TextureTypesDialog", text); };
        dialog->setWindowTitle(tr("Configure texture types"));
        label->setText(tr("<b>Configure texture types</b>"));
        errorLabel->setText(tr("ERROR"));
        // button() returns null for a button not yet created, so setStandardButtons must come
        // first.
        buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Ok"));
        buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    }
};
