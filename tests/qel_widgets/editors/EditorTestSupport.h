#pragma once

#include "qel_tools/property/GUndoStack.h"
#include "qel_tools/widgets/editors/PropertyEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QUndoCommand>
#include <QVBoxLayout>
#include <QWidget>

#include <ostream>

using namespace vx;

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << texts.join(QStringLiteral(" / ")).toStdString();
}

namespace editortest {

// Runs the event loop until the editor's deferred refresh has run.
inline void settle(const PropertyEdit& edit)
{
    for (int i = 0; i < 1000 && edit.refreshPending(); ++i)
        QCoreApplication::processEvents();
}

// The texts of the stack's steps; a macro is followed by its children's texts in brackets.
inline QStringList undoTexts(const GUndoStack* stack)
{
    QStringList texts;
    for (int i = 0; i < stack->count(); ++i) {
        const QUndoCommand* step = stack->command(i);
        QString text = step->text();
        if (step->childCount() > 0) {
            QStringList children;
            for (int c = 0; c < step->childCount(); ++c)
                children << step->child(c)->text();
            text += QStringLiteral(" [") + children.join(QStringLiteral(" | ")) + QLatin1Char(']');
        }
        texts << text;
    }
    return texts;
}

// Clicks the box's indicator, which is where a text-less check box takes clicks.
inline void clickCheckBox(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

// Opens the list, moves to the row and takes it with Return, as a user does.
inline void choose(QComboBox* combo, int row)
{
    combo->setFocus();
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    view->setCurrentIndex(combo->model()->index(row, 0));
    QTest::keyClick(view, Qt::Key_Return);
}

// Focuses the field, selects its text and types over it key by key.
inline void typeOver(QLineEdit* line, const QString& text)
{
    line->setFocus(Qt::MouseFocusReason);
    line->selectAll();
    QTest::keyClicks(line, text);
}

// A shown, active window whose layout takes the editors' widgets.
struct Window
{
    Window()
        : layout(new QVBoxLayout(&widget))
    {
        widget.show();
        QApplication::setActiveWindow(&widget);
    }
    void add(PropertyEdit& edit)
    {
        layout->addWidget(edit.widget());
        edit.widget()->show();
    }

    QWidget widget;
    QVBoxLayout* layout;
};

} // namespace editortest
