#include "qel_tools/widgets/GMessageBox.h"

#include "platform/desktop/DesktopInteraction.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/widgets/GIcon.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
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
// box to 1,000 pixels. A run of more than kBreakRunsOver characters without a space (more than a
// server's text shows, ServerText::kMaxChars, with quotes around it) is given chances to break every
// kMaxUnbrokenChars at most.
constexpr qsizetype kBreakRunsOver = 110;
constexpr qsizetype kMaxUnbrokenChars = 64;

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('?') || c == QLatin1Char('&')
           || c == QLatin1Char('=') || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_');
}

// A run of characters with a zero-width space every kMaxUnbrokenChars at most, after the last separator
// that keeps the piece short enough, else within it.
QString brokenRun(QStringView run)
{
    QString result;
    qsizetype pieceStart = 0;
    qsizetype afterSeparator = -1;
    for (const QChar c : run) {
        result += c;
        if (isSeparator(c))
            afterSeparator = result.size();
        if (result.size() - pieceStart <= kMaxUnbrokenChars)
            continue;
        qsizetype at = afterSeparator > pieceStart ? afterSeparator : result.size() - 1;
        if (result.at(at).isLowSurrogate())
            --at;
        result.insert(at, QChar(0x200B));
        pieceStart = at + 1;
        afterSeparator = -1;
    }
    return result;
}

// `text` with each run of more than kBreakRunsOver characters without a space broken so. Markup is left as
// it is.
QString breakable(const QString& text)
{
    if (Qt::mightBeRichText(text))
        return text;
    QString result;
    qsizetype runStart = 0;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && !text.at(at).isSpace())
            continue;
        const QStringView run = QStringView(text).mid(runStart, at - runStart);
        result += run.size() > kBreakRunsOver ? brokenRun(run) : run.toString();
        if (at < text.size())
            result += text.at(at);
        runStart = at + 1;
    }
    return result;
}

// Both texts of the box are shown as plain text (a file name or a cause may hold "<" and "&") and
// can be selected with the mouse or the keyboard and copied.
void makeTextsPlainAndSelectable(QMessageBox& box)
{
    const Qt::TextInteractionFlags flags = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(flags);
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        informative->setTextInteractionFlags(flags);
    }
}

// Says that something could not be opened and shows where it is (an address, a folder) as text to
// select, with a button that puts it on the clipboard.
// The box shows `where` as a message names it; the button copies it as it is.
void showForCopying(QWidget* parent, const QString& text, const QString& lead, const QString& where,
                    const QString& copyButton)
{
    GMessageBox box(GMessageBox::Warning, parent);
    box.setMessage(text, lead + QStringLiteral("\n\n") + TerminalText::shownName(where));
    makeTextsPlainAndSelectable(box);
    QPushButton* copy = box.addButton(copyButton, QMessageBox::ActionRole);
    // Escape closes the box as Ok does.
    box.setEscapeButton(box.button(QMessageBox::Ok));
    box.exec();
    if (box.clickedButton() == copy)
        QGuiApplication::clipboard()->setText(where);
}

} // namespace

QWidget* GMessageBox::windowFor(QWidget* widget)
{
    if (!widget)
        return QApplication::activeWindow();
    QWidget* window = widget->window();
    while (!window->isVisible() && window->parentWidget())
        window = window->parentWidget()->window();
    return window->isVisible() ? window : QApplication::activeWindow();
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
    setText(text);
    setInformativeText(breakable(informativeText) + QLatin1Char('\n'));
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

int GMessageBox::exec()
{
    return QDialog::exec();
}

int GMessageBox::critical(const QString& text, const QString& informativeText, QWidget* parent)
{
    return messagebox(Critical, text, informativeText, parent);
}

int GMessageBox::warning(const QString& text, const QString& informativeText, QWidget* parent)
{
    return messagebox(Warning, text, informativeText, parent);
}

int GMessageBox::information(const QString& text, const QString& informativeText, QWidget* parent)
{
    return messagebox(Information, text, informativeText, parent);
}

int GMessageBox::question(const QString& text, const QString& informativeText, QWidget* parent)
{
    return messagebox(Question, text, informativeText, parent);
}

int GMessageBox::messagebox(MessageType type, const QString& text, const QString& informativeText, QWidget* parent)
{
    GMessageBox box(type, parent);
    box.setMessage(text, informativeText);
    return box.exec();
}

int GMessageBox::showError(const QString& text, const Error& error, const QString& details, QWidget* parent)
{
    GMessageBox box(Critical, parent);
    box.setWindowTitle(tr("Error"));
    QString informative = error.toString();
    if (!details.isEmpty())
        informative += QStringLiteral("\n\n") + details;
    box.setMessage(text, informative);
    makeTextsPlainAndSelectable(box);
    return box.exec();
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
                   QDir::toNativeSeparators(info.isDir() ? info.absoluteFilePath() : info.absolutePath()),
                   tr("Copy Path"));
    return false;
}

} // namespace vx
