#pragma once

#include <QString>
#include <QStringList>

#include <cerrno>

namespace vx {

// Paths as the kernel takes them. A ".." goes up from where the folder before it leads, a link
// followed first, as the shell, the kernel and every other tool reading these files take it;
// QDir::cleanPath (and QFileInfo::absoluteFilePath and absolutePath, QDir::absolutePath and
// relativeFilePath, which clean) drop "x/.." by text, which is another folder wherever x is a link.
// So a path is made whole here by joining without removing "..", or resolved by the file system.
class KernelPath
{
public:
    // The longest path the system takes whole, in bytes (PATH_MAX without its terminating zero).
    static constexpr int kMaxBytes = 4095;

    // Whether the system takes `name` as a whole path: one that begins with "/". Every other name, one
    // beginning with ":" too, is taken from a folder; Qt would take such a name for one of its resources
    // (QDir::isAbsolutePath, QFileInfo::isAbsolute, QFile), which no name a user, a model or a project gives
    // is.
    static bool isWhole(const QString& name) { return name.startsWith(QLatin1Char('/')); }
    // `path` with repeated slashes, "." steps and a trailing slash dropped; ".." steps stay where
    // they are (one right after the root names the root).
    static QString tidy(const QString& path);
    // `name` taken in `folder`: an absolute name is itself, a relative one is put after the folder;
    // tidied, never cleaned.
    static QString joined(const QString& folder, const QString& name);
    // `path` joined to the current folder.
    static QString absolute(const QString& path);
    // The folder that holds what `path` names: its text before its last name ("/" for a name at the
    // root), so that a name taken in it reaches the file beside `path`.
    static QString folderOf(const QString& path);
    // The same file named without "..", each step gone as the kernel goes it: a ".." after a folder
    // steps back by text, after a link from where the link leads (its target read as bytes, a link to
    // "/" too). A path without links comes back as QDir::cleanPath gives it, so that names shown, compared
    // or stored before stay as they were. The kernel is asked first, and only a name that opens the file
    // the given one opens (device and inode; where neither is there yet, the same place) comes back for it:
    // else `path` itself does, which opens what the kernel opens for it. So it comes back where the kernel
    // refuses the name (whyRefused: too long, a folder that may not be searched...), where a folder on the
    // way is named by bytes that are not UTF-8, and where the name without ".." is longer than the system
    // takes.
    static QString resolved(const QString& path);
    // The file `path` leads to where it ends in a link, or a chain of them: each link's target taken from the
    // link's folder, joined as the kernel takes it (never cleaned, so that a ".." after a linked folder goes up
    // from where that link leads), until a name that is no link, that is not there (a file to be made where
    // the link leads) or that the kernel refuses, or past the links the kernel follows. Its folder (folderOf)
    // is the one the file lies in, whatever link names it. Empty where a target is bytes that are not UTF-8,
    // which no text names; `undecodable` (when given) then holds the name reached, those bytes escaped.
    static QString followed(const QString& path, QString* undecodable = nullptr);
    // The name with every link resolved, for comparing: what does not exist yet is taken as folders to be
    // made, where ".." steps back by text; a step the kernel refuses keeps its name (a loop's too), so that
    // the name never compares equal to the one without it. A byte of a folder's name that is not UTF-8 is
    // held as a lone surrogate (U+DC80 to U+DCFF), so that two such folders stay two; never a name to open.
    static QString physical(const QString& path);
    // Whether two names are one file, whatever links, mounts or ".." steps lead to it: the same device and
    // inode where the kernel finds both; where it does not find one of them (not there yet, or removed), the
    // same deepest folder that is there (device and inode, reached as the kernel reaches it, through links)
    // and the same names below it, as bytes; where the kernel refuses one, whether both name the same place
    // (physical). Empty names are no file.
    static bool sameFileOrPlace(const QString& first, const QString& second);
    // The name of `path` relative to `folder` (both absolute) that, joined to `folder`, reaches the
    // same file: as QDir::relativeFilePath gives it where that stays below the folder or no link is
    // climbed; else its steps up counted from where the folder's links lead, and its steps down the
    // names of `path` below the place nearest the folder that those steps reach, links kept, so that the
    // name still holds where the tree holding both is moved. Each name is checked before it is given:
    // joined to `folder` the system takes it and the kernel opens the file `path` opens; the steps down are
    // tried resolved, then as given (a short name may resolve to one longer than the system takes); where
    // none holds, `path` itself comes back.
    static QString relative(const QString& folder, const QString& path);
    // The folders a save into `folder` (absolute) makes, from the top down, each named from the nearest
    // folder that is there, so that each is made where the kernel takes the name (QDir::mkpath cleans it):
    // empty where the folder is there, a step is refused, or a step still to be made is no plain name (a
    // "..", a link that leads nowhere), which the kernel does not make.
    static QStringList foldersToMake(const QString& folder);
    // Whether the kernel's errno for a name it did not open says that nothing is there (no such name, or a
    // name that goes on after a file), rather than that it refused to look (a folder that may not be
    // searched, too many links, a name too long): only then may another file stand in for the name.
    static bool nothingThere(int error) { return error == ENOENT || error == ENOTDIR; }
    // Whether the kernel finds nothing at `path` (nothingThere, through any link): the one rule for letting
    // another name (the model's other name for a file, a file the folder search finds) stand in for a name.
    // Anything there stands, a pipe, a device, a socket or a folder as well as a file, and so does a name the
    // kernel refuses to look up: reading it then says why it is no file to read, naming it, where another file
    // would be taken in its place without a word. Only looks: a pipe is never opened. An empty name, and one
    // holding a NUL (which no path can), name nothing.
    static bool nothingAt(const QString& path);
    // Why the kernel refuses `path`, asked first, in words naming the step where the walk finds it: one
    // not there with ".." after it, one that is not a folder with anything after it (a last "/" or "."
    // included), more links than the kernel follows, a name too long, a folder that may not be searched
    // (the kernel's own words for any other cause); empty when it goes them all. A last name that is not
    // there is no refusal: opening it says so, and a folder to be made is made.
    static QString whyRefused(const QString& path);
    // Why the system cannot take `path` (a whole path longer than kMaxBytes or a name longer than the
    // folder allows), in words; empty when it can.
    static QString whyTooLong(const QString& path);
};

} // namespace vx
