/*
 * Checks GIcon against the icons bundled as resources and against small files that the tests write
 * into temporary folders. Expected pictures and pixel sizes are worked out from the running
 * process, its appearance and its device pixel ratio, so the same tests cover other values when
 * started with other settings. Reference pictures are drawn with a plain QSvgRenderer, without
 * going through GIcon.
 */
#include "qel_tools/widgets/GIcon.h"
#include "qel_tools/widgets/WidgetHelper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <cmath>

using namespace vx;

namespace {

const QString FolderIcon = QStringLiteral(":/qel_tools/icons/Icons_FolderBlue.svg");
const QString FolderIconDark = QStringLiteral(":/qel_tools/icons/Icons_FolderBlue.dark.svg");
const QString InfoIcon = QStringLiteral(":/qel_tools/icons/Icons_Info.svg");

// Creates the missing parent folders first, because QFile::open does not. The path returned is
// good only while dir lives, since QTemporaryDir removes its folder when destroyed.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content = QByteArray())
{
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

// The rectangle fills the whole picture, so the centre pixel is red at whatever scale it is drawn.
QByteArray svgOfSize(int width, int height)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">"
                          "<rect width=\"%1\" height=\"%2\" fill=\"#ff0000\"/></svg>")
        .arg(QString::number(width), QString::number(height))
        .toUtf8();
}

QImage rendered(const QString& svgFile, const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without the fill, two equal drawings could compare
    // as different.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer(svgFile).render(&painter);
    return image;
}

TEST(GIcon, TheDarkAppearanceIsTheOneThisProcessWasStartedWith)
{
    // The test runs once as started by default and again forced dark, so both roads are covered.
    EXPECT_EQ(WidgetHelper::isDarkMode(), qgetenv("VELLUMIX3D_APPEARANCE") == "dark");
}

TEST(GIcon, DarkFileCandidates)
{
    QTemporaryDir dir;
    const QString retina = writeFile(dir, QStringLiteral("Logo@2x.png"));
    const QString retinaDark = writeFile(dir, QStringLiteral("Logo.dark@2x.png"));
    // The file name has no dot here, so the dark marker is expected before the dot in the folder's
    // name.
    const QString dotted = writeFile(dir, QStringLiteral("set.v2/plain"));
    const QString dottedDark = writeFile(dir, QStringLiteral("set.dark.v2/plain"));
    const QString bare = writeFile(dir, QStringLiteral("bare"));
    writeFile(dir, QStringLiteral("bare.dark"));
    writeFile(dir, QStringLiteral("Logo@2x.dark.png")); // never the candidate

    // The expected files do not depend on the appearance: the lookup gives the dark sibling in a
    // light process too.
    const struct
    {
        QString file;
        QString expected;
    } cases[] = {
        {FolderIcon, FolderIconDark}, {InfoIcon, InfoIcon}, {retina, retinaDark},
        {dotted, dottedDark},         {bare, bare},         {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GIcon::checkForDarkFile(c.file), c.expected) << c.file.toStdString();
}

TEST(GIcon, FolderIconTakesItsDarkSiblingOnlyInTheDarkAppearance)
{
    const GIcon folder(FolderIcon);
    const QSize size = folder.iconSize();
    ASSERT_EQ(size, QSize(24, 24));
    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    folder.renderer(QIcon::Normal)->render(&painter);
    painter.end();
    const QString expectedFile = WidgetHelper::isDarkMode() ? FolderIconDark : FolderIcon;
    const QString otherFile = WidgetHelper::isDarkMode() ? FolderIcon : FolderIconDark;
    EXPECT_EQ(drawn, rendered(expectedFile, size));
    // Shows that the two files draw differently, without which the check above could not tell
    // which one was used.
    EXPECT_NE(drawn, rendered(otherFile, size));
}

TEST(GIcon, NaturalSizeIsTheFirstOfTheSmallestHeight)
{
    QIcon plain;
    // Three sizes share the smallest height, 16, and 40x20 is higher; of the three, 32x16 was
    // added first and is expected.
    for (const QSize& size : {QSize(32, 16), QSize(16, 16), QSize(8, 16), QSize(40, 20)}) {
        QPixmap pixmap(size);
        pixmap.fill(Qt::blue);
        plain.addPixmap(pixmap);
    }
    EXPECT_EQ(GIcon(plain).iconSize(), QSize(32, 16));
    // A default QSize is invalid, -1 by -1, and not 0 by 0.
    EXPECT_EQ(GIcon().iconSize(), QSize());
    EXPECT_EQ(GIcon(plain).deviceSpecificPixmap(16, 16, QIcon::Normal).isNull(), false);
}

TEST(GIcon, SvgPixmapsAreDrawnAtTheDevicePixelRatio)
{
    const qreal ratio = qApp->devicePixelRatio();
    // Stops the test if the requested scale did not take effect, as it would otherwise pass
    // without testing that ratio.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        ASSERT_DOUBLE_EQ(ratio, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }
    QTemporaryDir dir;
    const GIcon square(writeFile(dir, QStringLiteral("square.svg"), svgOfSize(10, 10)));
    const GIcon wide(writeFile(dir, QStringLiteral("wide.svg"), svgOfSize(20, 10)));
    const auto truncated = [ratio](int logical) { return int(logical * ratio); };

    const struct
    {
        const GIcon* icon;
        int request;
        QSize pixels;
    } cases[] = {
        {&square, 16, QSize(truncated(16), truncated(16))},
        {&wide, 16, QSize(truncated(16), truncated(16) / 2)},
        {&square, 15, QSize(truncated(15), truncated(15))}, // 22.5 pixels at ratio 1.5 become 22
    };
    for (const auto& c : cases) {
        const QPixmap pixmap = c.icon->deviceSpecificPixmap(c.request, c.request, QIcon::Normal);
        EXPECT_EQ(pixmap.size(), c.pixels);
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), ratio);
        const QImage image = pixmap.toImage();
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::red));
    }
    // Without a size the natural one is used: 10x10 becomes 15x15 pixels at ratio 1.5.
    EXPECT_EQ(square.deviceSpecificPixmap().size(), QSize(truncated(10), truncated(10)));
}

TEST(GIcon, CopiesShareTheRenderersAndSelectedFilesGetTheirOwn)
{
    const GIcon icon(FolderIcon, InfoIcon);
    const GIcon copy = icon; // NOLINT(performance-unnecessary-copy-initialization): the copy is what is checked
    ASSERT_TRUE(icon.renderer(QIcon::Normal));
    EXPECT_EQ(copy.renderer(QIcon::Normal), icon.renderer(QIcon::Normal));
    ASSERT_TRUE(icon.renderer(QIcon::Selected));
    EXPECT_NE(icon.renderer(QIcon::Selected), icon.renderer(QIcon::Normal));
    // No file was given for the disabled mode, and the normal renderer does not stand in for it.
    EXPECT_FALSE(icon.renderer(QIcon::Disabled));
}

TEST(GIcon, EveryFrameworkPictureLoads)
{
    QDirIterator it(QStringLiteral(":/qel_tools"), {QStringLiteral("*.svg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int count = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        EXPECT_TRUE(QSvgRenderer(file).isValid()) << file.toStdString();
        ++count;
    }
    // An empty resource folder would skip the loop and pass without having checked a picture.
    EXPECT_GT(count, 0);
    EXPECT_FALSE(QPixmap(QStringLiteral(":/qel_tools/spinner24.png")).isNull());
}

} // namespace
