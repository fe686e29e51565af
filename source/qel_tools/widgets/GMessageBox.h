#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include <functional>

namespace vx {

class Error;
class GWrappingTextView;

// The kit's modal message box: its own icon and fixed buttons per message type. It opens over the window
// it concerns (the parent's window, else the active window) and is modal to that window alone, so the
// program's other windows keep working while it is open. It runs no loop of its own: the static forms
// open the box and return at once, and the answer (the standard button pressed, or the escape button's)
// comes to `answered`, for a box about a widget only while that widget is there. The box deletes itself
// once answered; the box returned is for a caller that raises or closes it meanwhile.
class GMessageBox : public QMessageBox
{
    Q_OBJECT

public:
    // The answer: the standard button the box was closed with.
    using Answered = std::function<void(int)>;

    enum MessageType
    {
        Critical = 0,
        Warning = 1,
        Information = 2,
        Question = 3
    };

    explicit GMessageBox(MessageType type, QWidget* parent = nullptr);

    // The window a box or dialog about `widget` opens over: the widget's window, or when that is hidden
    // (a dialog that has ended, one not yet shown) the nearest shown window it belongs to; the active
    // window (or the shown window it belongs to) when `widget` is null or on no shown window.
    static QWidget* windowFor(QWidget* widget);

    // The informative text always gets a trailing line break, which keeps it off the buttons. A run of
    // characters too long for a narrow box (an address) is broken where the line ends when the box shows;
    // the text is kept as it is given. Both texts are plain text: a name in them is shown as it is.
    void setMessage(const QString& text, const QString& informativeText);
    // Makes both texts, once set, selectable to copy: for texts that hold a stranger's words (a server's,
    // a file's).
    void setPlainTexts();
    void setButtons(QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton);
    // Opens the box (QDialog::open) to be deleted once answered; `answered` gets the answer while
    // `context` (the widget the box is about, else the box itself) is there.
    void openAnswered(Answered answered = {}, QObject* context = nullptr);

    static GMessageBox* critical(const QString& text, const QString& informativeText, QWidget* parent = nullptr,
                                 Answered answered = {});
    static GMessageBox* warning(const QString& text, const QString& informativeText, QWidget* parent = nullptr,
                                Answered answered = {});
    static GMessageBox* information(const QString& text, const QString& informativeText, QWidget* parent = nullptr,
                                    Answered answered = {});
    static GMessageBox* question(const QString& text, const QString& informativeText, QWidget* parent = nullptr,
                                 Answered answered = {});
    static GMessageBox* messagebox(MessageType type, const QString& text, const QString& informativeText,
                                   QWidget* parent = nullptr, Answered answered = {});

    // The one way the program shows a failure: `text` says in plain words what went wrong, the error's
    // full text (the file, the cause and, where known, the place of the fault) follows as the
    // informative text, then `details` when given. The texts can be selected and copied. The box is
    // titled "Error". Over the parent's window when given, else over the active window.
    static GMessageBox* showError(const QString& text, const Error& error, const QString& details = QString(),
                                  QWidget* parent = nullptr, Answered answered = {});
    // Opens the address in the desktop's web browser; when none can be started, says so in a box that
    // shows the address for copying, with a button that puts it on the clipboard. False then (the box is
    // still up).
    static bool openWebPage(const QUrl& url, QWidget* parent = nullptr);
    // Shows the file or folder selected in the desktop's file manager (its folder when the file is
    // gone); when no file manager can be started, says so in a box that shows the folder (the one given,
    // or the file's) for copying, with a button that puts it on the clipboard. False then, and for a
    // path whose folder is gone too (nothing shows).
    static bool showInFileManager(const QString& path, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    // The window's close (its title bar's button, the window system's shortcut) answers as Escape does.
    void closeEvent(QCloseEvent* event) override;

private:
    // Shows the informative text in a view in the label's place where a label would not do (a run too
    // long for a label's line, which the view breaks anywhere; a text taller than the box's room on the
    // screen, which the view scrolls), and in the label again for a text that needs no view.
    void showInformativeText();
    // Puts the label's text in the view, shown in the label's place, at most `heightLimit` pixels tall
    // (0: no limit).
    void showInView(int heightLimit);
    // Makes the box fit its room on the screen, its informative text scrolling in the view; whether the
    // box had to change.
    bool fitOnScreen();
    // The height the box may take: the available height of its screen, less its window frame.
    int roomOnScreen() const;

    QPointer<GWrappingTextView> wrappingView;
};

} // namespace vx
