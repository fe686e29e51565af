/*
 * Covers presets, the collections that hold them by type, the references that point to them, and
 * byte array properties with their compressed deltas. A collection belongs to one preset
 * description and accepts only uniquely named presets; a reference accepts only presets of its
 * target description. Refused operations are checked for their message and for leaving value and
 * undo stack as they were. The delta tests check that a delta turns one byte string into another,
 * and that damaged input is rejected before the value changes.
 */
#include "PropertyTestSupport.h"

#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyByteArray.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyPreset.h"

#include <QRandomGenerator>

#include <memory>

#include <gtest/gtest.h>

using namespace vx;

namespace {

class PresetTest : public ::testing::Test
{
protected:
    PresetTest() { style.addProperty(new PropertyDescriptionInt(QStringLiteral("width"), QString(), QString())); }

    // Sets the name without undo, so that preparing a preset does not disturb the step counts. The
    // caller owns the result until a collection or a shared pointer takes it.
    std::unique_ptr<PropertyPreset> namedPreset(const QString& name, const PropertyDescriptionPreset* type)
    {
        auto preset = std::make_unique<PropertyPreset>(&project, type);
        preset->name()->setValueWithoutUndoAndAnnounceChange(name);
        return preset;
    }

    // Declared before the project, so the descriptions are destroyed after everything in it that
    // refers to them.
    PropertyDescriptionPreset style{QStringLiteral("style"), QString()};
    PropertyDescriptionPreset other{QStringLiteral("other"), QString()};
    GProject project{QStringLiteral("project")};
    GUndoStack* stack = project.undoStack();
};

} // namespace

TEST_F(PresetTest, NewProjectHasAnEmptyCollectionList)
{
    EXPECT_EQ(project.propertyNames().constFirst(), QStringLiteral("preset_collections"));
    EXPECT_EQ(project.presetCollections()->count(), 0);
    EXPECT_EQ(errorText<ErrorDoesNotExist>([&] { project.presetCollectionByName(QStringLiteral("style")); }),
              QStringLiteral("preset collection of type 'style' does not exist"));
}

TEST_F(PresetTest, CollectionsEnforceNamesAndRecordDefaultTexts)
{
    auto* collection = new PropertyPresetCollection(&project, &style);
    project.presetCollections()->add(collection, QStringLiteral("add collection"));
    // The collection derives its property name from the description's name, but the lookup takes
    // the type name without the suffix.
    EXPECT_EQ(collection->propertyName(), QStringLiteral("style_list"));
    EXPECT_EQ(project.presetCollectionByName(QStringLiteral("style")), collection);

    // Released because a successful add passes ownership to the collection.
    PropertyPreset* thin = namedPreset(QStringLiteral("thin"), &style).release();
    collection->add(thin, QString());
    // An empty text makes the collection compose one from the action, the type and the preset's
    // name.
    EXPECT_EQ(stack->text(stack->count() - 1), QStringLiteral("Add style thin"));
    EXPECT_TRUE(collection->contains(QStringLiteral("thin")));
    EXPECT_EQ(collection->preset(QStringLiteral("thin")).data(), thin);

    // Kept in a smart pointer and passed as a plain one: when add throws, ownership stays with the
    // caller.
    auto again = namedPreset(QStringLiteral("thin"), &style);
    EXPECT_EQ(errorText<ErrorAlreadyExists>([&] { collection->add(again.get(), QString()); }),
              QStringLiteral("property preset 'thin' already exists in 'style'"));
    auto unnamed = std::make_unique<PropertyPreset>(&project, &style);
    EXPECT_EQ(errorText<Error>([&] { collection->add(unnamed.get(), QString()); }),
              QStringLiteral("cannot add unnamed property preset to collection 'style'"));
    EXPECT_EQ(collection->presetNames(), (QList<QString>{QStringLiteral("thin")}));

    const int steps = stack->count();
    EXPECT_EQ(errorText<ErrorDoesNotExist>([&] { collection->remove(QStringLiteral("thick"), QString()); }),
              QStringLiteral("property preset 'thick' not found in 'style'"));
    // The failed removal must not leave an empty step behind.
    EXPECT_EQ(stack->count(), steps);
    collection->remove(QStringLiteral("thin"), QString());
    EXPECT_EQ(stack->text(stack->count() - 1), QStringLiteral("Remove style thin"));
    EXPECT_THROW(collection->preset(QStringLiteral("thin")), ErrorDoesNotExist);
}

TEST_F(PresetTest, EmptyCollectionOfATypeIsReplacedAFilledOneIsNot)
{
    auto* first = new PropertyPresetCollection(&project, &style);
    project.presetCollections()->add(first, QString());
    const int steps = stack->count();
    // A second collection of the same type takes the place of the empty first one. Removal and
    // insertion together are one undo step.
    auto* second = new PropertyPresetCollection(&project, &style);
    project.presetCollections()->add(second, QString());
    EXPECT_EQ(project.presetCollections()->count(), 1);
    EXPECT_EQ(project.presetCollections()->at(0), second);
    EXPECT_EQ(stack->count(), steps + 1);

    // The collection is still empty here, yet it cannot replace itself: adding the one already in
    // the list is a duplicate.
    EXPECT_EQ(errorText<ErrorAlreadyExists>([&] { project.presetCollections()->add(second, QString()); }),
              QStringLiteral("preset collection of type 'style' already exists"));
    // One preset is enough to protect the collection, so the third one is refused.
    second->add(namedPreset(QStringLiteral("a"), &style).release(), QString());
    auto third = std::make_unique<PropertyPresetCollection>(&project, &style);
    EXPECT_THROW(project.presetCollections()->add(third.get(), QString()), ErrorAlreadyExists);
    EXPECT_EQ(project.presetCollections()->count(), 1);
}

TEST_F(PresetTest, ReferencesHoldOnlyPresetsOfTheirTargetType)
{
    PropertyDescriptionReference description(&style, QStringLiteral("line"), QString(), QString());
    auto* reference = project.addProperty(new PropertyReference(&project, &description));
    EXPECT_EQ(reference->propertyName(), QStringLiteral("line"));
    // A new reference is never null: it starts with a private preset that already has the
    // properties of its description.
    const QSharedPointer<PropertyPreset> initial = reference->value();
    EXPECT_FALSE(initial->isSharedGroup());
    EXPECT_EQ(initial->data()->propertyNames(), (QList<QString>{QStringLiteral("width")}));

    // Assigning the preset it already holds records no step.
    reference->setValue(initial, QString());
    EXPECT_EQ(stack->count(), 0);
    EXPECT_EQ(errorText<Error>([&] { reference->setValue({}, QString()); }),
              QStringLiteral("reference property may not be set to NULL"));
    EXPECT_EQ(errorText<ErrorTypeConflict>([&] {
                  reference->setValue(
                      QSharedPointer<PropertyPreset>(namedPreset(QStringLiteral("x"), &other).release()), QString());
              }),
              QStringLiteral("cannot assign type 'other' to reference property of type 'style'"));
    // Neither refused assignment has replaced the initial preset.
    EXPECT_EQ(reference->value(), initial);

    QSharedPointer<PropertyPreset> shared(namedPreset(QStringLiteral("thin"), &style).release());
    reference->setValue(shared, QStringLiteral("pick"));
    EXPECT_EQ(reference->value(), shared);
    EXPECT_EQ(stack->count(), 1);
}

TEST(PropertyByteArray, EqualDataRecordsNothingAndIdsAreSilent)
{
    GProject project(QStringLiteral("p"));
    auto* bytes = project.addProperty(new PropertyByteArray(&project, QStringLiteral("bytes")));
    AnnouncementLog log({bytes});
    // A null and an empty byte array count as equal here, so there is neither a step nor an
    // announcement.
    bytes->setValue(QByteArray(""), QString()); // empty equals null
    EXPECT_EQ(project.undoStack()->count(), 0);
    EXPECT_EQ(log.count(), 0);
    // The variant without undo does not compare: it announces even when the value stays the same.
    bytes->setValueWithoutUndoAndAnnounceChange(QByteArray());
    EXPECT_EQ(log.count(), 1);
    // The id is bookkeeping beside the value, so setting it neither announces nor records.
    bytes->setUniqueId(QStringLiteral("id"));
    EXPECT_EQ(bytes->uniqueId(), QStringLiteral("id"));
    EXPECT_EQ(log.count(), 1);
    EXPECT_EQ(project.undoStack()->count(), 0);
}

TEST(PropertyByteArray, DeltaTurnsStartIntoTargetWhicheverIsLonger)
{
    // A fixed seed makes every run use the same byte strings, so a failing round can be repeated.
    QRandomGenerator random(20261212);
    auto randomBytes = [&](int size) {
        QByteArray bytes(size, '\0');
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        return bytes;
    };
    const QByteArray empty;
    // Where the start has no bytes, the delta carries the target's bytes as they are; where both
    // agree, it carries zeros. Long unchanged stretches therefore compress well.
    EXPECT_EQ(qUncompress(PropertyByteArray::calculateDelta(empty, QByteArray("abc"))), QByteArray("abc"));
    EXPECT_EQ(qUncompress(PropertyByteArray::calculateDelta(QByteArray("abc"), QByteArray("abc"))),
              QByteArray(3, '\0'));

    // Works without a project, because neither setting without undo nor applying a delta needs an
    // undo stack.
    PropertyByteArray property(nullptr, QStringLiteral("bytes"));
    AnnouncementLog log({&property});
    for (int round = 0; round < 50; ++round) {
        // Lengths run from 0 to 63, so the rounds mix growing and shrinking values and may include
        // empty ones.
        const QByteArray start = randomBytes(int(random.bounded(64)));
        const QByteArray target = randomBytes(int(random.bounded(64)));
        property.setValueWithoutUndoAndAnnounceChange(start);
        property.applyDelta(PropertyByteArray::calculateDelta(start, target));
        ASSERT_EQ(property.value(), target) << "round " << round;
    }
    // Two announcements in each of the 50 rounds: one for setting the start and one for applying
    // the delta.
    EXPECT_EQ(log.count(), 100);
}

TEST(PropertyByteArray, DeltaThatDoesNotDecodeIsRefusedAndKeepsTheValue)
{
    PropertyByteArray property(nullptr, QStringLiteral("bytes"));
    property.setValueWithoutUndoAndAnnounceChange(QByteArray("keep me"));
    const QByteArray good = PropertyByteArray::calculateDelta(QByteArray("keep me"), QByteArray("other"));
    QByteArray lyingLength = good;
    // Compressed data begins with its unpacked length in four bytes, highest first. Raising the
    // last of them makes the header claim one byte more than the data yields.
    lyingLength[3] = char(lyingLength[3] + 1);
    // In turn: nothing at all, a cut-off header, a header followed by bytes that are not
    // compressed data, a truncated stream, the wrong length, and a huge length with no data.
    // Explicit sizes are needed because the literals contain zero bytes, which would otherwise end
    // the array early.
    const QByteArray cases[] = {QByteArray(),
                                QByteArray("\x00\x00", 2),
                                QByteArray("\x00\x00\x00\x05garbage", 11),
                                good.left(good.size() - 3),
                                lyingLength,
                                QByteArray("\xff\xff\xff\xff", 4)};
    for (const QByteArray& bad : cases) {
        EXPECT_EQ(errorText<Error>([&] { property.applyDelta(bad); }),
                  QStringLiteral("the change of 'bytes' cannot be decompressed"))
            << bad.toHex().constData();
        // The delta has to be unpacked and checked completely before the value is touched.
        EXPECT_EQ(property.value(), QByteArray("keep me"));
    }
    // A delta that leads to an empty value is valid, so an empty result must not be mistaken for a
    // failed decompression.
    property.applyDelta(PropertyByteArray::calculateDelta(QByteArray("keep me"), QByteArray()));
    EXPECT_TRUE(property.value().isEmpty());
}
