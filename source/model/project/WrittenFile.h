#pragma once

#include "qel_tools/core/FileTools.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vx {

class Project;

// "May this file be written?", asked by both programs for every file the user names for them to write:
// a project saved (--save-project, the window's Save and Save As) and the diagnostic log (--log of
// either program, and the window's own log). A file is judged by what it is, never by its name: through
// links, by device and inode against the files the run reads, and by its first bytes. What is not
// there may be made; what is there is replaced only when it is of the same kind (a project by a
// project, the program's own log appended to) or empty.
class WrittenFile
{
public:
    enum class Use
    {
        Project,
        Log,
    };

    // What a file's first bytes (kStartBytes of them, or the whole of a shorter file) say it is: "a
    // model file", "an image" (of any kind the program reads), "a project file", "a log" (of either
    // program's, GLogServer::beginsAsLog), or empty for anything else.
    static QString kindOf(const QByteArray& start);
    static constexpr qint64 kStartBytes = 4096;

    // Throws FileError naming path, "<subject> names ..." (subject "--save-project", "--log"; empty
    // for the window's save: "the file chosen is ..."), when
    // the file there may not be written for `use`: a folder or no regular file, one of `readFiles`
    // (the models, textures and projects the run reads), or a file that holds something else than
    // the kind `use` writes. A file that is not there passes: the write says why when it fails. Gives the
    // file judged, held open, for the write to write only that (FileTools::writeAll).
    static FileTools::FileIdentity check(const QString& subject, const QString& path, Use use,
                                         const QStringList& readFiles);

    // Whether an empty file the run did not make may take the log. An empty file holds nothing to lose, but
    // it may be a texture the run reads, which the log would turn into something else than an empty texture.
    enum class EmptyFile
    {
        // The run knows every file it reads, and the file is judged against them all.
        Taken,
        // The run names a model or a project it has not loaded: any texture of it may be this file.
        Refused,
        // The run reads files it learns of later (the models the window opens): an empty file is taken when it
        // is the user's own (made for the log, by mktemp say), not when another user's.
        TakenIfOwn,
    };

    // Opens the log at path (made when it is not there) and judges the file opened as check does, so
    // that what is judged is what is written; an empty file that this call did not make as `empty` says.
    // The log is begun anew (GLogServer::startAnew) when it holds more than `sizeLimit` bytes (0: each run
    // writes it anew). Gives the descriptor, open for appending; throws FileError naming path with the
    // system's cause, or check's. A file it makes or begins anew holds this run's start line already
    // (`started` then set, where given).
    static int openLog(const QString& subject, const QString& path, const QStringList& readFiles, qint64 sizeLimit,
                       EmptyFile empty = EmptyFile::Taken, bool* started = nullptr);
    // openLog in two steps, for a run that learns the rest of the files it reads (the textures its models
    // name) before it writes a record: the log is opened, made when nothing is there (`made` then set; it is
    // given its name only once it holds the start line (FileTools::makeFileHolding): a file the run made is
    // its log from its first byte, and a run killed at any moment leaves no empty file; one whose start line
    // cannot be written is not made), and judged against `readFiles`, and nothing else is written to it; confirmLog
    // judges the file open at `fd` again, against every file the run reads and an empty file as `empty` says, and
    // readies it for appending, begun anew when it holds more than `sizeLimit` bytes (then true). Both throw as
    // openLog; the descriptor stays the caller's.
    static int openLogUnwritten(const QString& subject, const QString& path, const QStringList& readFiles, bool* made);
    static bool confirmLog(const QString& subject, const QString& path, int fd, const QStringList& readFiles,
                           qint64 sizeLimit, EmptyFile empty = EmptyFile::Taken);

    // Removes the log at path when it is the file open at `fd`, one this run made (openLogUnwritten): a file
    // the run made and may not keep goes again, and nothing else under its name.
    static void removeMadeLog(const QString& path, int fd);

    // The files a project reads besides its own file: its model files and the textures of the loaded
    // ones, the mapped and the custom textures.
    static QStringList filesReadBy(const Project& project);
};

} // namespace vx
