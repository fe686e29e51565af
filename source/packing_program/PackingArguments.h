#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vx {

// The command line of the packing program, checked in full before anything is loaded: every value
// against the limits of the output settings, every input for existence and kind. Paths are made
// absolute against the folder the program was started in.
class PackingArguments
{
public:
    // Throws Error naming the option (or file) and what it accepts.
    static PackingArguments parse(const QStringList& arguments);
    // The arguments as the system gave them, before Qt decodes them: an argument that is not UTF-8
    // would reach parse changed and name a file that does not exist. Throws Error naming it escaped.
    static void checkEncoding(int argc, const char* const* argv);
    // The usage text with the program's name, the defaults and which options are required.
    static QString helpText();
    // The name the program is installed under, which its messages start with.
    static QString programName();
    // The build's version, as the desktop program carries it.
    static QString version();
    // "<name> <version>", as the desktop program answers --version.
    static QString versionText();

    bool helpRequested() const { return mHelp; }
    bool versionRequested() const { return mVersion; }
    // Absolute paths of the model files, or of the one project file.
    QStringList inputs() const { return mInputs; }
    bool isProject() const { return mProject; }

    // Each value only when given; a project's own value (or the default) holds otherwise.
    std::optional<QString> outputDirectory() const { return mOutputDirectory; }
    std::optional<QString> format() const { return mFormat; }
    std::optional<int> quality() const { return mQuality; }
    std::optional<int> maxSize() const { return mMaxSize; }
    std::optional<int> meshDistance() const { return mMeshDistance; }
    std::optional<int> threads() const { return mThreads; }
    bool embed() const { return mEmbed; }
    std::optional<QString> saveProject() const { return mSaveProject; }
    // Where the diagnostic log goes when asked for: an absolute path, or "-" for standard error.
    std::optional<QString> logFile() const { return mLogFile; }

private:
    bool mHelp = false;
    bool mVersion = false;
    QStringList mInputs;
    bool mProject = false;
    std::optional<QString> mOutputDirectory;
    std::optional<QString> mFormat;
    std::optional<int> mQuality;
    std::optional<int> mMaxSize;
    std::optional<int> mMeshDistance;
    std::optional<int> mThreads;
    bool mEmbed = false;
    std::optional<QString> mSaveProject;
    std::optional<QString> mLogFile;
};

} // namespace vx
