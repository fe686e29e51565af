/*
 * Tests the form that turns a list of descriptions into a grid of labels and editors and binds
 * them to the members of the selected structs. The form picks an editor class by the kind of
 * description and skips kinds it has no editor for. When structs are set, the editor in each row
 * receives the members with its description's name, so edits in a row reach the selected structs
 * together. Further tests cover rows hidden by name, and a form whose widget was deleted by its
 * parent.
 */
#include "FormTestSupport.h"

#include "../editors/EditorTestSupport.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/property/PropertyStruct.h"
#include "qel_tools/widgets/editors/PropertyBoolEdit.h"
#include "qel_tools/widgets/editors/PropertyColorEdit.h"
#include "qel_tools/widgets/editors/PropertyDoubleEdit.h"
#include "qel_tools/widgets/editors/PropertyEnumEdit.h"
#include "qel_tools/widgets/editors/PropertyFilenameEdit.h"
#include "qel_tools/widgets/editors/PropertyIntEdit.h"
#include "qel_tools/widgets/editors/PropertyPointFEdit.h"
#include "qel_tools/widgets/editors/PropertyStringEdit.h"
#include "qel_tools/widgets/editors/PropertyUnsignedIntEdit.h"
#include "qel_tools/widgets/editors/PropertyVector3DEdit.h"
#include "qel_tools/widgets/forms/PropertyReferenceEdit.h"
#include "qel_tools/widgets/forms/PropertyStructEdit.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <memory>
#include <typeinfo>

using namespace vx;

using namespace editortest;
using namespace formtest;

namespace {

// One description of every kind, in the order of the kind table, with the kinds that get no row
// (a size, a preset type, a null entry) in between.
struct EveryKind
{
    // The list holds addresses of this object's own members, so an EveryKind has to stay where it
    // was created; a copy's list would still point into the first object.
    EveryKind()
    {
        format.addValue(QStringLiteral("JPEG"), QStringLiteral("jpg"));
        descriptions = {&flag,  &ratio, &format, &path,   &size,     &extent,    &count,
                        &title, &tint,  &origin, &normal, &doc.line, &doc.style, nullptr};
    }

    // Declared first so that it is destroyed last, after the descriptions that are used with its
    // project.
    StyleDocument doc;
    PropertyDescriptionBool flag{QStringLiteral("flag"), QStringLiteral("Flag"), QString()};
    PropertyDescriptionDouble ratio{QStringLiteral("ratio"), QStringLiteral("Ratio"), QString()};
    PropertyDescriptionEnum format{QStringLiteral("format"), QStringLiteral("Format"), QString(),
                                   PropertyEnumElement(QStringLiteral("PNG"), QStringLiteral("png"))};
    PropertyDescriptionFilename path{QStringLiteral("path"), QStringLiteral("Path"), QString(), false};
    PropertyDescriptionUnsignedInt size{QStringLiteral("size"), QStringLiteral("Size"), QString()};
    PropertyDescriptionSizeF extent{QStringLiteral("extent"), QStringLiteral("Extent"), QString()};
    PropertyDescriptionInt count{QStringLiteral("count"), QStringLiteral("Count"), QString()};
    PropertyDescriptionString title{QStringLiteral("title"), QStringLiteral("Title"), QString()};
    PropertyDescriptionColor tint{QStringLiteral("tint"), QStringLiteral("Tint"), QString()};
    PropertyDescriptionPointF origin{QStringLiteral("origin"), QStringLiteral("Origin"), QString()};
    PropertyDescriptionVector3D normal{QStringLiteral("normal"), QStringLiteral("Normal"), QString()};
    QList<PropertyDescription*> descriptions;
};

// Reads the labels row by row, so the result shows both the order of the rows and which
// descriptions were skipped.
QStringList labelTexts(const PropertyStructEdit& form)
{
    QStringList texts;
    for (int row = 0; row < form.rowCount(); ++row)
        texts << form.label(row)->text();
    return texts;
}

} // namespace

// Of the 14 entries, the size, the preset type and the null get no row, which leaves 11. The
// remaining rows keep the order of the list without gaps in the grid.
TEST(PropertyStructEdit, OneRowPerDescriptionWithAnEditorOfItsKind)
{
    EveryKind kinds;
    Window w;
    PropertyStructEdit form(&w.widget, kinds.descriptions, &kinds.doc.project);
    EXPECT_EQ(labelTexts(form), (QStringList{QStringLiteral("Flag"), QStringLiteral("Ratio"), QStringLiteral("Format"),
                                             QStringLiteral("Path"), QStringLiteral("Size"), QStringLiteral("Count"),
                                             QStringLiteral("Title"), QStringLiteral("Tint"), QStringLiteral("Origin"),
                                             QStringLiteral("Normal"), QStringLiteral("Line")}));
    // Indexed by row, so the entries must stay in the order of the labels above.
    const std::type_info* expected[] = {
        &typeid(PropertyBoolEdit),     &typeid(PropertyDoubleEdit),      &typeid(PropertyEnumEdit),
        &typeid(PropertyFilenameEdit), &typeid(PropertyUnsignedIntEdit), &typeid(PropertyIntEdit),
        &typeid(PropertyStringEdit),   &typeid(PropertyColorEdit),       &typeid(PropertyPointFEdit),
        &typeid(PropertyVector3DEdit), &typeid(PropertyReferenceEdit)};
    // Asserted, because the loop below reads expected at each row and would run past its end if
    // there were more rows.
    ASSERT_EQ(form.rowCount(), int(std::size(expected)));
    auto* grid = static_cast<QGridLayout*>(form.widget()->layout());
    EXPECT_EQ(grid->verticalSpacing(), 3);
    EXPECT_EQ(grid->columnStretch(0), 0);
    EXPECT_EQ(grid->columnStretch(1), 100);
    for (int row = 0; row < form.rowCount(); ++row) {
        SCOPED_TRACE(row);
        // typeid on a reference to a polymorphic object gives the class it really has, so an
        // editor derived from the expected class would not match.
        const auto& editor = *form.editor(row);
        EXPECT_TRUE(typeid(editor) == *expected[row]) << typeid(editor).name();
        // A new form is bound to nothing until structs are set.
        EXPECT_TRUE(form.editor(row)->properties().isEmpty());
        int r, column, rowSpan, columnSpan;
        grid->getItemPosition(grid->indexOf(form.label(row)), &r, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(r, row);
        EXPECT_EQ(column, 0);
        // The label and its editor share a row in columns 0 and 1. Column 1 has all the stretch,
        // so extra width goes to the editors.
        grid->getItemPosition(grid->indexOf(form.editor(row)->widget()), &r, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(r, row);
        EXPECT_EQ(column, 1);
    }
    // No stray label for the rows that were skipped (the vector editor's widget is a label itself).
    QList<QLabel*> labels = form.widget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // Row 9 is Normal, the vector. Its widget counts as a direct QLabel child of the form and has
    // to be taken out before the labels are counted.
    labels.removeAll(form.editor(9)->widget());
    EXPECT_EQ(labels.size(), form.rowCount());
    // Only the reference's label sits at the top of its cell, a little down.
    EXPECT_EQ(form.label(10)->alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_EQ(form.label(10)->contentsMargins(), QMargins(0, 5, 0, 0));
    // Compared with a fresh QLabel, so the check holds whatever Qt's default alignment is.
    EXPECT_EQ(form.label(0)->alignment(), QLabel().alignment());
    EXPECT_EQ(form.label(0)->contentsMargins(), QMargins());

    // A form without descriptions and without a project is valid, and setting an empty selection
    // on it must do nothing harmful.
    PropertyStructEdit empty(&w.widget, {}, nullptr);
    EXPECT_EQ(empty.rowCount(), 0);
    empty.setProperties({});
}

// Covers several structs, one struct, none, and a struct that lacks a member. Rows are matched by
// member name: row 0 is the title, row 1 the count, row 2 the flag.
TEST(PropertyStructEdit, BindsTheSameNamedMembersOfEverySelectedStruct)
{
    EveryKind kinds;
    const QList<PropertyDescription*> used = {&kinds.title, &kinds.count, &kinds.flag};
    PropertyStruct first(&kinds.doc.project, QStringLiteral("first"), used);
    PropertyStruct second(&kinds.doc.project, QStringLiteral("second"), used);
    // Different titles put the first row into its mixed state, which a string field shows as
    // placeholder text.
    first.property<PropertyString>(QStringLiteral("title"))
        ->setValueWithoutUndoAndAnnounceChange(QStringLiteral("one"));
    second.property<PropertyString>(QStringLiteral("title"))
        ->setValueWithoutUndoAndAnnounceChange(QStringLiteral("two"));
    Window w;
    PropertyStructEdit form(&w.widget, used, &kinds.doc.project);
    w.layout->addWidget(form.widget());
    auto* title = form.widget()->findChild<QLineEdit*>(QStringLiteral("PropertyStringEdit(title)"));

    form.setProperties({&first, &second});
    // A row's properties come in the order in which the structs were given.
    EXPECT_EQ(form.editor(1)->properties(),
              (QList<Property*>{first.property(QStringLiteral("count")), second.property(QStringLiteral("count"))}));
    EXPECT_EQ(title->placeholderText(), QStringLiteral("multiple values"));
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral("x"));
    EXPECT_EQ(first.property<PropertyString>(QStringLiteral("title"))->value(), QStringLiteral("x"));
    EXPECT_EQ(second.property<PropertyString>(QStringLiteral("title"))->value(), QStringLiteral("x"));

    form.setProperty(&first);
    EXPECT_EQ(form.editor(2)->properties(), QList<Property*>{first.property(QStringLiteral("flag"))});
    // An empty selection unbinds the rows, and their editors become disabled.
    form.setProperties({});
    EXPECT_FALSE(title->isEnabled());

    // A struct without the second row's member: the first row is rebound, the rest keep theirs.
    form.setProperty(&first);
    // Has a title but no count. Row 0 is already bound to it when the lookup for row 1 throws, so
    // afterwards row 0 edits partial while row 1 still edits first.
    PropertyStruct partial(&kinds.doc.project, QStringLiteral("partial"), {&kinds.title});
    EXPECT_THROW(form.setProperty(&partial), ErrorDoesNotExist);
    EXPECT_EQ(form.editor(0)->properties(), QList<Property*>{partial.property(QStringLiteral("title"))});
    EXPECT_EQ(form.editor(1)->properties(), QList<Property*>{first.property(QStringLiteral("count"))});
}

// Two rows carry the name title, the second one labelled Twin. Showing or hiding by name affects
// the first match and leaves the second as it is.
TEST(PropertyStructEdit, HidesTheFirstRowOfAName)
{
    EveryKind kinds;
    PropertyDescriptionInt twin(QStringLiteral("title"), QStringLiteral("Twin"), QString());
    Window w;
    PropertyStructEdit form(&w.widget, {&kinds.title, &twin, &kinds.flag}, nullptr);
    w.layout->addWidget(form.widget());
    form.setSubWidgetVisible(QStringLiteral("title"), false);
    // A name without a row is ignored.
    form.setSubWidgetVisible(QStringLiteral("nothing"), false);
    // isHidden tells whether the widget itself was hidden, so it works here although the window
    // need not be on screen.
    EXPECT_TRUE(form.editor(0)->widget()->isHidden());
    EXPECT_TRUE(form.label(0)->isHidden());
    EXPECT_FALSE(form.editor(1)->widget()->isHidden());
    EXPECT_FALSE(form.label(1)->isHidden());
    form.setSubWidgetVisible(QStringLiteral("title"), true);
    EXPECT_FALSE(form.label(0)->isHidden());
}

// The parent widget owns the form's widget, while the form object lives on the stack and goes
// later. After the parent is gone the form reports a null widget, and further calls on it must not
// touch deleted editors.
TEST(PropertyStructEdit, OutlivesAFormItsParentDeleted)
{
    EveryKind kinds;
    auto parent = std::make_unique<QWidget>();
    PropertyStructEdit form(parent.get(), kinds.descriptions, &kinds.doc.project);
    parent.reset();
    EXPECT_EQ(form.widget(), nullptr);
    form.setSubWidgetVisible(QStringLiteral("flag"), false);
    form.setProperties({});
}
