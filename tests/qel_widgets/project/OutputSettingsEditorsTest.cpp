/*
 * Drives single-property editors with simulated keys, clicks and wheel events and checks the
 * outcome in three places: the text in the widget, the value in the project's settings, and the
 * steps on the undo stack. A shared fixture binds one editor to each of five settings of a fresh
 * project, while the last test binds one editor to two settings at once. Edits made through a
 * widget can be read from the settings straight away. The other way round, after a change made in
 * code or by undo, the editors have to be settled before their widgets are read.
 */
#include "EditorTestSupport.h"

#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyEnum.h"
#include "qel_tools/widgets/editors/PropertyBoolEdit.h"
#include "qel_tools/widgets/editors/PropertyEnumEdit.h"
#include "qel_tools/widgets/editors/PropertyIntEdit.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

using namespace vx;

using namespace editortest;

namespace {

// The output settings of a project shown the way the output side bar shows them.
struct SideBar
{
    SideBar()
    {
        // The casts give the braced list a single element type; a range-for over pointers to three
        // different editor classes would not compile.
        for (PropertyEdit* edit : {static_cast<PropertyEdit*>(&quality), static_cast<PropertyEdit*>(&size),
                                   static_cast<PropertyEdit*>(&distance), static_cast<PropertyEdit*>(&format),
                                   static_cast<PropertyEdit*>(&embed)})
            w.add(*edit);
        // An editor takes a list of properties, so that one editor can serve a whole selection.
        // Here each list holds just one.
        quality.setProperties({settings->imageQualityProp()});
        size.setProperties({settings->maxTextureSizeProp()});
        distance.setProperties({settings->meshDistanceProp()});
        format.setProperties({settings->imageFormatProp()});
        embed.setProperties({settings->embedMediaProp()});
    }
    // Call this after changing the settings from code or by undo, and before reading what the
    // editors show.
    void settleAll()
    {
        for (PropertyEdit* edit : {static_cast<PropertyEdit*>(&quality), static_cast<PropertyEdit*>(&size),
                                   static_cast<PropertyEdit*>(&distance), static_cast<PropertyEdit*>(&format),
                                   static_cast<PropertyEdit*>(&embed)})
            settle(*edit);
    }
    template <class T>
    T* find(const QString& name)
    {
        // The object name is the editor's class name with the property's key in brackets, such as
        // PropertyIntEdit(image_quality). The widget type must match as well. A miss is recorded
        // as a failure that prints the name, and null is returned.
        T* found = w.widget.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // The order of these members matters: settings is fetched from project, and the editors take
    // the addresses of both the window's widget and the project. Destruction runs backwards, so
    // the editors go before the things they point to.
    Project project;
    OutputSettings* settings = project.outputSettings();
    Window w;
    PropertyIntEdit quality{&w.widget, OutputSettings::imageQualityDesc(), &project};
    PropertyIntEdit size{&w.widget, OutputSettings::maxTextureSizeDesc(), &project};
    PropertyIntEdit distance{&w.widget, OutputSettings::meshDistanceDesc(), &project};
    PropertyEnumEdit format{&w.widget, OutputSettings::imageFormatDesc(), &project};
    PropertyBoolEdit embed{&w.widget, OutputSettings::embedMediaDesc(), &project};
};

} // namespace

TEST(OutputSettingsEditors, ShowTheProjectsValues)
{
    SideBar bar;
    EXPECT_EQ(bar.find<QLineEdit>(QStringLiteral("PropertyIntEdit(image_quality)"))->text(), QStringLiteral("80"));
    EXPECT_EQ(bar.find<QLineEdit>(QStringLiteral("PropertyIntEdit(max_texture_size)"))->text(), QStringLiteral("2048"));
    EXPECT_EQ(bar.find<QLineEdit>(QStringLiteral("PropertyIntEdit(mesh_distance)"))->text(), QStringLiteral("8"));
    // The slider counts positions, not texture sizes: it ends at 7 although the field shows 2048.
    EXPECT_EQ(bar.size.edit()->slider()->maximum(), 7);
    // A position far past the end comes back as the top of the range, 100 for quality and 16 for
    // distance.
    EXPECT_EQ(bar.quality.edit()->range().valueForSliderPosition(9999), 100);
    EXPECT_EQ(bar.distance.edit()->range().valueForSliderPosition(9999), 16);

    auto* combo = bar.find<QComboBox>(QStringLiteral("PropertyEnumEdit(image_format)"));
    QStringList rows;
    for (int i = 0; i < combo->count(); ++i)
        rows << combo->itemText(i);
    EXPECT_EQ(rows, (QStringList{QStringLiteral("PNG"), QStringLiteral("JPEG"), QStringLiteral("TIFF"),
                                 QStringLiteral("TGA")}));
    EXPECT_EQ(combo->toolTip(), QStringLiteral("Image format of packed textures"));
    // The setting stores the lower-case key "tiff", while the combo box shows the text "TIFF".
    bar.settings->setImageFormat(QStringLiteral("tiff"));
    bar.settleAll();
    EXPECT_EQ(combo->currentText(), QStringLiteral("TIFF"));

    auto* box = bar.find<QCheckBox>(QStringLiteral("PropertyBoolEdit(embed_media)"));
    EXPECT_EQ(box->toolTip(), QStringLiteral("Embed media in FBX file"));
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
}

TEST(OutputSettingsEditors, EditsWithKeysAndClicksAreUndoableSteps)
{
    SideBar bar;
    GUndoStack* stack = bar.project.undoStack();

    // The settings are read right after the typing, with no settling in between.
    typeOver(bar.find<QLineEdit>(QStringLiteral("PropertyIntEdit(image_quality)")), QStringLiteral("55"));
    EXPECT_EQ(bar.settings->imageQuality(), 55);

    // Only powers of two reach the project: 3000 becomes 2048 and Up goes on to 4096.
    bar.settings->setMaxTextureSize(512);
    auto* sizeLine = bar.find<QLineEdit>(QStringLiteral("PropertyIntEdit(max_texture_size)"));
    typeOver(sizeLine, QStringLiteral("3000"));
    EXPECT_EQ(bar.settings->maxTextureSize(), 2048);
    bar.settleAll();
    // Settling leaves the typed text alone, so the field reads 3000 while the setting holds 2048.
    // The step to 4096 therefore starts from a field that differs from the stored value.
    EXPECT_EQ(sizeLine->text(), QStringLiteral("3000"));
    QTest::keyClick(sizeLine, Qt::Key_Up);
    EXPECT_EQ(bar.settings->maxTextureSize(), 4096);

    // Row 1 is JPEG, in the order PNG, JPEG, TIFF, TGA.
    choose(bar.find<QComboBox>(QStringLiteral("PropertyEnumEdit(image_format)")), 1);
    EXPECT_EQ(bar.settings->imageFormat(), QStringLiteral("jpeg"));

    clickCheckBox(bar.find<QCheckBox>(QStringLiteral("PropertyBoolEdit(embed_media)")));
    EXPECT_TRUE(bar.settings->embedMedia());

    // Consecutive edits of one property merge into one step, the program's own first one included.
    EXPECT_EQ(undoTexts(stack),
              (QStringList{QStringLiteral("'Image quality' change"), QStringLiteral("'Max. texture size' change"),
                           QStringLiteral("'Image format' change"), QStringLiteral("'Embed media' change")}));

    // Two undos take back the media change and then the format change. The quality and size steps
    // stay applied, which is why the stack is not clean at the end.
    stack->undo();
    stack->undo();
    bar.settleAll();
    EXPECT_FALSE(bar.settings->embedMedia());
    EXPECT_EQ(bar.find<QCheckBox>(QStringLiteral("PropertyBoolEdit(embed_media)"))->checkState(), Qt::Unchecked);
    EXPECT_EQ(bar.find<QComboBox>(QStringLiteral("PropertyEnumEdit(image_format)"))->currentText(),
              QStringLiteral("PNG"));
    EXPECT_FALSE(stack->isClean());
}

TEST(OutputSettingsEditors, TheWheelNeverChangesTheFormat)
{
    SideBar bar;
    auto* combo = bar.find<QComboBox>(QStringLiteral("PropertyEnumEdit(image_format)"));
    // The box gets the focus first, so that its ignoring the wheel can't be put down to a lack of
    // focus.
    combo->setFocus();
    // The steps are uneven on purpose: a box that followed the wheel would go from PNG to JPEG to
    // TIFF and back to JPEG, so the checks below would notice. One step each way would cancel out.
    for (int delta : {-120, -120, 120}) {
        QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &wheel);
    }
    EXPECT_EQ(combo->currentText(), QStringLiteral("PNG"));
    EXPECT_EQ(bar.settings->imageFormat(), QStringLiteral("png"));
    // An empty stack also rules out a change that was made and then taken back.
    EXPECT_EQ(bar.project.undoStack()->count(), 0);
}

TEST(OutputSettingsEditors, MixedValuesShowEmptyAndTakeOneMacro)
{
    Project project;
    OutputSettings* settings = project.outputSettings();
    Window w;
    // Two int members of one project stand in for a selection whose values differ.
    PropertyIntEdit edit(&w.widget, OutputSettings::meshDistanceDesc(), &project);
    w.add(edit);
    edit.setProperties({settings->meshDistanceProp(), settings->imageQualityProp()});
    auto* line = w.widget.findChild<QLineEdit*>(QStringLiteral("PropertyIntEdit(mesh_distance)"));
    ASSERT_NE(line, nullptr);
    // The two values are 8 and 80, so there is no common one to show. The field is empty but still
    // accepts input.
    EXPECT_EQ(line->text(), QString());
    EXPECT_TRUE(line->isEnabled());

    typeOver(line, QStringLiteral("9"));
    EXPECT_EQ(settings->meshDistance(), 9);
    EXPECT_EQ(settings->imageQuality(), 9);
    // One typed value writes both properties, grouped so that a single undo covers them. Both
    // parts bear the name from the editor's own description, even the one that changes the image
    // quality.
    EXPECT_EQ(
        undoTexts(project.undoStack()),
        QStringList{QStringLiteral("'Mesh distance' change (2x) ['Mesh distance' change | 'Mesh distance' change]")});
    settle(edit);
    EXPECT_EQ(line->text(), QStringLiteral("9"));

    // One undo brings back 8 and 80. They differ again, so the field returns to empty.
    project.undoStack()->undo();
    settle(edit);
    EXPECT_EQ(settings->meshDistance(), 8);
    EXPECT_EQ(settings->imageQuality(), 80);
    EXPECT_EQ(line->text(), QString());
}
