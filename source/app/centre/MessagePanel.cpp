#include "app/centre/MessagePanel.h"

#include "app/WidgetStyles.h"
#include "qel_tools/widgets/GIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vx {

MessagePanel::MessagePanel(QWidget* parent, bool error, int spacing)
    : QWidget(parent)
    , mIcon(new QLabel(this))
    , mText(new QLabel(this))
{
    mIcon->setObjectName(QStringLiteral("icon"));
    mText->setObjectName(QStringLiteral("text"));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(mIcon, 0, Qt::AlignTop);
    row->addWidget(mText);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addSpacing(spacing);

    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setStyleSheet(error ? WidgetStyles::ErrorPanel : WidgetStyles::InfoPanel);
    const QString icon = error ? QStringLiteral(":/qel_tools/icons/Icons_Error.svg")
                               : QStringLiteral(":/qel_tools/icons/Icons_Info.svg");
    mIcon->setPixmap(GIcon(icon).deviceSpecificPixmap());
}

void MessagePanel::setText(const QString& text)
{
    mText->setText(text);
    show();
}

void MessagePanel::clear()
{
    mText->clear();
    hide();
}

QString MessagePanel::bulletList(const QStringList& items)
{
    return QStringLiteral("<ul><li>") + items.join(QStringLiteral("</li><li>")) + QStringLiteral("</li></ul>");
}

QString pluralize(int count, const QString& noun, const QString& suffixIfNone, const QString& suffixOtherwise)
{
    if (count == 1)
        return QStringLiteral("1 %1%2").arg(noun, suffixOtherwise);
    if (count == 0)
        return QStringLiteral("no %1s%2").arg(noun, suffixIfNone);
    return QStringLiteral("%1 %2s%3").arg(QString::number(count), noun, suffixOtherwise);
}

} // namespace vx
