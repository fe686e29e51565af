#include "qel_tools/widgets/GMessageBox.h"

#include "qel_tools/widgets/GIcon.h"

#include <QApplication>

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
