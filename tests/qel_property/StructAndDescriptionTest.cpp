/*
 * Checks property structs and the descriptions from which they can be built. Members are added
 * directly or created from a list of descriptions, and then looked up by name and type; refused
 * additions are compared by error kind and exact text. The later tests cover presets, which own
 * their member descriptions, and references, whose initial value is built from the preset
 * description they point to.
 */
#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyEnum.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyPreset.h"
#include "qel_tools/property/PropertyStruct.h"

#include "PropertyTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace vx;

TEST(PropertyStruct, EmptyStructHasNoMembersAndLookupNamesTheMissingOne)
{
    PropertyStruct s(nullptr, QStringLiteral("s"), {});
    EXPECT_TRUE(s.propertyNames().isEmpty());
    EXPECT_EQ(errorText<ErrorDoesNotExist>([&] { s.property(QStringLiteral("x")); }),
              QStringLiteral("requested undefined property 'x'"));
}

// Names are compared by exact case, so "name" and "Name" are two members and "NAME" is none. A
// typed lookup tells a missing member from one of another type by the kind of error it throws.
TEST(PropertyStruct, MembersAreCaseSensitiveOrderedAndTyped)
{
    PropertyStruct s(nullptr, QStringLiteral("s"));
    auto* lower = s.addProperty(new PropertyString(nullptr, QStringLiteral("name"), QString()));
    auto* upper = s.addProperty(new PropertyInt(nullptr, QStringLiteral("Name"), 0));
    s.addProperty(new PropertyBool(nullptr, QStringLiteral("a"), false));
    EXPECT_EQ(s.propertyNames(), (QList<QString>{QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("a")}));
    EXPECT_EQ(s.property<PropertyString>(QStringLiteral("name")), lower);
    EXPECT_EQ(s.property(QStringLiteral("name")), lower);
    EXPECT_EQ(s.property<PropertyInt>(QStringLiteral("Name")), upper);
    EXPECT_EQ(errorText<ErrorDoesNotExist>([&] { s.property(QStringLiteral("NAME")); }),
              QStringLiteral("requested undefined property 'NAME'"));
    EXPECT_EQ(errorText<ErrorTypeConflict>([&] { s.property<PropertyInt>(QStringLiteral("name")); }),
              QStringLiteral("requested property 'name' has wrong type"));

    // A refused property stays with the caller, so the unique_ptr keeps it and only lends the raw
    // pointer. Releasing it into the call would leak the object when addProperty throws.
    auto duplicate = std::make_unique<PropertyBool>(nullptr, QStringLiteral("a"), true);
    EXPECT_EQ(errorText<ErrorAlreadyExists>([&] { s.addProperty(duplicate.get()); }),
              QStringLiteral("property 'a' already exists in struct 's'"));
    // The refused addition must leave the struct as it was, with its three members.
    EXPECT_EQ(s.propertyNames().size(), 3);
}

TEST(PropertyDescriptions, NumberKindsReportTheirDefaultsAndRanges)
{
    PropertyDescriptionInt i(QStringLiteral("i"), QStringLiteral("I"), QString());
    EXPECT_EQ(i.minimum(), std::numeric_limits<int>::min());
    EXPECT_EQ(i.maximum(), std::numeric_limits<int>::max());
    EXPECT_EQ(i.decimals(), 2);
    EXPECT_FALSE(i.percentageFormat());
    EXPECT_FALSE(i.potOnly());
    // The restriction is off by default and this call switches it on.
    i.setPOTOnly();
    EXPECT_TRUE(i.potOnly());

    PropertyDescriptionUnsignedInt u(QStringLiteral("u"), QString(), QString());
    EXPECT_EQ(u.minimum(), 0u);
    EXPECT_EQ(u.maximum(), 4294967295u);

    PropertyDescriptionDouble d(QStringLiteral("d"), QString(), QString());
    EXPECT_EQ(d.maximum(), std::numeric_limits<double>::max());
    // The lower bound is the negated maximum, because numeric_limits<double>::min() is the
    // smallest positive normal value and would shut out zero and all negative numbers.
    EXPECT_EQ(d.minimum(), -std::numeric_limits<double>::max());
    EXPECT_EQ(d.decimals(), 2);

    PropertyDescriptionSizeF size(QStringLiteral("s"), QString(), QString());
    // Without a default of its own a size starts as Qt's invalid size, which can still be told
    // from a real size of 0 by 0.
    EXPECT_EQ(size.defaultValue(), QSizeF(-1, -1));
    PropertyDescriptionColor color(QStringLiteral("c"), QString(), QString());
    EXPECT_FALSE(color.defaultValue().isValid());
    // The last argument replaces the number of decimals, here 4.
    PropertyDescriptionPointF point(QStringLiteral("p"), QString(), QString(), QPointF(0, 0), QPointF(1, 1), 4);
    EXPECT_EQ(point.decimals(), 4);
}

TEST(PropertyDescriptions, StructIsBuiltInDescriptionOrderWithDefaults)
{
    PropertyDescriptionInt count(QStringLiteral("count"), QString(), QString());
    count.setDefaultValue(7);
    PropertyDescriptionBool flag(QStringLiteral("flag"), QString(), QString());
    PropertyDescriptionFilename file(QStringLiteral("file"), QString(), QString(), false);
    file.setDefaultValue(GFileName(QStringLiteral("/tmp/x")));
    PropertyDescriptionSizeF size(QStringLiteral("size"), QString(), QString());

    // The members follow the order of this list, and each takes over the default its description
    // holds at this moment. Descriptions without an explicit default give false for the flag and
    // the invalid size for the last member.
    PropertyStruct s(nullptr, QStringLiteral("s"), {&count, &flag, &file, &size});
    EXPECT_EQ(s.propertyNames(), (QList<QString>{QStringLiteral("count"), QStringLiteral("flag"),
                                                 QStringLiteral("file"), QStringLiteral("size")}));
    EXPECT_EQ(s.property<PropertyInt>(QStringLiteral("count"))->value(), 7);
    EXPECT_FALSE(s.property<PropertyBool>(QStringLiteral("flag"))->value());
    EXPECT_EQ(s.property<PropertyFilename>(QStringLiteral("file"))->value(), QStringLiteral("/tmp/x"));
    EXPECT_EQ(s.property<PropertySizeF>(QStringLiteral("size"))->value(), QSizeF(-1, -1));

    // A default is copied when a struct is built. Changing it from 7 to 9 leaves the existing
    // member at 7, and only the struct built afterwards starts with 9.
    count.setDefaultValue(9);
    EXPECT_EQ(s.property<PropertyInt>(QStringLiteral("count"))->value(), 7);
    PropertyStruct later(nullptr, QStringLiteral("later"), {&count});
    EXPECT_EQ(later.property<PropertyInt>(QStringLiteral("count"))->value(), 9);
}

// The errors come out of the constructor, so no partly filled struct is left for the caller to
// handle.
TEST(PropertyDescriptions, RefusedStructsThrowTheFactoryOrDuplicateError)
{
    PropertyDescriptionInt a(QStringLiteral("a"), QString(), QString());
    PropertyDescriptionBool a2(QStringLiteral("a"), QString(), QString());
    EXPECT_EQ(errorText<ErrorAlreadyExists>([&] {
                  PropertyStruct s(nullptr, QStringLiteral("s"), {&a, &a2});
              }),
              QStringLiteral("property 'a' already exists in struct 's'"));

    PropertyDescriptionPreset preset(QStringLiteral("style"), QString());
    // errorText with the base kind accepts any Error, so this check fixes the message but not a
    // particular subclass.
    EXPECT_EQ(errorText<Error>([&] {
                  PropertyStruct s(nullptr, QStringLiteral("s"), {&a, &preset});
              }),
              QStringLiteral("PropertyStruct may not contain a preset property"));
}

TEST(PropertyDescriptions, PresetDescriptionOwnsUniqueMembers)
{
    PropertyDescriptionPreset preset(QStringLiteral("style"), QStringLiteral("text"));
    // The name given to the constructor is the preset's type, which the error texts below quote;
    // it is not a property name, and that stays empty.
    EXPECT_TRUE(preset.propertyName().isEmpty());
    // The preset takes ownership of a description it accepts. The duplicate below is refused and
    // therefore remains with its unique_ptr.
    preset.addProperty(new PropertyDescriptionInt(QStringLiteral("width"), QString(), QString()));
    auto duplicate = std::make_unique<PropertyDescriptionBool>(QStringLiteral("width"), QString(), QString());
    EXPECT_EQ(errorText<ErrorAlreadyExists>([&] { preset.addProperty(duplicate.get()); }),
              QStringLiteral("property 'width' already exists in preset 'style'"));
    EXPECT_EQ(preset.orderedProperties().size(), 1);
    EXPECT_EQ(preset.descriptionForPropertyWithName(QStringLiteral("width"))->propertyName(), QStringLiteral("width"));
    EXPECT_EQ(errorText<ErrorDoesNotExist>([&] { preset.descriptionForPropertyWithName(QStringLiteral("x")); }),
              QStringLiteral("property 'x' does not exist in preset 'style'"));
}

// The order of the locals matters: the preset held by the project points back to the style
// description, so style is declared first and is destroyed last.
TEST(PropertyDescriptions, ReferenceMemberStartsWithAPrivatePresetOfTheTarget)
{
    PropertyDescriptionPreset style(QStringLiteral("style"), QString());
    style.addProperty(new PropertyDescriptionInt(QStringLiteral("width"), QString(), QString()));
    PropertyDescriptionReference ref(&style, QStringLiteral("line"), QStringLiteral("Line"), QString());
    GProject project(QStringLiteral("p"), {&ref});
    auto* reference = project.property<PropertyReference>(QStringLiteral("line"));
    // This has to be an ASSERT, since the lines below dereference the value and would crash on
    // null.
    ASSERT_TRUE(reference->value());
    // The initial preset belongs to this reference alone and is not a shared one from a
    // collection, but it already has the members that the style describes.
    EXPECT_FALSE(reference->value()->isSharedGroup());
    EXPECT_EQ(reference->value()->description(), &style);
    EXPECT_EQ(reference->value()->data()->propertyNames(), (QList<QString>{QStringLiteral("width")}));
    // The project has a member of its own for preset collections, and it comes after the described
    // ones.
    EXPECT_EQ(project.propertyNames(), (QList<QString>{QStringLiteral("line"), QStringLiteral("preset_collections")}));
}
