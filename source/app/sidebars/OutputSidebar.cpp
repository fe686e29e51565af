#include "app/sidebars/OutputSidebar.h"

#include "app/WidgetStyles.h"
#include "app/sidebars/PackerDialog.h"
#include "app/window/WindowInUse.h"
#include "model/project/GlobalSettings.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "qel_tools/property/PropertyEnum.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/WidgetHelper.h"
#include "qel_tools/widgets/forms/PropertyStructEdit.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace vx {

OutputSidebar::OutputSidebar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OutputSettings"));
    mLayout = new QVBoxLayout(this);
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->setSpacing(0);

    auto* title = new QLabel(tr("Output settings"), this);
    title->setStyleSheet(WidgetStyles::Title_BottomLine);
    mLayout->addWidget(title);

    mForm = std::make_unique<PropertyStructEdit>(this, OutputSettings::propertyDescriptions(), nullptr);
    if (auto* grid = qobject_cast<QGridLayout*>(mForm->widget()->layout()))
        grid->setSpacing(8);
    mLayout->addWidget(mForm->widget());

    auto* button = new QPushButton(tr("Run packer"), this);
    connect(button, &QPushButton::clicked, this, &OutputSidebar::runPacker);
    mLayout->addWidget(WidgetHelper::createHBoxLayout(this, button, nullptr, nullptr, 0, 10));
    mLayout->addStretch(100);
}

OutputSidebar::~OutputSidebar() = default;

void OutputSidebar::setProject(const QSharedPointer<Project>& project)
{
    // The previous project stays alive until the form has let go of its properties.
    const QSharedPointer<Project> previous = mProject;
    mProject = project;
    if (!project) {
        mForm->setProperties({});
        return;
    }
    mForm->setProperty(project->outputSettings());
    project->outputSettings()->imageFormatProp()->registerObserver(this);
    observedObjectChanged(project->outputSettings()->imageFormatProp());
}

void OutputSidebar::observedObjectChanged(const Observable*)
{
    if (!mProject)
        return;
    mForm->setSubWidgetVisible(QStringLiteral("image_quality"),
                               mProject->outputSettings()->imageFormat() == QStringLiteral("jpeg"));
}

void OutputSidebar::withOutputDir(std::function<void(const QString&)> chosen)
{
    OutputSettings* settings = mProject->outputSettings();
    if (!settings->outputDirectory().isEmpty()) {
        chosen(settings->outputDirectory());
        return;
    }
    QString start = GlobalSettings().lastModelFileExportPath();
    if (start.isEmpty()) {
        start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // A desktop without a documents folder: the dialog would otherwise open wherever the program
        // was started.
        if (!QDir(start).exists())
            start = QDir::homePath();
    }
    GFileDialog::openExistingDirectory(this, tr("Select output directory"), start, QFileDialog::ShowDirsOnly,
                                       [this, project = mProject, chosen = std::move(chosen)](const QString& folder) {
                                           if (folder.isEmpty() || mProject != project)
                                               return;
                                           mProject->outputSettings()->setOutputDirectory(folder);
                                           GlobalSettings().setLastModelFileExportPath(folder);
                                           chosen(folder);
                                       });
}

void OutputSidebar::runPacker()
{
    // The output folder dialog up, or its answer (which starts the run) still to come.
    if (!mProject || windowInUse(this))
        return;
    // A project of no model is refused by the run before any folder is asked for.
    if (mProject->modelFilesToPack().isEmpty())
        startRun();
    else
        withOutputDir([this](const QString&) { startRun(); });
}

void OutputSidebar::startRun()
{
    // The window's child: it goes with the window should the window go first, and the window finds
    // it there while the run goes on.
    auto* dialog = new PackerDialog(window());
    const QStringList beingAdded = mModelsBeingAdded ? mModelsBeingAdded() : QStringList();
    connect(dialog, &PackerDialog::runEnded, this, [this, dialog, beingAdded] {
        if (dialog->report()) {
            PackingReport report = *dialog->report();
            report.setStillBeingAdded(beingAdded);
            emit runFinished(report);
        } else if (dialog->failure()) {
            emit runFailed(*dialog->failure(), dialog->wasStopped());
        }
        dialog->deleteLater();
    });
    dialog->pack(mProject);
}

} // namespace vx
