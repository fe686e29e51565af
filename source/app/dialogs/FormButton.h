#pragma once

#include <QPushButton>
#include <QString>

// A push button of the texture dialogs' button rows: at least 100 pixels wide, and never pressed by
// Return merely because it has the focus (only the dialog's default button is).
inline QPushButton* formButton(QWidget* parent, const char* objectName)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setMinimumWidth(100);
    button->setAutoDefault(false);
    return button;
}
