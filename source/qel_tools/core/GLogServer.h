#pragma once

#include <QBasicMutex>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdio>

namespace vx {

// Log levels are single bits so that a mask can hold any combination of them.
enum GLogLevel : int
{
    DEBG = 1,
    WARN = 2,
    CRIT = 4,
    FUNC = 8,
};

// The process-wide sink of the diagnostic log. It decides per facility whether a level is written and
// formats each finished record into lines of a fixed layout. A facility "a/b" is the child of "a";
// "/" is the root of all facilities.
class GLogServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int AllLevels = 0x7fffffff;

    GLogServer();
    ~GLogServer() override;

    void setGlobalLogLevel(int mask);
    void setLogLevelForFacility(const char* facility, int mask);
    // The mask stored for exactly this name, without the parent fallback.
    int logLevelForFacility(const QString& facility) const;
    // Remembers the facility as known and decides with the parent fallback.
    bool canLog(const char* facility, int level);
    QList<QString> knownFacilities() const;

    // Records whose trimmed text equals a suppression are never written.
    void addSuppression(const QString& text);
    void setFacilityWidth(int width);
    int facilityWidth() const { return mFacilityWidth; }
    // Sends the records to a file (created or emptied); on failure they go to standard error and the
    // answer is false, errno saying why. A record that cannot be written to the file (a full disk) is said
    // once on standard error, naming the file and the cause, and is not tried again.
    bool setOutputFile(const QString& path);
    // Whether appendTo writes the start line, or the caller has (startAnew).
    enum class StartLine
    {
        Append,
        Written,
    };
    // Sends the records to the end of the file open at `descriptor`, which the server takes over (whether
    // that file may be written is the caller's to decide); `path` names it when a record cannot be written
    // there. Written first: the start line (startLine), then the records held since holdRecords. When they
    // cannot be written (a full disk), the output is unchanged, the descriptor closed, the held records
    // forgotten, and the answer is false, errno saying why.
    bool appendTo(int descriptor, const QString& path, StartLine start = StartLine::Append);
    // Writes the start line over the first bytes of the file open at `descriptor`, whether it is open for
    // appending or not, and cuts the file after it: a log made or begun anew holds its start line at once, and
    // is never empty meanwhile. False, errno saying why, when it cannot be written.
    static bool startAnew(int descriptor);
    // From now on the records are kept in memory (the first kHeldBytes of them), not written, until
    // appendTo gives them a file or dropHeld forgets them: a log whose file may be written only once the
    // run knows more loses none of its records meanwhile.
    void holdRecords();
    void dropHeld();
    static constexpr qsizetype kHeldBytes = qsizetype(16) << 20;

    void logMessage(const char* facility, int level, QString text);

    static QString levelName(int level);

    // The line each run writes first into the file it logs to, naming the program (the application's name
    // and version), the time and the process: "LOG  | 2026-12-18 04:08:06 UTC | vellumix3d-pack 1.2, process
    // 4242". A log a run has had is never empty, so the next run knows the file for a log by what it holds.
    static QByteArray startLine();
    // Whether a file that starts with `start` is a log of this server's: its start line or a record.
    static bool beginsAsLog(QByteArrayView start);

private:
    // Makes `output` the output, named `path`, and closes the one before.
    void switchOutput(FILE* output, const QString& path);
    // The line said once when a record cannot be written to the output, `cause` an errno.
    static QString failureLine(const QString& path, int cause);
    // The start of each line of a record: level, time and facility.
    QString recordHeader(const char* facility, int level) const;

    QHash<QString, int> mFacilityMasks;
    mutable QBasicMutex mMutex;
    int mFacilityWidth = 16;
    QSet<QString> mKnownFacilities;
    QSet<QString> mSuppressions;
    // Both read and changed only under mMutex: a record of another thread never meets the output while it
    // is switched, nor goes to the old output once the held records are released.
    FILE* mOutput = stderr;
    QString mOutputPath;
    // Whether a record the output did not take has been said: once for each output.
    bool mFailureSaid = false;
    bool mHolding = false;
    QByteArray mHeld;
    qint64 mHeldLeftOut = 0;
};

GLogServer* theLogServer();

} // namespace vx
