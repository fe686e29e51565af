#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace vx {

// Facts about the operating system and the machine, asked anew on every call.
class SystemInquiry
{
public:
    virtual ~SystemInquiry();

    virtual QString osName() const = 0;
    virtual QString osType() const = 0;
    virtual QString osVersion() const = 0;
    virtual QString osMainVersion() const = 0;
    virtual int systemMemoryMB() const = 0;
    virtual QString environment() const;
    virtual QString displayServer() const;
    virtual QString cpuArchitecture(bool* translated) const;

    // "name version", the line the feedback report carries.
    QString osString() const;

    // Destroys the current instance and installs the given one (taking ownership); null makes the next
    // theSystemInquiry() create a fresh platform instance.
    static void overrideInstance(SystemInquiry* instance);

    // "10.15.7" gives "10.15", "11.2.3" gives "11": from 11 on the first number alone is the main
    // version; a version without a "." is returned as it is.
    static QString mainVersionOf(const QString& version);

    static SystemInquiry* mInstance;
};

// The Linux answers: the distribution's version from os-release, sysconf for the memory, the
// processor architecture Qt was told by the kernel. No external program is run.
class SystemInquiryLinux : public SystemInquiry
{
public:
    explicit SystemInquiryLinux(const QString& osReleasePath = QStringLiteral("/etc/os-release"));

    QString osName() const override;
    QString osType() const override;
    // VERSION_ID of os-release, else "unknown".
    QString osVersion() const override;
    QString osMainVersion() const override;
    int systemMemoryMB() const override;
    // The desktop (XDG_CURRENT_DESKTOP) and the display server (XDG_SESSION_TYPE), empty when unknown.
    QString environment() const override;
    QString displayServer() const override;
    // "arm" or "intel"; a Linux process never runs translated.
    QString cpuArchitecture(bool* translated) const override;

    // The variables of an os-release file (KEY=value lines, values optionally quoted with shell escapes).
    static QHash<QString, QString> parseOsRelease(const QByteArray& content);

private:
    QString mOsReleasePath;
};

SystemInquiry* theSystemInquiry();

// Runs a program (no shell is involved) and returns its standard output, trimmed; empty when the
// program cannot be started.
QString callCmd(const QString& program, const QList<QString>& arguments);

} // namespace vx
