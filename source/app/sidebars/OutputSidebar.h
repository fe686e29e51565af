#pragma once

#include "qel_tools/property/Observable.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class QVBoxLayout;

namespace vx {

class PackingReport;
class Project;
class PropertyStructEdit;

// The right-hand pane of the project window: the project's output settings and the "Run packer"
// button, which asks for an output folder when the project has none and then runs the packer under
// its progress dialog; a finished run hands on its report.
class OutputSidebar : public QWidget, public Observer
{
    Q_OBJECT

public:
    explicit OutputSidebar(QWidget* parent);
    ~OutputSidebar() override;

    void setProject(const QSharedPointer<Project>& project);
    // The image format changed: the quality row shows only for JPEG.
    void observedObjectChanged(const Observable* changed) override;
    // Hands `chosen` the project's output folder, at once, or the one the user chooses in the dialog
    // this opens (stored in the project and the settings); nothing when the user cancels or the sidebar
    // shows another project by then.
    void withOutputDir(std::function<void(const QString&)> chosen);
    // What the window is still adding to its project (the paths as given), asked as a run starts: the run
    // packs the models the project holds then, and its report names these as not packed.
    void setModelsBeingAdded(std::function<QStringList()> beingAdded) { mModelsBeingAdded = std::move(beingAdded); }

signals:
    // A run has finished without failing.
    void runFinished(const vx::PackingReport& report);
    // A run has failed with this text, or was stopped, after its failure box.
    void runFailed(const QString& error, bool stopped);

private slots:
    void runPacker();

private:
    // The run under its progress dialog, once there is an output folder.
    void startRun();

    QVBoxLayout* mLayout = nullptr;
    // Declared before the form, so the form lets go of the project's properties first.
    QSharedPointer<Project> mProject;
    std::unique_ptr<PropertyStructEdit> mForm;
    std::function<QStringList()> mModelsBeingAdded;
};

} // namespace vx
