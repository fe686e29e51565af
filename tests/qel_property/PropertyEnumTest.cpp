/*
 * Checks enum descriptions and the properties restricted to them. A description keeps an ordered
 * list of elements, each with a display name and an element name, and looks them up by the latter;
 * a property points to its description and accepts a value only if the whole element is listed
 * there. The tests also fix what happens with duplicate names, an empty default and an assignment
 * that changes nothing.
 */
#include "PropertyTestSupport.h"

#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyEnum.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

// The default passed to the constructor becomes the first element, so this description lists png
// and then jpg.
PropertyDescriptionEnum makeFormats()
{
    PropertyDescriptionEnum formats(QStringLiteral("image_format"), QStringLiteral("Format"), QString(),
                                    PropertyEnumElement(QStringLiteral("PNG"), QStringLiteral("png")));
    formats.addValue(QStringLiteral("JPEG"), QStringLiteral("jpg"));
    return formats;
}

} // namespace

TEST(PropertyDescriptionEnum, NamedDefaultIsTheFirstElementAndLookupIsByElementName)
{
    PropertyDescriptionEnum formats = makeFormats();
    ASSERT_EQ(formats.elements().size(), 2);
    EXPECT_EQ(formats.elements().constFirst().displayName(), QStringLiteral("PNG"));
    EXPECT_EQ(formats.elementByName(QStringLiteral("jpg")).displayName(), QStringLiteral("JPEG"));
    // PNG is a display name; the lookup knows only the element name png.
    EXPECT_EQ(errorText<ErrorDoesNotExist>([&] { formats.elementByName(QStringLiteral("PNG")); }),
              QStringLiteral("Enumeration type 'image_format' does not have 'PNG' element"));

    // A repeated element name is stored, which makes three elements, but the lookup returns the
    // first match and so still finds the older one.
    formats.addValue(QStringLiteral("Second JPEG"), QStringLiteral("jpg"));
    EXPECT_EQ(formats.elementByName(QStringLiteral("jpg")).displayName(), QStringLiteral("JPEG"));

    formats.setDefaultValueByName(QStringLiteral("jpg"));
    EXPECT_EQ(formats.defaultValue().elementName(), QStringLiteral("jpg"));
    // An unknown name throws before the default is replaced, so jpg remains.
    EXPECT_THROW(formats.setDefaultValueByName(QStringLiteral("tga")), ErrorDoesNotExist);
    EXPECT_EQ(formats.defaultValue().elementName(), QStringLiteral("jpg"));
    EXPECT_EQ(formats.elements().size(), 3);
}

TEST(PropertyDescriptionEnum, EmptyDefaultListsNothing)
{
    // An empty default element is not added to the list, unlike a named one.
    PropertyDescriptionEnum none(QStringLiteral("e"), QString(), QString(), PropertyEnumElement());
    EXPECT_TRUE(none.elements().isEmpty());
    GProject project(QStringLiteral("p"));
    PropertyEnum property(&project, QStringLiteral("e"), &none);
    EXPECT_THROW(property.setValue(PropertyEnumElement(QStringLiteral("A"), QStringLiteral("a")), QString()),
                 ErrorTypeConflict);
    // Even the empty element is refused: being the default does not make it a member of the list.
    EXPECT_THROW(property.setValue(PropertyEnumElement(), QString()), ErrorTypeConflict);
}

TEST(PropertyEnum, AcceptsOnlyTheDescriptionsElements)
{
    // The property keeps a pointer to this description, so it is declared before the project and
    // outlives it.
    PropertyDescriptionEnum formats = makeFormats();
    GProject project(QStringLiteral("p"));
    auto* format = project.addProperty(new PropertyEnum(&project, QStringLiteral("image_format"), &formats));
    AnnouncementLog log({format});
    EXPECT_EQ(format->value().elementName(), QStringLiteral("png"));

    EXPECT_EQ(errorText<ErrorTypeConflict>([&] {
                  format->setValue(PropertyEnumElement(QStringLiteral("BMP"), QStringLiteral("bmp")), QString());
              }),
              QStringLiteral("bmp (BMP) is not an element of enum image_format"));
    // Known element name with another display name is still refused.
    EXPECT_THROW(format->setValue(PropertyEnumElement(QStringLiteral("Jpeg"), QStringLiteral("jpg")), QString()),
                 ErrorTypeConflict);
    // Both refusals happen before a step is recorded or an observer is told.
    EXPECT_EQ(project.undoStack()->count(), 0);
    EXPECT_EQ(log.count(), 0);

    // The value is already png, so a valid assignment leaves the stack empty.
    format->setValue(formats.elementByName(QStringLiteral("png")), QString());
    EXPECT_EQ(project.undoStack()->count(), 0);
    format->setValue(formats.elementByName(QStringLiteral("jpg")), QStringLiteral("format"));
    EXPECT_EQ(project.undoStack()->count(), 1);
    // An id of -1 would mark a command that never merges; any other lets the stack combine
    // successive changes.
    EXPECT_NE(project.undoStack()->command(0)->id(), -1);
    EXPECT_EQ(log.count(), 1);
}
