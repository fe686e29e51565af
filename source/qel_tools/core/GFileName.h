#pragma once

#include <QDir>
#include <QMetaType>
#include <QString>

namespace vx {

// The value type of file paths in properties: a path held in a QString. It compares, orders and
// streams exactly as a QString does; it is a type of its own so that editors can tell paths apart.
class GFileName : public QString
{
public:
    GFileName() = default;
    GFileName(const QString& path)
        : QString(path)
    {
    }

    QString path() const { return *this; }

    // Makes the type known by name to Qt's meta-type system (QVariant, QObject::setProperty).
    static int registerMetaType();
};

} // namespace vx

Q_DECLARE_METATYPE(vx::GFileName)

namespace vx {

// Whether a name is empty or of white space only (any character QChar::isSpace counts: a space, a tab, a
// no-break or an ideographic space...): no file or folder a user means.
bool namesNothing(const QString& name);
// How documents store file names: relative to the document's folder, so that joined to it (as
// absoluteFileName does) the name reaches the same file the kernel opens (KernelPath::relative; as
// QDir::relativeFilePath gives it wherever that does). An empty name stays empty and
// the folder itself is "./" (QDir::relativeFilePath gives "." there), and a name of white space only
// beside the document is stored after "./", so that it is not read back as none.
QString relativeFileName(const QDir& baseDir, const QString& fileName);
// The inverse: a name that names nothing (namesNothing) is empty, anything else is joined to the folder and
// its ".." steps taken as the kernel takes them (KernelPath::resolved: after a link, from where it leads); an
// absolute path stays as given, never cleaned; spaces in it, at its ends too, are part of it. A name whose
// steps the kernel refuses ("file/..", "file/", a loop) stays as stored, so that opening it fails with
// that cause rather than reaching the file its tidied text would name.
QString absoluteFileName(const QDir& baseDir, const QString& storedName);
// A name as a user types it, made absolute: "~" and a name starting "~/" are in the home folder, any
// other relative name is taken against baseFolder; spaces at its ends are kept (Linux allows them),
// and a name of white space only is empty. A program started from a
// desktop runs in a folder the user never sees, so its current folder is never the base.
QString enteredFileName(const QString& baseFolder, const QString& entry);

} // namespace vx
