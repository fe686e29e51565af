#pragma once

#include "qel_tools/widgets/GAction.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QCloseEvent;
class QDialog;
class QMenu;

namespace vx {

class GSettings;

// The base of every document window. It holds the document's path, offers Save, Save As and Close,
// asks before a modified document is closed, keeps the window's geometry, tool-bar layout and splitter
// positions per document in the settings store, and records its documents in the recent-file list.
// A subclass loads, saves and tells whether the document is modified.
//
// Closing never loses changes silently: when the user chooses Save in the close prompt and the
// document does not get saved (the save fails or the Save As dialog is cancelled), the window stays
// open. A window takes a new name from Save As only once the document was written under it.
//
// Every dialog of the window is modal to it and runs no loop of its own: it is opened (QDialog::open) and
// answered through its `finished` signal, so that the closes and quits the user starts meanwhile go on
// from what is there when the answer comes. A close asked for while a dialog is up brings it forward; the
// window goes only once its dialogs have been answered and no loop Qt runs over it (GNestedLoop) nor an
// answer still to be carried out (GPendingAnswer) is left on the stack. A close that comes while only an
// answer is pending, and the window system's close of a window its dialog blocks, are kept: they are
// carried out as a whole close (QWidget::close, asking about unsaved work) once the window is free.
//
// An answer comes later than its question: bind it to the window and its document when asking
// (bindAnswer), so that it acts only on what it was asked about.
class GMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Without a status widget.
    explicit GMainWindow(QWidget* parent = nullptr);
    // With a status widget the window has a status bar from the start, which shows the status tips of
    // its commands.
    GMainWindow(QWidget* parent, bool withStatusWidget);
    ~GMainWindow() override;

    QString fileName() const { return mFileName; }
    // What the title, the Window menu, the close prompt and the save dialog call the document: the file's
    // name without its extension, or "Untitled" (numbered from 2 while other untitled windows are open).
    QString documentName() const;
    // The window has a document: a file name, unsaved changes or one being loaded. A subclass adds the
    // work it has under way for its document (a file opened into it would take that work's place).
    virtual bool isUsed() const;
    // A registered document type claims path and opens windows of this class.
    bool canOpenFile(const QString& path);
    // From the close prompt's opening until its answer has been carried out (the Save As dialog and the
    // save it leads to included).
    bool isAskingToClose() const { return mCloseStep != CloseStep::None; }
    // The window is to close once what it waits on has ended: it is asking to close (isAskingToClose), or
    // work under way keeps a close or the quit for its end (keepCloseForWork). It shows nothing a new
    // request may be given to: a file it shows opens once its close has been decided (GMainWindowRegistry).
    bool isAboutToClose() const { return isAskingToClose() || mKeptClose != KeptClose::None; }
    // The window agreed to close and has closed; it goes with its deferred deletion.
    bool hasClosed() const { return mClosed; }
    // What every road that hands the window a file or a drop asks: it has closed or is to close.
    bool isClosing() const { return mClosed || isAboutToClose(); }

    // A close or the quit asked for while work of the window runs that cannot end at once (a project file
    // being read, a packing run), kept for the work's end; a quit outweighs a close.
    enum class KeptClose
    {
        None,
        Close,
        Quit
    };
    // Keeps the close (or quit) until carryOutKeptClose; the window is about to close meanwhile.
    void keepCloseForWork(KeptClose close);
    KeptClose keptClose() const { return mKeptClose; }
    // The work that kept a close has ended: the close (as closeWindow) or the quit kept is carried out from
    // the event loop, after what the caller still does with the work's outcome, once every box of the window
    // has been answered. The window is about to close until then (a close asked for meanwhile is that one, a
    // quit asking it meanwhile is kept in its place); one that stays open then without asking says so through
    // closeAnswered(false).
    void carryOutKeptClose();
    // A dialog or box of the window is up, or code of the window waits on the stack for one that has
    // ended (a loop Qt runs over it, an answer still to be carried out): the window is in use.
    bool hasDialogOnStack() const;
    // What a command calls before it opens a dialog of the window: true when the window is in use
    // (hasDialogOnStack), the dialog that is up then raised for the user; the command then opens nothing.
    bool raiseOpenModalDialog() const;
    // The document the window holds, told apart from those it held before: changes as a load into the
    // window begins.
    quint64 documentId() const { return mDocumentId; }
    // Whether an answer asked about the window's document `documentId` may act now: the window has not
    // closed and holds that document still. When not, the window's status bar says `dropped` (the answer
    // changes nothing else).
    bool answerStillApplies(quint64 documentId, const QString& dropped);
    // Says in the status bar, shown for it, what the window has to say (an answer that was not carried out).
    void showStatusText(const QString& text);
    // `act`, bound to the window and its document as they are now, when a dialog is asked: the answer
    // runs it only while the window is there and answerStillApplies; a deleted window drops it.
    //   GFileDialog::openOpenFileNames(this, ..., bindAnswer<QStringList>([this](const QStringList& files) {
    //       ... }, tr("The files chosen were not added: ...")));
    template <typename Answer>
    std::function<void(const Answer&)> bindAnswer(std::function<void(const Answer&)> act, const QString& dropped)
    {
        return [window = QPointer<GMainWindow>(this), document = mDocumentId, act = std::move(act),
                dropped](const Answer& answer) {
            if (window && window->answerStillApplies(document, dropped))
                act(answer);
        };
    }

    // Centres the window on its screen's available area, at most width by height and at least 20
    // pixels smaller than that area in each direction.
    void resizeHonoringScreenDimensions(int width, int height);
    // The Edit menu, appended to the menu bar on first use.
    QMenu* editMenu();
    // Subclasses call this after building their menus: it puts the application's entries where Linux
    // programs have them: Quit last in the File menu, Preferences last in Edit and About last in Help (a
    // Help menu is added when none is given). Entries already there stay single.
    void installApplicationMenuItems(QMenu* fileMenu, QMenu* helpMenu);
    // Places the window, still hidden, down and right of another, as a new window of the same program
    // opens; back at the top left of the screen's free area when it would leave it.
    void cascadeFrom(const QWidget* other);

    GAction* saveAction() const { return mSaveAction; }
    GAction* saveAsAction() const { return mSaveAsAction; }
    GAction* closeAction() const { return mCloseAction; }

    virtual void setCurrentFileName(const QString& path);
    virtual QString currentDataFormat() const;
    // An empty name means the document's group: the file name without characters other than ASCII
    // letters and digits (untitled windows share the group "windowSettings" itself).
    virtual void saveWindowState(const QString& name);
    virtual void restoreWindowState(const QString& name);
    // Loads the document at path: fileLoadEnded follows with the outcome, at once for a document read
    // at once (loadFile), or later, from the event loop, for a window whose documents take a while to
    // read; isLoadingFile() is true until then. A window that is loading takes no second document (the
    // call is ignored).
    void startLoadingFile(const QString& path);
    bool isLoadingFile() const { return !mLoadingFileName.isEmpty(); }
    // The document startLoadingFile loads, empty when none.
    QString loadingFileName() const { return mLoadingFileName; }
    // Reads the document at once, for startLoadingFile; true when it was loaded. Reports its own errors.
    // A window that overrides beginLoadingFile need not override it (false).
    virtual bool loadFile(const QString& path);
    // True when the document was written to path; reports its own errors to the user.
    virtual bool saveFile(const QString& path) = 0;
    virtual bool isModified() const = 0;

public slots:
    // Saves under the document's name; a failed save, and one onto the file another window shows, goes on to
    // Save As. saveEnded follows.
    void save();
    // Asks for a name until a save under it succeeds or the user cancels. saveEnded follows.
    void saveAs();
    // Closes the window, asking first about unsaved changes. True when the window has closed (at once,
    // nothing to ask, or closed before). False when it is still open: a dialog of its is up (it is
    // raised), or the window kept the close for later, or the close prompt was opened (or, already up,
    // raised): isAskingToClose() is then true, and closeAnswered follows the user's answer. An answer of
    // a dialog still to come keeps the close until it has been carried out (isAskingToClose() is true
    // meanwhile, and closeAnswered follows the close then carried out).
    virtual bool closeWindow();
    void createRecentFileMenu(QMenu* fileMenu);
    virtual void focusChanged(QWidget* old, QWidget* now);
    void showRaiseActivateWindow();
    virtual void mainWindowPostInit();
    virtual void editMenuAboutToShow();
    // "<document name>[*] — <program>" with the modified mark following isModified(); subclasses call it
    // when their document's modified state changes.
    void updateWindowTitle();

signals:
    // The load startLoadingFile started has ended: loaded, or not (its errors reported by the window).
    void fileLoadEnded(const QString& path, bool loaded);
    // The close prompt was answered and its answer carried out: the window has closed, or it stays open
    // (Cancel, or Save without the document saved).
    void closeAnswered(bool closed);
    // A save or Save As has ended: whether the document was saved.
    void saveEnded(bool saved);

protected:
    // The load of startLoadingFile: loadFile, then endLoadingFile. A window that reads in the background
    // overrides it, starts its read and returns; it calls endLoadingFile once the read has ended.
    virtual void beginLoadingFile(const QString& path);
    void endLoadingFile(bool loaded);
    // Extra window keys; the settings arrive with the window's group open.
    virtual void writeSettings(GSettings& settings) = 0;
    virtual void readSettings(GSettings& settings) = 0;
    // The last step of closing.
    virtual void shutdownWindow();

    void closeEvent(QCloseEvent* event) override;

    // What a close would drop of the work under way in the window (models still being added), one name
    // a line as the user is to read it, for the close prompt to name; a window with such work asks before
    // it closes even without unsaved changes. Empty when there is none.
    virtual QStringList workDroppedByClose() const;
    bool event(QEvent* event) override;

private:
    enum class CloseStep
    {
        None,
        Prompt,
        // Save As, with the saves it leads to.
        SaveAs,
        // The answer is being carried out (a save, whose failure box may be up).
        Saving,
        // A close kept until the window is free (keepCloseUntilFree).
        Kept
    };

    // Opens the close prompt over the window.
    void askToClose();
    void onClosePromptAnswered(int button);
    // Save chosen in the close prompt: saves under the document's name, else asks for one.
    void saveToClose();
    // Asks for a name, from startPath, until a save under it succeeds or the user cancels; `ended` gets
    // whether the document was saved.
    void askNameToSave(const QString& startPath, std::function<void(bool)> ended);
    // saveFile under `path`, unless another window shows that file (said in a box, as a failed save says
    // why): whether the document was written.
    bool saveUnlessShownElsewhere(const QString& path);
    // Runs `next` once no dialog of the window is up and no loop runs over it: at once when none is.
    void whenNoDialogIsUp(std::function<void()> next);
    // A dialog or box modal to this window that is up, else null.
    QWidget* openModalDialog() const;
    // The close or quit carryOutKeptClose waited for, carried out now.
    void endKeptClose();
    // Carries out a close as a whole (QWidget::close) once no dialog of the window is up and nothing
    // holds it; closeAnswered follows, at the latest with the answer of the prompt the close opens.
    void keepCloseUntilFree();
    // The close prompt's answer carried out: closes the window when it agreed, and says so.
    void endCloseAnswer(bool agreed);
    // The close without a question; true when the window has closed.
    bool closeConfirmed();
    // The close prompt or its Save As dialog, raised when it is up.
    bool raiseCloseDialog() const;
    // Where Save As starts: the document's file, else its name in the folder of the last document.
    QString saveAsStartPath() const;
    void createBasicActions();
    void fitIntoScreen();
    QString windowStateGroup(const QString& name) const;

    GAction* mSaveAction = nullptr;
    GAction* mSaveAsAction = nullptr;
    GAction* mCloseAction = nullptr;
    QMenu* mEditMenu = nullptr;
    QString mFileName;
    QString mLoadingFileName;
    // The number of an untitled window ("Untitled 2"), 0 once it has a file.
    int mUntitledNumber = 0;
    quint64 mDocumentId = 0;
    bool mCloseConfirmed = false;
    // The close under way is the window system's, asked for while a dialog blocks the window.
    bool mWindowSystemClose = false;
    bool mClosed = false;
    CloseStep mCloseStep = CloseStep::None;
    KeptClose mKeptClose = KeptClose::None;
    QPointer<QDialog> mCloseDialog;
    // What waits for the window to be free: the loops over it returned, the answers to it carried out.
    QList<std::function<void()>> mWhenLoopsReturn;
};

} // namespace vx
