/*
 * Couples a path field and its folder button to the settings and to a Qt property of another
 * object. A binding names the property: bind() shows its value through setValue and then follows
 * its notify signal, and an edit's own changes go back through Binding::write. The same property
 * name serves as the key under which a folder is remembered.
 */
#include "qel_tools/widgets/paths/GAbstractFilePathEdit.h"

#include "qel_tools/core/GSettings.h"
#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/GImageButton.h"
#include "qel_tools/widgets/validation/GLineEdit.h"
#include "qel_tools/widgets/validation/PropertyBinding.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVariant>

namespace vx {

GAbstractFilePathEdit::GAbstractFilePathEdit(QWidget* parent)
    : QWidget(parent)
{
    // Paths travel through QVariant to bound properties and through the notify connections.
    GFileName::registerMetaType();
}

QString GAbstractFilePathEdit::rememberedFolder(const QByteArray& propertyName)
{
    return GSettings().value(SettingsKeys::RememberedFolder, QString::fromUtf8(propertyName));
}

void GAbstractFilePathEdit::rememberFolder(const QByteArray& propertyName, const QString& folder)
{
    GSettings().setValue(SettingsKeys::RememberedFolder, QString::fromUtf8(propertyName), folder);
}

void GAbstractFilePathEdit::buildRow(GLineEdit* lineEdit, GImageButton* button)
{
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lineEdit);
    layout->addWidget(button);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(lineEdit);
}

GImageButton* GAbstractFilePathEdit::createChooserButton(QWidget* parent, const char* context)
{
    auto* button = new GImageButton(GIcon(QStringLiteral(":/qel_tools/icons/Icons_FolderBlue.svg")), parent);
    button->setToolTip(QCoreApplication::translate(context, "Open file selector"));
    return button;
}

GFileName GAbstractFilePathEdit::Binding::read() const
{
    if (!object)
        return GFileName();
    // The type held at the moment decides the form. A GFileName is taken as it is, anything else
    // goes through text; an unknown property gives an invalid variant, hence an empty path.
    const QVariant stored = object->property(propertyName.constData());
    if (stored.metaType() == QMetaType::fromType<GFileName>())
        return stored.value<GFileName>();
    return GFileName(stored.toString());
}

void GAbstractFilePathEdit::Binding::write(const GFileName& path, bool onlyWhenDifferent) const
{
    if (!object)
        return;
    // With the comparison, a path that arrived from the property is not written back to it, which
    // ends the round trip through setValue.
    if (onlyWhenDifferent && read() == path)
        return;
    // A plain text property takes the path as text; Qt converts no further.
    const QVariant stored = object->property(propertyName.constData());
    if (stored.metaType() == QMetaType::fromType<GFileName>())
        object->setProperty(propertyName.constData(), QVariant::fromValue(path));
    else
        object->setProperty(propertyName.constData(), QVariant(path.path()));
}

void GAbstractFilePathEdit::bind(Binding& binding, QObject* object, const char* propertyName)
{
    binding.object = object;
    // Copied: the caller's text need not outlive the binding.
    binding.propertyName = QByteArray(propertyName);
    // The binding is filled first because setValue writes through it. The connection follows, so
    // that write does not come back through it.
    setValue(binding.read());
    connectPropertyNotify(object, propertyName, this, "setValue(vx::GFileName)");
}

} // namespace vx
