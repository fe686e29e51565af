/*
 * Exercises a form that builds a labelled row for each output setting from the settings'
 * descriptions and binds them all to one project's settings struct. The fixture also observes the
 * image format, so that a change from the widget, from code or from undo shows or hides the
 * quality row. The tests check the rows, edit the settings through the form's widgets, including a
 * scripted folder dialog, and undo the edits. As widgets may lag behind the settings after an
 * undo, the form is settled before its fields are read.
 */
#include "EditorTestSupport.h"
#include "ModalScript.h"

#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "qel_tools/property/Observable.h"
#include "qel_tools/property/PropertyEnum.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/GImageButton.h"
#include "qel_tools/widgets/editors/PropertyFilenameEdit.h"
#include "qel_tools/widgets/forms/PropertyStructEdit.h"
#include "qel_tools/widgets/paths/GDirectoryEdit.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace vx;

using namespace editortest;

namespace {

// The output side bar's form: built from the settings' descriptions without a project, bound to the
// project's one output-settings struct, with the quality row shown only for JPEG.
struct SettingsForm : Observer
{
    SettingsForm()
    {
        w.layout->addWidget(form.widget());
        form.setProperty(settings);
        // Only later changes of the format are reported, so the row's starting state is set by
        // hand in the next step.
        settings->imageFormatProp()->registerObserver(this);
        showQualityForJpeg();
    }
    ~SettingsForm() override = default;
    // The argument can be ignored because this observer is registered with one property only.
    void observedObjectChanged(const Observable*) override { showQualityForJpeg(); }
    void showQualityForJpeg()
    {
        // The row is addressed by the property's key, and the comparison uses the stored key
        // "jpeg", not the text "JPEG" shown in the combo box.
        form.setSubWidgetVisible(QStringLiteral("image_quality"), settings->imageFormat() == QLatin1String("jpeg"));
    }
    void settleAll()
    {
        // Rows are counted at run time, so settings added to the descriptions are settled too.
        for (int row = 0; row < form.rowCount(); ++row)
            settle(*form.editor(row));
    }
    template <class T>
    T* find(const QString& name)
    {
        // The search starts at the form's own widget, so only editors that the form created can be
        // found.
        T* found = form.widget()->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // The project comes first because settings points into it, and the window comes before the
    // form that is placed in it. Members are destroyed in the reverse order.
    Project project;
    OutputSettings* settings = project.outputSettings();
    Window w;
    PropertyStructEdit form{&w.widget, OutputSettings::propertyDescriptions(), nullptr};
};

} // namespace

TEST(OutputSettingsForm, ShowsEverySettingInItsRow)
{
    SettingsForm bar;
    QStringList labels;
    for (int row = 0; row < bar.form.rowCount(); ++row)
        labels << bar.form.label(row)->text();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Output directory"), QStringLiteral("Image format"),
                                   QStringLiteral("Image quality"), QStringLiteral("Max. texture size"),
                                   QStringLiteral("Mesh distance"), QStringLiteral("Embed media")}));
    EXPECT_NE(bar.find<GDirectoryEdit>(QStringLiteral("PropertyFilenameEdit(output_directory)")), nullptr);
    EXPECT_EQ(bar.find<QComboBox>(QStringLiteral("PropertyEnumEdit(image_format)"))->currentText(),
              QStringLiteral("PNG"));
    EXPECT_EQ(bar.find<QLineEdit>(QStringLiteral("PropertyIntEdit(max_texture_size)"))->text(), QStringLiteral("2048"));
    EXPECT_EQ(bar.find<QCheckBox>(QStringLiteral("PropertyBoolEdit(embed_media)"))->checkState(), Qt::Unchecked);
    // PNG has no quality setting.
    EXPECT_TRUE(bar.form.label(2)->isHidden());
    // isHidden() tells whether a widget was hidden explicitly, so the check holds even if the
    // window itself is not on screen. Label and editor are checked separately, since a row
    // consists of both.
    EXPECT_TRUE(bar.form.editor(2)->widget()->isHidden());
}

TEST(OutputSettingsForm, EditsTheProjectsSettingsAsUndoSteps)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString out = QDir(folder.path()).filePath(QStringLiteral("packed"));
    // The folder to be picked is created beforehand, inside the temporary directory that cleans up
    // after the test.
    ASSERT_TRUE(QDir().mkpath(out));
    SettingsForm bar;
    GUndoStack* stack = bar.project.undoStack();

    // A native dialog is not made of Qt widgets, so the script could not type into it.
    GFileDialog::setNativeDialogsAllowed(false);
    vxtest::SeenFileDialog seen;
    vxtest::ModalScript script;
    // The script has to be queued before the click, because the dialog is dealt with while the
    // click is being handled.
    script.then(vxtest::typeIntoFileDialog(out, &seen));
    auto* directory = bar.find<GDirectoryEdit>(QStringLiteral("PropertyFilenameEdit(output_directory)"));
    QTest::mouseClick(directory->findChild<GImageButton*>(), Qt::LeftButton);
    // Native dialogs are allowed again before the next ASSERT, which would leave the test early on
    // failure and carry the setting into later tests.
    GFileDialog::setNativeDialogsAllowed(true);
    ASSERT_TRUE(script.ranThrough());
    EXPECT_EQ(seen.caption, QStringLiteral("Select Output directory"));
    EXPECT_EQ(bar.settings->outputDirectory(), out);

    choose(bar.find<QComboBox>(QStringLiteral("PropertyEnumEdit(image_format)")), 1);
    EXPECT_EQ(bar.settings->imageFormat(), QStringLiteral("jpeg"));
    // The row appears without settling: the format property calls the observer, which shows it
    // directly. Only then is the quality field typed into.
    EXPECT_FALSE(bar.form.label(2)->isHidden());
    typeOver(bar.find<QLineEdit>(QStringLiteral("PropertyIntEdit(image_quality)")), QStringLiteral("65"));
    EXPECT_EQ(bar.settings->imageQuality(), 65);
    typeOver(bar.find<QLineEdit>(QStringLiteral("PropertyIntEdit(mesh_distance)")), QStringLiteral("4"));
    EXPECT_EQ(bar.settings->meshDistance(), 4);
    clickCheckBox(bar.find<QCheckBox>(QStringLiteral("PropertyBoolEdit(embed_media)")));
    EXPECT_TRUE(bar.settings->embedMedia());

    // Edits of different properties stay separate steps, in the order they were made. Showing the
    // quality row adds none.
    EXPECT_EQ(undoTexts(stack),
              (QStringList{QStringLiteral("'Output directory' change"), QStringLiteral("'Image format' change"),
                           QStringLiteral("'Image quality' change"), QStringLiteral("'Mesh distance' change"),
                           QStringLiteral("'Embed media' change")}));

    // Undo reaches the form through the settings' announcements.
    while (stack->canUndo())
        stack->undo();
    bar.settleAll();
    EXPECT_EQ(directory->value(), QString());
    EXPECT_EQ(bar.settings->outputDirectory(), QString());
    // Undoing the format step restores PNG, and the observer hides the row again.
    EXPECT_TRUE(bar.form.label(2)->isHidden());
    EXPECT_EQ(bar.find<QLineEdit>(QStringLiteral("PropertyIntEdit(mesh_distance)"))->text(), QStringLiteral("8"));
}

TEST(OutputSettingsForm, ATypedOutputFolderIsWritten)
{
    SettingsForm bar;
    auto* directory = bar.find<GDirectoryEdit>(QStringLiteral("PropertyFilenameEdit(output_directory)"));
    auto* line = directory->findChild<QLineEdit*>();
    // The test does not create this folder; the path is taken as typed.
    typeOver(line, QStringLiteral("/tmp/out"));
    EXPECT_EQ(bar.settings->outputDirectory(), QStringLiteral("/tmp/out"));
    // Keystrokes of one field merge into one step.
    EXPECT_EQ(bar.project.undoStack()->count(), 1);
}
