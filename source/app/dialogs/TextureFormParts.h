#pragma once

#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QString>
#include <QVBoxLayout>

// Pieces the forms of the texture dialogs share.

// A push button of a button row: at least 100 pixels wide, and never pressed by Return merely
// because it has the focus (only the dialog's default button is).
inline QPushButton* formButton(QWidget* parent, const char* objectName)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setMinimumWidth(100);
    button->setAutoDefault(false);
    return button;
}

// The frame of the texture and custom texture dialogs: a bold title over a group box holding a grid
// of labelled fields, a stretch, and a row of buttons at the bottom.
struct TitledFieldsFrame
{
    QVBoxLayout* outer = nullptr;   // verticalLayout_3
    QVBoxLayout* top = nullptr;     // verticalLayout_2
    QLabel* title = nullptr;
    QGroupBox* groupBox = nullptr;
    QVBoxLayout* groupLayout = nullptr; // verticalLayout
    QGridLayout* grid = nullptr;        // gridLayout
    QHBoxLayout* buttons = nullptr;     // horizontalLayout

    TitledFieldsFrame(QDialog* dialog, const char* titleName)
    {
        outer = new QVBoxLayout(dialog);
        outer->setObjectName(QStringLiteral("verticalLayout_3"));
        outer->setSpacing(6);
        QMargins margins = outer->contentsMargins();
        margins.setBottom(6);
        outer->setContentsMargins(margins);

        top = new QVBoxLayout();
        top->setObjectName(QStringLiteral("verticalLayout_2"));
        top->setSpacing(6);
        title = new QLabel(dialog);
        title->setObjectName(QString::fromLatin1(titleName));
        title->setIndent(6);
        top->addWidget(title);
        groupBox = new QGroupBox(dialog);
        groupBox->setObjectName(QStringLiteral("groupBox"));
        groupLayout = new QVBoxLayout(groupBox);
        groupLayout->setObjectName(QStringLiteral("verticalLayout"));
        grid = new QGridLayout();
        grid->setObjectName(QStringLiteral("gridLayout"));
        grid->setVerticalSpacing(6);
        groupLayout->addLayout(grid);
        top->addWidget(groupBox);
        outer->addLayout(top);
        outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

        buttons = new QHBoxLayout();
        buttons->setObjectName(QStringLiteral("horizontalLayout"));
        outer->addLayout(buttons);
    }

    // A label in column 0 and its field in column 1 of a grid row.
    template <class Field>
    Field* addRow(int row, QLabel*& label, const char* labelName, const char* fieldName)
    {
        label = new QLabel(groupBox);
        label->setObjectName(QString::fromLatin1(labelName));
        grid->addWidget(label, row, 0);
        auto* field = new Field(groupBox);
        field->setObjectName(QString::fromLatin1(fieldName));
        grid->addWidget(field, row, 1);
        return field;
    }
};
