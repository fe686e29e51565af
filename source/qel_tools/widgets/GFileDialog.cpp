#include "qel_tools/widgets/GFileDialog.h"

#include "qel_tools/widgets/GMessageBox.h"
#include "qel_tools/widgets/GNestedLoop.h"
#include "qel_tools/widgets/WidgetText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QUrl>

#include <memory>

namespace vx {

namespace {

bool gNativeDialogsAllowed = true;

struct DialogRequest
{
    QWidget* parent;
    QString caption;
    QUrl directory; // a folder, or a file to preselect in its folder
    QString filter;
    QFileDialog::Options options;
    QFileDialog::FileMode mode;
    QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen;
    // A save dialog's types: the name it answers gets one of their extensions.
    KeyValueList<QString> saveExtensions = {};
};

// Qt's own dialog asks before it replaces a file, but about the name as typed. The name is given its
// extension first, so that the question is about the file that will be written and a file of the
// typed name (a model beside its project) is neither asked about nor touched.
class FileDialog : public QFileDialog
{
public:
    FileDialog(const DialogRequest& request, const QString& start)
        : QFileDialog(request.parent, request.caption, start, request.filter)
        , mSaveExtensions(request.saveExtensions)
    {
    }

    void accept() override
    {
        // Qt's name field (the desktop's own dialog has none and keeps the name as typed).
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QStringList chosen = selectedFiles();
        // A typed folder is still opened, as Qt does.
        if (acceptMode() == AcceptSave && edit && chosen.size() == 1 && !QFileInfo(chosen.constFirst()).isDir()) {
            const QString written = GFileDialog::withListedExtension(chosen.constFirst(), mSaveExtensions);
            if (written != chosen.constFirst()) {
                // Qt takes a file its list shows selected (the model the typed name matched) before the
                // name field: selecting the file to be written drops that selection.
                selectFile(written);
                edit->setText(QFileInfo(written).fileName());
            }
        }
        // Qt's own dialog asks its questions (replace a file, a file not found) in a loop of its own.
        const GNestedLoop loop(this);
        QFileDialog::accept();
    }

private:
    KeyValueList<QString> mSaveExtensions;
};

// The local start goes in at construction, where Qt splits off a file name to preselect.
QString localStart(const DialogRequest& request)
{
    const QUrl& start = request.directory;
    return start.isEmpty() || start.isLocalFile() ? start.toLocalFile() : QString();
}

// What Qt's static functions set up, but modal to the parent's window alone (they run application-modal,
// which blocks the program's other windows while the user picks a file).
void setUp(FileDialog& dialog, const DialogRequest& request)
{
    const QUrl& start = request.directory;
    const bool local = start.isEmpty() || start.isLocalFile();
    if (request.parent)
        dialog.setWindowModality(Qt::WindowModal);
    dialog.setFileMode(request.mode);
    dialog.setAcceptMode(request.accept);
    dialog.setOptions(request.options);
    // The mode and the options list the folder anew, which would put the preselected name back into the
    // name field after the user typed there: it is selected again, as Qt's own functions do.
    if (!local)
        dialog.setDirectoryUrl(start);
    else if (const QFileInfo file(start.toLocalFile()); !start.isEmpty() && !file.isDir())
        dialog.selectFile(file.fileName());
}

// Opens the dialog without a loop of its own; `answered` gets the files chosen (none when it was
// cancelled) while the parent is there.
QFileDialog* openDialog(const DialogRequest& request, std::function<void(const QList<QUrl>&)> answered)
{
    auto* dialog = new FileDialog(request, localStart(request));
    setUp(*dialog, request);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The answer is posted: the dialog is still handling the key or click that ended it, and a dialog
    // opened from the answer at once would get the rest of it (the name field's completion list popping
    // up later over whatever window the user is in by then). Until it runs, the parent's window counts it
    // as a dialog still up: a close or a command that comes first waits for it, or raises nothing.
    QObject* context = request.parent ? static_cast<QObject*>(request.parent) : QCoreApplication::instance();
    QWidget* parent = request.parent;
    QObject::connect(
        dialog, &QDialog::finished, context,
        [dialog, context, parent, answered = std::move(answered)](int result) {
            const QList<QUrl> urls = result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>();
            auto pending = std::make_shared<GPendingAnswer>(parent);
            QMetaObject::invokeMethod(
                context,
                [answered, urls, pending]() mutable {
                    pending.reset();
                    answered(urls);
                },
                Qt::QueuedConnection);
        },
        Qt::SingleShotConnection);
    dialog->open();
    return dialog;
}

QString firstLocalFile(const QList<QUrl>& urls)
{
    return urls.isEmpty() ? QString() : urls.constFirst().toLocalFile();
}

QStringList localFiles(const QList<QUrl>& urls)
{
    QStringList files;
    for (const QUrl& url : urls)
        files.append(url.toLocalFile());
    return files;
}

QUrl localFolder(const QString& directory)
{
    return directory.isEmpty() ? QUrl() : QUrl::fromLocalFile(directory);
}

} // namespace

QString GFileDialog::buildFilterFromMap(const KeyValueList<QString>& filters, bool allFiles, bool allKnownTypes)
{
    QStringList patterns;
    QStringList entries;
    for (const QString& extension : filters.keys()) {
        patterns.append(QStringLiteral("*%1").arg(extension));
        entries.append(QStringLiteral("%1 (*%2)").arg(filters.value(extension), extension));
    }
    if (allKnownTypes && filters.size() >= 2)
        entries.prepend(
            QCoreApplication::translate("GFileDialog", "All known types (%1)").arg(patterns.join(QLatin1Char(' '))));
    if (allFiles)
        entries.append(QCoreApplication::translate("GFileDialog", "All files (*.*)"));
    return entries.join(QStringLiteral(";;"));
}

QFileDialog* GFileDialog::openOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                           const KeyValueList<QString>& filters, bool allFiles, bool allKnownTypes,
                                           NameAnswered answered)
{
    return openOpenFileName(parent, caption, directory, buildFilterFromMap(filters, allFiles, allKnownTypes),
                            std::move(answered));
}

QFileDialog* GFileDialog::openOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                           const QString& filter, NameAnswered answered)
{
    return openDialog({parent, caption, localFolder(directory), filter, withSeam({}), QFileDialog::ExistingFile},
                      [answered = std::move(answered)](const QList<QUrl>& urls) { answered(firstLocalFile(urls)); });
}

QFileDialog* GFileDialog::openOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                                            const QString& filter, NamesAnswered answered)
{
    return openDialog({parent, caption, localFolder(directory), filter, withSeam({}), QFileDialog::ExistingFiles},
                      [answered = std::move(answered)](const QList<QUrl>& urls) { answered(localFiles(urls)); });
}

QFileDialog* GFileDialog::openExistingDirectory(QWidget* parent, const QString& caption, const QString& directory,
                                                QFileDialog::Options options, NameAnswered answered)
{
    return openDialog({parent, caption, localFolder(directory), QString(), withSeam(options), QFileDialog::Directory},
                      [answered = std::move(answered)](const QList<QUrl>& urls) { answered(firstLocalFile(urls)); });
}

QFileDialog* GFileDialog::openSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                           const KeyValueList<QString>& filters, bool allFiles, bool allKnownTypes,
                                           bool dontConfirmOverwrite, NameAnswered answered)
{
    QFileDialog::Options options;
    if (dontConfirmOverwrite)
        options |= QFileDialog::DontConfirmOverwrite;
    DialogRequest request{parent,
                          caption,
                          localFolder(dir),
                          buildFilterFromMap(filters, allFiles, allKnownTypes),
                          withSeam(options),
                          QFileDialog::AnyFile,
                          QFileDialog::AcceptSave};
    request.saveExtensions = filters;
    return openDialog(request,
                      [parent, filters, dontConfirmOverwrite, answered = std::move(answered)](const QList<QUrl>& urls) {
                          const QString answer = firstLocalFile(urls);
                          const QString written = withListedExtension(answer, filters);
                          if (dontConfirmOverwrite || written.isEmpty())
                              answered(written);
                          else
                              confirmSaveName(parent, answer, written, answered);
                      });
}

void GFileDialog::confirmSaveName(QWidget* parent, const QString& answer, const QString& written, NameAnswered answered)
{
    // Qt's own dialog answers the name that will be written and has asked about it; the desktop's own
    // dialog answers the name as typed and asked, if at all, about that one.
    if (written == answer || !QFileInfo::exists(written)) {
        answered(written);
        return;
    }
    GMessageBox::question(
        QCoreApplication::translate("GFileDialog", "%1 already exists.")
            .arg(WidgetText::shown(QFileInfo(written).fileName())),
        QCoreApplication::translate("GFileDialog", "Do you want to replace it?"), parent,
        [written, answered](int choice) { answered(choice == QMessageBox::Yes ? written : QString()); });
}

QString GFileDialog::withListedExtension(const QString& fileName, const KeyValueList<QString>& filters)
{
    if (fileName.isEmpty() || filters.isEmpty())
        return fileName;
    for (const QString& extension : filters.keys()) {
        if (fileName.endsWith(extension, Qt::CaseSensitive))
            return fileName;
    }
    return fileName + filters.keys().first();
}

bool GFileDialog::usesOverlayIcons()
{
    return false;
}

QStringList GFileDialog::listOfRegisteredOverlayIcons()
{
    return {};
}

void GFileDialog::setNativeDialogsAllowed(bool allowed)
{
    gNativeDialogsAllowed = allowed;
}

QFileDialog::Options GFileDialog::withSeam(QFileDialog::Options options)
{
    if (!gNativeDialogsAllowed)
        options |= QFileDialog::DontUseNativeDialog;
    return options;
}

} // namespace vx
