#pragma once

#include <QMessageBox>
#include <QUrl>

namespace vx {

class Error;

// The kit's modal message box: its own icon and fixed buttons per message type, over the active window.
class GMessageBox : public QMessageBox
{
    Q_OBJECT

public:
    enum MessageType
    {
        Critical = 0,
        Warning = 1,
        Information = 2,
        Question = 3
    };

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

    // The one way the program shows a failure: `text` says in plain words what went wrong, the error's
    // full text (the file, the cause and, where known, the place of the fault) follows as the
    // informative text, then `details` when given. The texts can be selected and copied. Over the
    // parent when given, else over the active window.
    static int showError(const QString& text, const Error& error, const QString& details = QString(),
                         QWidget* parent = nullptr);
    // Opens the address in the desktop's web browser; when none can be started, says so in a box that
    // shows the address for copying, with a button that puts it on the clipboard. False then.
    static bool openWebPage(const QUrl& url);
};

} // namespace vx
