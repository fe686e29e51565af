/*
 * Measures a shown About box by the rectangles of its visible direct children, then its credits
 * area, and gathers the findings as text in the order met.
 */
#include "AboutLayout.h"

#include "qel_tools/application/About.h"

#include <QLabel>
#include <QTextBrowser>

using namespace vx;

namespace {

QString describe(const QWidget* widget)
{
    const QRect r = widget->geometry();
    // One arg() call fills all five places in a single pass, so a "%2" inside an object name stays
    // as it is.
    return QStringLiteral("%1 (%2,%3 %4x%5)")
        .arg(widget->objectName(), QString::number(r.x()), QString::number(r.y()), QString::number(r.width()),
             QString::number(r.height()));
}

} // namespace

QStringList aboutLayoutProblems(const About& about)
{
    QStringList problems;
    QList<const QWidget*> parts;
    // Direct children only: their geometry() is in the box's own coordinates, so it compares with
    // about.rect() and with each other.
    const QList<QWidget*> children = about.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (const QWidget* child : children) {
        if (child->isVisible())
            parts.append(child);
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QWidget* part = parts.at(i);
        if (!about.rect().contains(part->geometry()))
            problems.append(QStringLiteral("outside the box: ") + describe(part));
        // Starting at i + 1 reports each pair once and never compares a widget with itself.
        for (qsizetype j = i + 1; j < parts.size(); ++j) {
            if (part->geometry().intersects(parts.at(j)->geometry()))
                problems.append(QStringLiteral("overlap: ") + describe(part) + QStringLiteral(" and ")
                                + describe(parts.at(j)));
        }
        if (const auto* label = qobject_cast<const QLabel*>(part)) {
            const QSize needed = label->sizeHint();
            if (!label->text().isEmpty() && (label->width() < needed.width() || label->height() < needed.height()))
                problems.append(QStringLiteral("text cut: ") + describe(part));
        }
    }
    // The credits take the width and the rest of the height: no large empty area.
    const QTextBrowser* credits = about.textBrowser();
    const QRect area = credits->geometry();
    // bottom() is y + height - 1. For a 600x370 box the credits need width 480, height 185 and
    // bottom() at least 322.
    if (area.width() < about.width() * 8 / 10 || about.height() - area.bottom() > 48
        || area.height() < about.height() / 2)
        problems.append(QStringLiteral("credits leave the box empty: ") + describe(credits));
    return problems;
}
