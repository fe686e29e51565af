/*
 * Finds the test data, records a folder's contents, and sets up what tests need from outside: a
 * screen description, a free X display name and the assimp program. The path helpers build on one
 * another, from fixtureModel down to dataDir, so a wrong data folder stops the program at the
 * first path asked for. The rest stand alone, save that assimpInfo looks up its program through
 * assimpProgram.
 */
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

namespace vxtest {

QString dataDir()
{
    // Worked out once, at the first call; a later change of the environment variable has no
    // effect.
    static const QString dir = [] {
        const QString folder = qEnvironmentVariable("VX_DATA_DIR", QStringLiteral(VX_DATA_DIR));
        if (!QFileInfo(folder + QStringLiteral("/fixtures")).isDir())
            qFatal("The test data is not at %s (no fixtures/ there); set VX_DATA_DIR to the folder",
                   qPrintable(folder));
        return QDir::cleanPath(folder);
    }();
    return dir;
}

QString dataPath(const QString& relative)
{
    return QDir::cleanPath(dataDir() + QLatin1Char('/') + relative);
}

QString fixturePath(const QString& relative)
{
    return dataPath(QStringLiteral("fixtures/fbx/") + relative);
}

QString fixtureModel(const QString& name)
{
    // One arg() fills both places of %1, so the name is given once.
    return fixturePath(QStringLiteral("%1/%1.fbx").arg(name));
}

QHash<QString, QByteArray> folderSnapshot(const QString& folder)
{
    QHash<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        const QString name = QDir(folder).relativeFilePath(file.fileName());
        // Opening a directory for reading fails, which is how a folder gets its marker instead of
        // bytes.
        entries.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<folder>"));
    }
    return entries;
}

void useOffscreenDesktopScreen(const QString& folder)
{
    // Qt reads the platform's arguments as Latin-1, so it finds the file only by a name of ASCII letters;
    // where the folder's is not, the file goes to a folder of /tmp of its own, removed as the program ends.
    const QByteArray name = QFile::encodeName(folder);
    QString place = folder;
    // The cast matters where char is signed: the bytes of "é" in UTF-8, C3 A9, would be negative
    // and never reach 0x80.
    if (std::any_of(name.begin(), name.end(), [](char c) { return uchar(c) >= 0x80; })) {
        static QTemporaryDir ascii(QStringLiteral("/tmp/vx-screen-XXXXXX"));
        place = ascii.path();
    }
    QFile screen(QDir(place).filePath(QStringLiteral("screen.json")));
    if (!screen.open(QIODevice::WriteOnly))
        return;
    screen.write(R"({"screens": [{"name": "Desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,
                      "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    screen.close();
    // Qt reads this variable as the application object is constructed, so the call must come
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.fileName().toUtf8());
}

QString unusedXDisplay()
{
    // With X187 and X188 present the answer is ":189".
    for (int number = 187;; ++number) {
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            return QStringLiteral(":%1").arg(number);
    }
}

QString assimpProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("assimp"));
}

AssimpInfo assimpInfo(const QString& path)
{
    AssimpInfo info;
    const QString program = assimpProgram();
    if (program.isEmpty()) {
        info.output = QStringLiteral("assimp (Debian assimp-utils) is not installed; scripts/setup installs it");
        return info;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {QStringLiteral("info"), path});
    // Also false when the program could not be started, not just after the two minutes.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        info.output = QStringLiteral("assimp did not finish");
        return info;
    }
    info.output = QString::fromLocal8Bit(process.readAll());
    static const QRegularExpression embedded(QStringLiteral("Textures \\(embed\\.\\):\\s*(\\d+)"));
    const QRegularExpressionMatch match = embedded.match(info.output);
    // A clean exit is not enough: without the textures line ok stays false and the count stays -1.
    // "Textures (embed.): 2" gives 2.
    info.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && match.hasMatch();
    if (match.hasMatch())
        info.embeddedTextures = match.captured(1).toInt();
    return info;
}

} // namespace vxtest
