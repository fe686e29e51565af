#include "qel_tools/application/GCrashLogCollector.h"

#include "platform/desktop/CrashHandler.h"
#include "qel_tools/core/GSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace vx {

GCrashLogCollector::GCrashLogCollector()
    : mImpl(std::make_unique<GCrashLogCollectorImplDesktop>())
{
}

GCrashLogCollector::~GCrashLogCollector() = default;

QStringList GCrashLogCollector::logsSince(const QDateTime& since) const
{
    return mImpl->logsSince(since);
}

QStringList GCrashLogCollector::logsSinceLastCheck() const
{
    const QDateTime now = QDateTime::currentDateTime();
    GSettings settings;
    const QStringList logs = logsSince(settings.crashLoggerLastCheck());
    settings.setCrashLoggerLastCheck(now);
    return logs;
}

QStringList GCrashLogCollectorImplDesktop::crashLogFolders() const
{
    return {CrashHandler::crashLogFolder(QCoreApplication::applicationName())};
}

QStringList GCrashLogCollectorImplDesktop::logsSince(const QDateTime& since) const
{
    QStringList logs;
    const QStringList folders = crashLogFolders();
    for (const QString& folder : folders) {
        const QDir dir(folder);
        if (dir.exists())
            logs += collectLogs(dir, since);
    }
    return logs;
}

QStringList GCrashLogCollectorImplDesktop::collectLogs(const QDir& folder, const QDateTime& since) const
{
    QStringList logs;
    const QFileInfoList entries = folder.entryInfoList(
        {QCoreApplication::applicationName() + QStringLiteral("*.crash")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        if (entry.lastModified() < since)
            continue;
        QFile file(entry.filePath());
        if (file.open(QIODevice::ReadOnly))
            logs.append(QString::fromUtf8(file.readAll()));
    }
    return logs;
}

} // namespace vx
