#include "qel_tools/widgets/GMessageBox.h"

#include "platform/desktop/DesktopInteraction.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/GWrappingTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>

namespace vx {

namespace {

struct TypeLook
{
    const char* iconFile;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
};

const TypeLook* lookOf(GMessageBox::MessageType type)
{
    static const TypeLook looks[] = {
        {":/qel_tools/icons/messagebox/Critical.svg", QMessageBox::Ok, QMessageBox::Ok},
        {":/qel_tools/icons/messagebox/Warning.svg", QMessageBox::Ok, QMessageBox::Ok},
        {":/qel_tools/icons/messagebox/Information.svg", QMessageBox::Ok, QMessageBox::Ok},
        {":/qel_tools/icons/messagebox/Question.svg", QMessageBox::Yes | QMessageBox::No, QMessageBox::No},
    };
    if (type < GMessageBox::Critical || type > GMessageBox::Question)
        return nullptr;
    return &looks[type];
}

// A label breaks a line only between words, and one address or path of 160 characters would widen the
// box to 1,000 pixels. An informative text with a run of more than kBreakRunsOver characters without a
// space (more than a server's text shows, ServerText::kMaxChars, with quotes around it) is shown by a view
// that breaks such a run where the line ends instead: the text itself is left as it is, so what a user
// selects and copies is the address.
constexpr qsizetype kBreakRunsOver = 110;

// A label's copy hands on its document's plain text, in which a no-break space is a plain space: a text
// holding one is shown by the view, whose copy is the text itself.
bool labelCopiesOtherwise(const QString& text)
{
    return text.contains(QChar::Nbsp);
}

// Each line of `text` as a message shows it: a control or invisible format character a name brought
// (an ESC, a CR, a zero-width space, a right-to-left override) written as "\x1B", whichever message
// forgot to show its name through TerminalText::shownName.
QString escapedLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = TerminalText::line(line);
    return lines.join(QLatin1Char('\n'));
}

bool hasLongRun(const QString& text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kBreakRunsOver)
            return true;
    }
    return false;
}

// Both texts of the box are shown as plain text: a file name or a cause may hold "<" and "&", which a
// label left to guess takes for markup.
void makeTextsPlain(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
}

// Plain, and they can be selected with the mouse or the keyboard and copied.
void makeTextsPlainAndSelectable(QMessageBox& box)
{
    const Qt::TextInteractionFlags flags = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    makeTextsPlain(box);
    box.setTextInteractionFlags(flags);
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextInteractionFlags(flags);
}

// Says that something could not be opened and shows where it is (an address, a folder) as text to
// select, with a button that puts it on the clipboard.
// The box shows `where` as a message names it; the button copies it as it is.
void showForCopying(QWidget* parent, const QString& text, const QString& lead, const QString& where,
                    const QString& copyButton)
{
    auto* box = new GMessageBox(GMessageBox::Warning, parent);
    box->setMessage(text, lead + QStringLiteral("\n\n") + TerminalText::shownName(where));
    makeTextsPlainAndSelectable(*box);
    QPushButton* copy = box->addButton(copyButton, QMessageBox::ActionRole);
    // Escape closes the box as Ok does.
    box->setEscapeButton(box->button(QMessageBox::Ok));
    box->openAnswered([box, copy, where](int) {
        if (box->clickedButton() == copy)
            QGuiApplication::clipboard()->setText(where);
    });
}

// The nearest shown window `window` belongs to: itself, or for one gone from the screen (a dialog that has
// ended and deletes itself) the window it was shown over. Null when none is shown.
QWidget* shownWindow(QWidget* window)
{
    while (window && !window->isVisible() && window->parentWidget())
        window = window->parentWidget()->window();
    return window && window->isVisible() ? window : nullptr;
}

} // namespace

QWidget* GMessageBox::windowFor(QWidget* widget)
{
    if (QWidget* window = widget ? shownWindow(widget->window()) : nullptr)
        return window;
    // The window system may still call a dialog that has just ended the active window: a box opened over
    // it would go with it.
    return shownWindow(QApplication::activeWindow());
}

GMessageBox::GMessageBox(MessageType type, QWidget* parent)
    : QMessageBox(windowFor(parent))
{
    // Modal to its window alone: the user can go on in the program's other windows, whose menus an
    // application-modal box would block.
    if (parentWidget())
        setWindowModality(Qt::WindowModal);
    const TypeLook* look = lookOf(type);
    if (!look)
        return;
    setIconPixmap(GIcon(QString::fromLatin1(look->iconFile)).deviceSpecificPixmap());
    setButtons(look->buttons, look->defaultButton);
}

void GMessageBox::setMessage(const QString& text, const QString& informativeText)
{
    setText(escapedLines(text));
    setInformativeText(escapedLines(informativeText) + QLatin1Char('\n'));
    makeTextsPlain(*this);
}

void GMessageBox::setPlainTexts()
{
    makeTextsPlainAndSelectable(*this);
}

void GMessageBox::setButtons(QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    setStandardButtons(buttons);
    setDefaultButton(defaultButton);
}

void GMessageBox::openAnswered(Answered answered, QObject* context)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (answered) {
        // The box is deleted after its finished signal, so the answer may still read it.
        connect(this, &QDialog::finished, context ? context : this, std::move(answered), Qt::SingleShotConnection);
    }
    open();
}

void GMessageBox::showEvent(QShowEvent* event)
{
    showInformativeText();
    QMessageBox::showEvent(event);
    if (fitOnScreen() && !testAttribute(Qt::WA_Moved)) {
        // Placed anew as the dialog placed itself, now that it is shorter.
        adjustPosition(parentWidget());
        setAttribute(Qt::WA_Moved, false);
    }
}

void GMessageBox::closeEvent(QCloseEvent* event)
{
    // Qt's own box ends with the dialog's Rejected, and notes the escape button as the one clicked only
    // after its finished signal has gone out: the answer would be no button. The box is answered by its
    // escape button instead, as Escape does; a box without one stays open, as Qt's does. Closes that the
    // box's own answer makes never come here.
    if (!isVisible()) {
        QMessageBox::closeEvent(event);
        return;
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &escape);
    event->setAccepted(!isVisible());
}

void GMessageBox::showInformativeText()
{
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    // The box lays itself out anew when its texts change, without the view.
    if (wrappingView && (!grid || grid->indexOf(wrappingView) < 0))
        wrappingView->hide();
    if (!grid || !label)
        return;
    const bool plain = label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text());
    const bool wraps = plain && (hasLongRun(label->text()) || labelCopiesOtherwise(label->text()));
    // More lines than the screen has room for, however wide the box: the view scrolls them from the
    // start, and the label never lays them all out. A text of fewer, longer lines that wraps to too
    // many is found once the box has its size (fitOnScreen).
    const int room = roomOnScreen();
    const bool tall = (label->text().count(QLatin1Char('\n')) + 1) * label->fontMetrics().lineSpacing() > room;
    if (wraps || tall) {
        showInView(tall ? room : 0);
        return;
    }
    if (wrappingView) {
        if (grid->indexOf(wrappingView) >= 0)
            grid->replaceWidget(wrappingView, label);
        wrappingView->hide();
        label->show();
    }
}

void GMessageBox::showInView(int heightLimit)
{
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (!grid || !label)
        return;
    if (!wrappingView) {
        wrappingView = new GWrappingTextView(QString(), this);
        wrappingView->setObjectName(QStringLiteral("vx_msgbox_informativeview"));
    }
    wrappingView->setHeightLimit(heightLimit);
    if (grid->indexOf(wrappingView) >= 0)
        return;
    wrappingView->setFont(label->font());
    // The line break setMessage ends the text with keeps it off the buttons; the view keeps that room
    // below the text instead, so that a copy of all of it holds no line break the message did not.
    QString text = label->text();
    QMargins margins = label->contentsMargins();
    if (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
        margins.setBottom(margins.bottom() + label->fontMetrics().lineSpacing());
    }
    wrappingView->setContentsMargins(margins);
    if (label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(text))
        wrappingView->setText(text);
    else
        wrappingView->setRichText(text);
    if (grid->indexOf(label) >= 0) {
        grid->replaceWidget(label, wrappingView);
        label->hide();
    }
    wrappingView->show();
}

int GMessageBox::roomOnScreen() const
{
    const QScreen* shownOn = screen();
    if (!shownOn)
        return QWIDGETSIZE_MAX;
    // A window frame the window system has not measured yet is taken for a title bar as tall as Qt's
    // placing of a dialog takes it.
    constexpr int kTitleBarAllowance = 40;
    const int frame = qMax(frameGeometry().height() - geometry().height(), kTitleBarAllowance);
    return shownOn->availableGeometry().height() - frame;
}

bool GMessageBox::fitOnScreen()
{
    const int room = roomOnScreen();
    auto* grid = qobject_cast<QGridLayout*>(layout());
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    if (height() <= room || !grid || !label)
        return false;
    // The least the view shows of a text that scrolls, on a screen too low for more.
    const int least = 3 * label->fontMetrics().lineSpacing();
    // Rounds, as the view's width, and with it the lines of the other text, may change with its height.
    for (int round = 0; round < 4 && height() > room; ++round) {
        const bool inView = wrappingView && grid->indexOf(wrappingView) >= 0;
        const int textHeight = inView ? wrappingView->height() : label->height();
        const int limit = qMax(least, textHeight - (height() - room));
        if (inView && wrappingView->heightLimit() == limit)
            break;
        showInView(limit);
        // The box takes its size anew.
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &request);
    }
    return true;
}

GMessageBox* GMessageBox::critical(const QString& text, const QString& informativeText, QWidget* parent,
                                   Answered answered)
{
    return messagebox(Critical, text, informativeText, parent, std::move(answered));
}

GMessageBox* GMessageBox::warning(const QString& text, const QString& informativeText, QWidget* parent,
                                  Answered answered)
{
    return messagebox(Warning, text, informativeText, parent, std::move(answered));
}

GMessageBox* GMessageBox::information(const QString& text, const QString& informativeText, QWidget* parent,
                                      Answered answered)
{
    return messagebox(Information, text, informativeText, parent, std::move(answered));
}

GMessageBox* GMessageBox::question(const QString& text, const QString& informativeText, QWidget* parent,
                                   Answered answered)
{
    return messagebox(Question, text, informativeText, parent, std::move(answered));
}

GMessageBox* GMessageBox::messagebox(MessageType type, const QString& text, const QString& informativeText,
                                     QWidget* parent, Answered answered)
{
    auto* box = new GMessageBox(type, parent);
    box->setMessage(text, informativeText);
    box->openAnswered(std::move(answered), parent);
    return box;
}

GMessageBox* GMessageBox::showError(const QString& text, const Error& error, const QString& details, QWidget* parent,
                                    Answered answered)
{
    auto* box = new GMessageBox(Critical, parent);
    box->setWindowTitle(tr("Error"));
    QString informative = error.toString();
    if (!details.isEmpty())
        informative += QStringLiteral("\n\n") + details;
    box->setMessage(text, informative);
    makeTextsPlainAndSelectable(*box);
    box->openAnswered(std::move(answered), parent);
    return box;
}

bool GMessageBox::openWebPage(const QUrl& url, QWidget* parent)
{
    if (QDesktopServices::openUrl(url))
        return true;
    showForCopying(parent, tr("No web browser could be opened."), tr("Open this address in your web browser:"),
                   url.isLocalFile() ? url.toLocalFile() : url.toString(), tr("Copy Address"));
    return false;
}

bool GMessageBox::showInFileManager(const QString& path, QWidget* parent)
{
    QString cause;
    switch (DesktopInteraction::revealInFinder(parent, path, &cause)) {
    case DesktopInteraction::Reveal::Shown:
        return true;
    case DesktopInteraction::Reveal::NothingToShow:
        return false;
    case DesktopInteraction::Reveal::NoFileManager:
        break;
    }
    const QFileInfo info(path);
    showForCopying(parent, tr("No file manager could be opened."),
                   cause + QStringLiteral("\n\n") + tr("Open this folder in your file manager:"),
                   QDir::toNativeSeparators(KernelPath::resolved(
                       info.isDir() ? KernelPath::absolute(path) : KernelPath::folderOf(KernelPath::absolute(path)))),
                   tr("Copy Path"));
    return false;
}

} // namespace vx
