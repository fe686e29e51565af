#pragma once

#include "../AppTestSupport.h"
#include "LogCapture.h" // readable QString values in failures
#include "ModalScript.h"

#include "app/WidgetStyles.h"
#include "model/project/GlobalSettings.h"
#include "model/scene/Material.h"
#include "model/scene/Scene.h"
#include "qel_tools/property/GUndoStack.h"
#include "qel_tools/widgets/GFileDialog.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

using namespace vx;

// A project window stand-in over a real project: settings cleared, Qt's own file dialog, and the
// undo stack's state noted after loading, so a test sees only the steps its dialog records.
class TextureDialogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        GFileDialog::setNativeDialogsAllowed(false);
        WidgetStyles::init(); // as the application does at start-up
        window.resize(800, 600);
        window.show();
    }
    void TearDown() override { QSettings().clear(); }

    // A model of the public fixtures by its path below fixtures/fbx, or any model file.
    GraphicsModelFile* load(const QString& path, bool isFixture = true)
    {
        GraphicsModelFile* file = vxtest::addModel(project, isFixture ? vxtest::fixturePath(path) : path);
        project.undoStack()->clear();
        project.undoStack()->setClean();
        return file;
    }

    int steps() const { return project.undoStack()->count(); }
    QString lastStepText() const
    {
        const GUndoStack* stack = project.undoStack();
        return stack->count() ? stack->text(stack->count() - 1) : QString();
    }
    static QString remembered() { return GlobalSettings().lastTextureImportPath(); }

    static Material* materialNamed(GraphicsModelFile* file, const QString& name)
    {
        for (Material* material : file->scene()->allMaterials())
            if (material->name() == name)
                return material;
        return nullptr;
    }

    Project project;
    QWidget window;
};
