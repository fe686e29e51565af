#pragma once

#include "qel_tools/core/FileTools.h"
#include "qel_tools/property/PropertyXMLWriter.h"

#include <QByteArray>
#include <QVersionNumber>

namespace vx {

class Project;

// Writes a project as its ".vx3d" file: the property tree's XML form under the root
// "vellumix3d_project" with the file format's and the program's versions. File paths in the tree are
// stored relative to the project file's folder, so a project folder can be moved as a whole.
class DataModelWriter : public PropertyXMLWriter
{
public:
    DataModelWriter();
    ~DataModelWriter() override;

    // Writes to the path in the project's "filename". The file is replaced only once all bytes are
    // written, so a failed save leaves the previous file intact. Throws Error.
    void writeToFile(Project* project);
    // The same, into the file a check judged (FileTools::writeAll): where the name leads elsewhere by the
    // time of the write, nothing is written and the Error says so. Returns what the user is told of a save
    // that is done (FileTools::writeAll).
    QStringList writeToFile(Project* project, const FileTools::FileIdentity& judged);
    // Saves the project as `path`, into the file a check judged, and names the project so only once it is
    // written: a refused save leaves the project's name, and the folder its relative names are taken from,
    // as they were. Throws Error; returns what writeToFile returns.
    QStringList saveAs(Project* project, const QString& path, const FileTools::FileIdentity& judged);
    // The bytes writeToFile writes for a project file at `path`. A name that XML cannot hold (a control
    // character, a lone surrogate) throws an Error naming the file, the name and the character: saved
    // without it, the name would read back as another file or folder.
    QByteArray toBytes(Project* project, const QString& path);

    static const QVersionNumber Version;

private:
    PropertySerializer mSerializer;
};

} // namespace vx
