/*
 * Checks how a visitor travels through a property tree and which overloads it meets on the way.
 * One small visitor collects integer leaves by name; the other tells calls of the plain struct
 * overload from calls of the shared struct hook. The tests build a tree by hand, send a visitor in
 * through acceptVisitor and compare what it recorded with the order in which members and items
 * were added.
 */
#include "qel_tools/property/PropertyVisitor.h"
#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyList.h"
#include "qel_tools/property/PropertyPreset.h"

#include <gtest/gtest.h>

using namespace vx;

namespace {

class IntCollector : public PropertyVisitor
{
public:
    void visit(PropertyInt* property) override { seen.append(property->propertyName()); }
    QList<QString> seen;
};

class StructCounter : public PropertyVisitor
{
public:
    void visit(PropertyStruct* property) override
    {
        plainStructs++;
        // The base call leads on to visitStruct, and from there into the members. Without it the
        // walk would end at this struct and its name would not reach the walked list.
        PropertyVisitor::visit(property);
    }
    void visitStruct(PropertyStruct* property) override
    {
        walked.append(property->propertyName());
        PropertyVisitor::visitStruct(property);
    }
    int plainStructs = 0;
    QList<QString> walked;
};

} // namespace

TEST(PropertyVisitor, WalksTheWholeTreeDepthFirstInMemberAndItemOrder)
{
    GProject project(QStringLiteral("project"));
    project.addProperty(new PropertyInt(&project, QStringLiteral("i1"), 0));
    auto* inner = project.addProperty(new PropertyStruct(&project, QStringLiteral("inner")));
    inner->addProperty(new PropertyInt(&project, QStringLiteral("i2"), 0));
    auto* list = project.addProperty(new PropertyList(&project, QStringLiteral("list")));
    auto* item = new PropertyStruct(&project, QStringLiteral("item"));
    item->addProperty(new PropertyInt(&project, QStringLiteral("i3"), 0));
    list->addWithoutUndo(item);
    list->addWithoutUndo(new PropertyInt(&project, QStringLiteral("i4"), 0));
    project.addProperty(new PropertyInt(&project, QStringLiteral("i5"), 0));

    IntCollector collector;
    project.acceptVisitor(&collector);
    EXPECT_EQ(collector.seen, (QList<QString>{QStringLiteral("i1"), QStringLiteral("i2"), QStringLiteral("i3"),
                                              QStringLiteral("i4"), QStringLiteral("i5")}));
}

// A preset does not arrive at the plain struct overload, yet visitStruct sees it and then its
// "data" member, which is a plain struct and so passes through both overrides.
TEST(PropertyVisitor, VisitStructServesProjectsAndPresetsButVisitStructOverloadDoesNot)
{
    GProject project(QStringLiteral("project"));
    PropertyPreset preset(&project, nullptr);
    StructCounter counter;
    preset.acceptVisitor(&counter);
    EXPECT_EQ(counter.plainStructs, 1); // only the preset's "data" member
    EXPECT_EQ(counter.walked, (QList<QString>{QStringLiteral("preset"), QStringLiteral("data")}));

    StructCounter projectCounter;
    project.acceptVisitor(&projectCounter);
    EXPECT_EQ(projectCounter.plainStructs, 0);
    EXPECT_EQ(projectCounter.walked, (QList<QString>{QStringLiteral("project")}));
}
