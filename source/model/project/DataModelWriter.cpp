/*
 * Turns a project's property tree into XML bytes and puts them on disk. Both writeToFile forms
 * take the path from the project and meet in toBytes, which fixes the base folder, builds the
 * document, stamps its root with the versions and serializes it. saveAs runs through the same
 * write, with the project given its new name beforehand.
 */
#include "model/project/DataModelWriter.h"

#include "model/project/Project.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/XmlTools.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>

namespace vx {

const QVersionNumber DataModelWriter::Version(1, 0);

DataModelWriter::DataModelWriter()
    : PropertyXMLWriter(QStringLiteral("/"), &mSerializer)
{
}

DataModelWriter::~DataModelWriter() = default;

QByteArray DataModelWriter::toBytes(Project* project, const QString& path)
{
    // Has to come before writeToXML, because names are made relative to this folder while the tree
    // is turned into XML. For a link, it is the folder of the file the link leads to.
    setBasePath(KernelPath::folderOf(Project::storingFile(path)));
    QDomDocument document = writeToXML(project);
    QDomElement root = document.documentElement();
    root.setAttribute(QStringLiteral("version"), Version.toString());
    root.setAttribute(QStringLiteral("vx3d_version"), QStringLiteral("1.1.0"));
    XmlAttributeOrder order;
    try {
        return XmlTools::serialize(document, &order, {}, 4);
    } catch (const Error& e) {
        // The serializer's error does not know the file, so it is wrapped in one that carries the
        // path.
        throw FileError(QCoreApplication::translate("DataModelWriter", "not saved: %1").arg(e.toString()), path, -1);
    }
}

namespace {

QString pathToWrite(Project* project)
{
    const QString path = project->filename()->value();
    if (path.isEmpty())
        throw Error(QCoreApplication::translate("DataModelWriter", "No filename set on project"));
    return path;
}

} // namespace

void DataModelWriter::writeToFile(Project* project)
{
    const QString path = pathToWrite(project);
    // The argument is complete before writeAll starts, so a name that XML cannot hold throws while
    // the old file is still untouched.
    FileTools::writeAll(path, toBytes(project, path), FileTools::Binary);
}

QStringList DataModelWriter::writeToFile(Project* project, const FileTools::FileIdentity& judged)
{
    const QString path = pathToWrite(project);
    return FileTools::writeAll(path, toBytes(project, path), FileTools::Binary, judged);
}

QStringList DataModelWriter::saveAs(Project* project, const QString& path, const FileTools::FileIdentity& judged)
{
    // Named for the write itself: the file stores its own name beside the others, relative to its folder.
    const GFileName named = project->filename()->value();
    project->filename()->setValueWithoutUndoAndAnnounceChange(GFileName(path));
    // Any throw from the write puts the old name back; dismiss() is reached only after the write
    // has succeeded.
    auto unnamed = qScopeGuard([&] { project->filename()->setValueWithoutUndoAndAnnounceChange(named); });
    QStringList notes = writeToFile(project, judged);
    unnamed.dismiss();
    return notes;
}

} // namespace vx
