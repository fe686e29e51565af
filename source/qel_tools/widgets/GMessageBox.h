#pragma once

#include <QMessageBox>

// The kit's modal message box: its own icon and fixed buttons per message type, over the active window.
class GMessageBox : public QMessageBox
{
    Q_OBJECT

public:
    enum MessageType { Critical = 0, Warning = 1, Information = 2, Question = 3 };

    explicit GMessageBox(MessageType type);

    // The informative text always gets a trailing line break, which keeps it off the buttons.
    void setMessage(const QString& text, const QString& informativeText);
    void setButtons(QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
    int exec() override;

    static int critical(const QString& text, const QString& informativeText);
    static int warning(const QString& text, const QString& informativeText);
    static int information(const QString& text, const QString& informativeText);
    static int question(const QString& text, const QString& informativeText);
    static int messagebox(MessageType type, const QString& text, const QString& informativeText);
};
