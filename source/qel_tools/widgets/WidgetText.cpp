#include "qel_tools/widgets/WidgetText.h"

#include "qel_tools/core/TerminalText.h"
#include "qel_tools/widgets/WidgetHelper.h"

#include <QLabel>
#include <QTextDocument>

namespace vx {

QString WidgetText::shown(const QString& name)
{
    return TerminalText::shownName(name);
}

QString WidgetText::markup(const QString& text)
{
    return text.toHtmlEscaped();
}

QString WidgetText::action(const QString& text)
{
    QString safe = text;
    return safe.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString WidgetText::title(const QString& text)
{
    QString safe = text;
    return safe.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

QString WidgetText::toolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? WidgetHelper::plainToolTip(text) : text;
}

QString WidgetText::link(const QString& href, const QString& text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(markup(href), markup(text));
}

void WidgetText::setPlainText(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

} // namespace vx
