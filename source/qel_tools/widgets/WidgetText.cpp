/*
 * Turns names into widget text by escaping or doubling the codes each kind of widget reads, and
 * keeps a drop-down's raw names apart from the text it displays. The converters take text that
 * already went through shown() and must run once on it, since a second pass would escape the
 * escapes. For drop-downs, addName() stores the raw name as item data, and findName(),
 * chooseName() and chosenName() work from that data.
 */
#include "qel_tools/widgets/WidgetText.h"

#include "qel_tools/core/TerminalText.h"
#include "qel_tools/widgets/WidgetHelper.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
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

// With a width of 300, a name 120 wide (its slash included) leaves 180 for the folders and is kept
// whole. One 220 wide leaves 80, less than 100, so the whole path is cut in its middle, as is a
// text without a slash.
QString WidgetText::elidedPath(const QString& shown, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(shown) <= width)
        return shown;
    const qsizetype slash = shown.lastIndexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? QString() : shown.mid(slash);
    const int folders = width - metrics.horizontalAdvance(name);
    if (name.isEmpty() || folders < width / 3)
        return metrics.elidedText(shown, Qt::ElideMiddle, width);
    return metrics.elidedText(shown.left(slash), Qt::ElideRight, folders) + name;
}

QString WidgetText::link(const QString& href, const QString& text)
{
    // Escaping covers double quotes too, so the target cannot end the href attribute early. Both
    // values go into one arg() call, so a "%2" inside the target is not taken for a placeholder.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(markup(href), markup(text));
}

void WidgetText::setPlainText(QLabel* label, const QString& text)
{
    // The format comes first, so the new text is never interpreted as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

void WidgetText::addName(QComboBox* box, const QString& name)
{
    box->addItem(shown(name), name);
}

int WidgetText::findName(const QComboBox* box, const QString& name)
{
    return box->findData(name, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

bool WidgetText::chooseName(QComboBox* box, const QString& name)
{
    const int row = findName(box, name);
    if (row < 0)
        return false;
    box->setCurrentIndex(row);
    return true;
}

QString WidgetText::chosenName(const QComboBox* box)
{
    const QString text = box->currentText();
    int row = box->currentIndex();
    // The edit field holds at most its maximum length of an item's text (Qt's 32,767 characters): an
    // item shown so is chosen as it is, however long its name.
    if (box->isEditable() && (row < 0 || box->itemText(row).left(box->lineEdit()->maxLength()) != text))
        row = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (row < 0)
        return box->isEditable() ? text : QString();
    // An item the program added without a name (a typed one the drop-down kept) is named by its text.
    const QVariant name = box->itemData(row);
    return name.isValid() ? name.toString() : box->itemText(row);
}

} // namespace vx
