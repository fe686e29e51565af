#include "app/centre/MessagePanel.h"

#include "app/WidgetStyles.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/GWrappingTextView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vx {

namespace {

constexpr int kLineChars = 100;
constexpr int kLeastChars = 12;

} // namespace

MessagePanel::MessagePanel(QWidget* parent, bool error, int spacing)
    : QWidget(parent)
    , mIcon(new QLabel(this))
    , mText(new GWrappingTextView(QString(), this))
{
    mIcon->setObjectName(QStringLiteral("icon"));
    mText->setObjectName(QStringLiteral("text"));
    // As wide as a long line of its text where there is room, down to a few words where there is not.
    mText->setLineChars(kLineChars, kLeastChars);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(mIcon, 0, Qt::AlignTop);
    row->addWidget(mText);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addSpacing(spacing);

    // Narrower than its text's line where the view is: the text wraps.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setStyleSheet(error ? WidgetStyles::ErrorPanel : WidgetStyles::InfoPanel);
    const QString icon = error ? QStringLiteral(":/qel_tools/icons/Icons_Error.svg")
                               : QStringLiteral(":/qel_tools/icons/Icons_Info.svg");
    mIcon->setPixmap(GIcon(icon).deviceSpecificPixmap());
}

void MessagePanel::setText(const QString& text)
{
    mText->setRichText(text);
    show();
}

void MessagePanel::clear()
{
    mText->setText(QString());
    hide();
}

QString MessagePanel::bulletList(const QStringList& items)
{
    QStringList shown;
    for (const QString& item : items)
        shown.append(TerminalText::line(item).toHtmlEscaped());
    // Rich text folds runs of white space; a name's are kept.
    return QStringLiteral("<ul style='white-space:pre-wrap'><li>") + shown.join(QStringLiteral("</li><li>"))
           + QStringLiteral("</li></ul>");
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
