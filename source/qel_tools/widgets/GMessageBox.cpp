#include "qel_tools/widgets/GMessageBox.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/widgets/GIcon.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>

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

} // namespace

GMessageBox::GMessageBox(MessageType type)
    : QMessageBox(QApplication::activeWindow())
{
    const TypeLook* look = lookOf(type);
    if (!look)
        return;
    setIconPixmap(GIcon(QString::fromLatin1(look->iconFile)).deviceSpecificPixmap());
    setButtons(look->buttons, look->defaultButton);
}

void GMessageBox::setMessage(const QString& text, const QString& informativeText)
{
    setText(text);
    setInformativeText(informativeText + QLatin1Char('\n'));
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

int GMessageBox::critical(const QString& text, const QString& informativeText)
{
    return messagebox(Critical, text, informativeText);
}

int GMessageBox::warning(const QString& text, const QString& informativeText)
{
    return messagebox(Warning, text, informativeText);
}

int GMessageBox::information(const QString& text, const QString& informativeText)
{
    return messagebox(Information, text, informativeText);
}

int GMessageBox::question(const QString& text, const QString& informativeText)
{
    return messagebox(Question, text, informativeText);
}

int GMessageBox::messagebox(MessageType type, const QString& text, const QString& informativeText)
{
    GMessageBox box(type);
    box.setMessage(text, informativeText);
    return box.exec();
}

int GMessageBox::showError(const QString& text, const Error& error, const QString& details, QWidget* parent)
{
    GMessageBox box(Critical);
    if (parent)
        box.setParent(parent, box.windowFlags());
    QString informative = error.toString();
    if (!details.isEmpty())
        informative += QStringLiteral("\n\n") + details;
    box.setMessage(text, informative);
    makeTextsPlainAndSelectable(box);
    return box.exec();
}

bool GMessageBox::openWebPage(const QUrl& url)
{
    if (QDesktopServices::openUrl(url))
        return true;
    const QString address = url.isLocalFile() ? url.toLocalFile() : url.toString();
    GMessageBox box(Warning);
    box.setMessage(tr("No web browser could be opened."),
                   tr("Open this address in your web browser:") + QStringLiteral("\n\n") + address);
    makeTextsPlainAndSelectable(box);
    QPushButton* copy = box.addButton(tr("Copy Address"), QMessageBox::ActionRole);
    // Escape closes the box as Ok does.
    box.setEscapeButton(box.button(QMessageBox::Ok));
    box.exec();
    if (box.clickedButton() == copy)
        QGuiApplication::clipboard()->setText(address);
    return false;
}

} // namespace vx
