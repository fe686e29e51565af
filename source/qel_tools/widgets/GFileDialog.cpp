#include "qel_tools/widgets/GFileDialog.h"

#include <QCoreApplication>

namespace vx {

namespace {

bool gNativeDialogsAllowed = true;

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

QString GFileDialog::getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                     const KeyValueList<QString>& filters, bool allFiles, bool allKnownTypes)
{
    return QFileDialog::getOpenFileName(parent, caption, directory,
                                        buildFilterFromMap(filters, allFiles, allKnownTypes), nullptr, withSeam({}));
}

QString GFileDialog::getOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                     const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, directory, filter, nullptr, withSeam({}));
}

QStringList GFileDialog::getOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                                          const KeyValueList<QString>& filters, bool allFiles, bool allKnownTypes)
{
    return QFileDialog::getOpenFileNames(parent, caption, directory,
                                         buildFilterFromMap(filters, allFiles, allKnownTypes), nullptr, withSeam({}));
}

QString GFileDialog::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                     KeyValueList<QString> filters, bool allFiles, bool allKnownTypes,
                                     bool dontConfirmOverwrite)
{
    QFileDialog::Options options;
    if (dontConfirmOverwrite)
        options |= QFileDialog::DontConfirmOverwrite;
    const QString answer = QFileDialog::getSaveFileName(
        parent, caption, dir, buildFilterFromMap(filters, allFiles, allKnownTypes), nullptr, withSeam(options));
    return withListedExtension(answer, filters);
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

QStringList GFileDialog::getOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                                          const QString& filter, QString* selectedFilter, QFileDialog::Options options)
{
    return QFileDialog::getOpenFileNames(parent, caption, directory, filter, selectedFilter, withSeam(options));
}

QString GFileDialog::getExistingDirectory(QWidget* parent, const QString& caption, const QString& directory,
                                          QFileDialog::Options options)
{
    return QFileDialog::getExistingDirectory(parent, caption, directory, withSeam(options));
}

QUrl GFileDialog::getExistingDirectoryUrl(QWidget* parent, const QString& caption, const QUrl& directory,
                                          QFileDialog::Options options, const QStringList& supportedSchemes)
{
    return QFileDialog::getExistingDirectoryUrl(parent, caption, directory, withSeam(options), supportedSchemes);
}

QUrl GFileDialog::getOpenFileUrl(QWidget* parent, const QString& caption, const QUrl& directory, const QString& filter,
                                 QString* selectedFilter, QFileDialog::Options options,
                                 const QStringList& supportedSchemes)
{
    return QFileDialog::getOpenFileUrl(parent, caption, directory, filter, selectedFilter, withSeam(options),
                                       supportedSchemes);
}

QList<QUrl> GFileDialog::getOpenFileUrls(QWidget* parent, const QString& caption, const QUrl& directory,
                                         const QString& filter, QString* selectedFilter, QFileDialog::Options options,
                                         const QStringList& supportedSchemes)
{
    return QFileDialog::getOpenFileUrls(parent, caption, directory, filter, selectedFilter, withSeam(options),
                                        supportedSchemes);
}

QUrl GFileDialog::getSaveFileUrl(QWidget* parent, const QString& caption, const QUrl& directory, const QString& filter,
                                 QString* selectedFilter, QFileDialog::Options options,
                                 const QStringList& supportedSchemes)
{
    return QFileDialog::getSaveFileUrl(parent, caption, directory, filter, selectedFilter, withSeam(options),
                                       supportedSchemes);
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
