/*
 * Builds a dialog with a label above a list and an empty button row below. setupUi() creates the
 * widgets, has retranslateUi() set their texts and connects slots by name last. The members are
 * plain pointers for the code using the form; the dialog owns what they point to.
 */
#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSpacerItem>
#include <QVBoxLayout>

// The list dialog's form, built in code in the shape a form file would give it.
class Ui_GListDialog
{
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* mLabel = nullptr;
    QListWidget* mList = nullptr;
    QHBoxLayout* mButtonLayout = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("GListDialog"));
        dialog->resize(419, 225);
        verticalLayout_2 = new QVBoxLayout(dialog);
        verticalLayout_2->setSpacing(10);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        mLabel = new QLabel(dialog);
        mLabel->setObjectName(QStringLiteral("mLabel"));
        verticalLayout->addWidget(mLabel);
        mList = new QListWidget(dialog);
        mList->setObjectName(QStringLiteral("mList"));
        verticalLayout->addWidget(mList);
        verticalLayout_2->addLayout(verticalLayout);
        mButtonLayout = new QHBoxLayout();
        mButtonLayout->setObjectName(QStringLiteral("mButtonLayout"));
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        // The expanding spacer comes first, so buttons appended later are pushed to the right.
        mButtonLayout->addItem(horizontalSpacer);
        verticalLayout_2->addLayout(mButtonLayout);
        retranslateUi(dialog);
        // Connects a slot named like on_mList_itemClicked to the child of that name, so the object
        // names must be set before this.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Needs the label made by setupUi(). Calling it again puts the default title and label text
    // back over any set since.
    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("GListDialog", "Dialog"));
        mLabel->setText(QCoreApplication::translate("GListDialog", "Something happened:"));
    }
};
