/*
 * Clones properties of a filled sample project and checks what the copy keeps, what it leaves
 * behind and what it records on the project's undo stack. The fixture fills the project before
 * each test, and a helper clones a property by name and hands it over with its expected type.
 * Copies go through the ordinary undo machinery, which is why several tests count the steps as
 * well as compare the values.
 */
#include "PropertyTestSupport.h"
#include "SampleTree.h"

#include "qel_tools/property/ClonePropertyVisitor.h"
#include "qel_tools/property/PropertyByteArray.h"
#include "qel_tools/property/PropertyEnum.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyList.h"
#include "qel_tools/property/PropertyPreset.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vx;

namespace {

class CloneTest : public ::testing::Test
{
protected:
    // The members are already constructed when this body runs, so the project can be filled here.
    CloneTest() { sample::fill(project); }

    // Clones the named property and returns it as T. If the type is wrong, the test is marked
    // failed and null comes back.
    template <class T = Property>
    std::unique_ptr<T> cloneOf(const QString& name)
    {
        std::unique_ptr<Property> copy(ClonePropertyVisitor::clone(project.property(name)));
        // The first owner keeps the copy until the cast is known to succeed; on the early return
        // it still deletes the copy.
        auto* typed = dynamic_cast<T*>(copy.get());
        EXPECT_NE(typed, nullptr) << name.toStdString();
        if (typed == nullptr)
            return nullptr;
        return std::unique_ptr<T>(static_cast<T*>(copy.release()));
    }

    sample::Project project;
    // Declared after the project because its initializer asks the project for the stack.
    GUndoStack* stack = project.undoStack();
};

} // namespace

TEST_F(CloneTest, LeafCopiesAreUndoStepsOnlyWhenTheyDifferFromAFreshValue)
{
    // The sample flag is true and differs from a fresh false, so setting the copy's value takes
    // one undo step.
    auto flag = cloneOf<PropertyBool>(QStringLiteral("flag"));
    EXPECT_TRUE(flag->value());
    ASSERT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->text(0), QStringLiteral("copy 'flag'"));

    // Both sources now hold what a new property starts with, so the copies need no change and the
    // stack stays empty. The setters used here bypass the stack.
    project.property<PropertyBool>(QStringLiteral("flag"))->setValueWithoutUndoAndAnnounceChange(false);
    project.property<PropertySizeF>(QStringLiteral("extent"))->setValueWithoutUndoAndAnnounceChange(QSizeF());
    stack->clear();
    cloneOf<PropertyBool>(QStringLiteral("flag"));
    cloneOf<PropertySizeF>(QStringLiteral("extent"));
    EXPECT_EQ(stack->count(), 0);
}

TEST_F(CloneTest, StructsAndListsBecomePlainButKeepTheirContent)
{
    auto items = cloneOf<PropertyList>(QStringLiteral("items"));
    // The exact class matters: a dynamic cast would also accept a derived list. Binding a
    // reference lets typeid look at the object itself.
    const Property& item = *items;
    EXPECT_EQ(typeid(item), typeid(PropertyList));
    ASSERT_EQ(items->count(), 2);
    auto* second = dynamic_cast<PropertyStruct*>(items->at(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->property<PropertyString>(QStringLiteral("label"))->value(), QStringLiteral("item 1"));
    EXPECT_EQ(second->property<PropertyList>(QStringLiteral("numbers"))->count(), 2);
    // Equal content but another object: the items of the list are cloned, not shared with the
    // source.
    EXPECT_NE(second, project.property<PropertyList>(QStringLiteral("items"))->at(1));

    auto enumCopy = cloneOf<PropertyEnum>(QStringLiteral("format"));
    EXPECT_EQ(enumCopy->value().elementName(), QStringLiteral("jpg"));
    auto tags = cloneOf<PropertyStringList>(QStringLiteral("tags"));
    EXPECT_EQ(tags->value().size(), 3);
}

TEST_F(CloneTest, ByteArrayCopiesBytesButNotTheId)
{
    auto payload = cloneOf<PropertyByteArray>(QStringLiteral("payload"));
    EXPECT_EQ(payload->value(), project.property<PropertyByteArray>(QStringLiteral("payload"))->value());
    // The id belongs to the original alone, so the copy starts without one even though its bytes
    // are equal.
    EXPECT_TRUE(payload->uniqueId().isEmpty());
}

TEST_F(CloneTest, SharedPresetsAreReferredToPrivateOnesCopiedDeeply)
{
    auto line = cloneOf<PropertyReference>(QStringLiteral("line"));
    // A shared preset is not duplicated: source and copy point to the very same object.
    EXPECT_EQ(line->value(), project.property<PropertyReference>(QStringLiteral("line"))->value());

    auto* source = project.property<PropertyReference>(QStringLiteral("fill"));
    auto fill = cloneOf<PropertyReference>(QStringLiteral("fill"));
    // A private preset gets an object of its own, while its type description is still the same
    // one.
    EXPECT_NE(fill->value(), source->value());
    EXPECT_FALSE(fill->value()->isSharedGroup());
    EXPECT_EQ(fill->value()->description(), source->value()->description());
    auto* width = fill->value()->data()->property<PropertyInt>(QStringLiteral("width"));
    EXPECT_EQ(width->value(), 5);
    // Changing the copy to 9 must leave the source at 5, which shows that the preset's data was
    // copied too and not just its shell.
    width->setValue(9, QString());
    EXPECT_EQ(source->value()->data()->property<PropertyInt>(QStringLiteral("width"))->value(), 5);
}

TEST_F(CloneTest, ProjectsAndCollectionsAreRefused)
{
    EXPECT_EQ(errorText<Error>([&] { ClonePropertyVisitor::clone(&project); }),
              QStringLiteral("cloning complete Projects is not allowed"));
    // The refusal comes before anything is recorded.
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(errorText<Error>([&] { ClonePropertyVisitor::clone(project.presetCollections()); }),
              QStringLiteral("cloning PropertyPresetCollections is not allowed"));

    // The refusal concerns preset collections, not the list that holds them: with no collections
    // inside, the list can be cloned.
    sample::Project empty;
    std::unique_ptr<Property> copy(ClonePropertyVisitor::clone(empty.presetCollections()));
    EXPECT_EQ(static_cast<PropertyList*>(copy.get())->count(), 0);
}

TEST_F(CloneTest, CopyIntoExistingContainersAndAsOneMacro)
{
    PropertyStruct destination(&project, QStringLiteral("destination"));
    destination.addProperty(new PropertyInt(&project, QStringLiteral("existing"), 1));
    auto* nested = project.property<PropertyStruct>(QStringLiteral("nested"));
    // The enclosing macro gathers the steps of the copying into a single one, so the count below
    // is 1.
    stack->beginMacro(QStringLiteral("copy all"));
    ClonePropertyVisitor visitor;
    visitor.cloneStructElements(nested, &destination);
    stack->endMacro();
    EXPECT_EQ(destination.propertyNames(), (QList<QString>{QStringLiteral("existing"), QStringLiteral("depth")}));
    EXPECT_EQ(stack->count(), 1);
    // The first call already added depth, and copying does not overwrite a name that exists in the
    // destination.
    EXPECT_THROW(visitor.cloneStructElements(nested, &destination), ErrorAlreadyExists);
}
