#include "qel_tools/application/About.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"

#include "ui_About.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QTextBrowser>

// Outside any namespace, as the resource initialiser is declared where it is named.
static void initAboutResources()
{
    // The pictures live in a static library; naming their initialiser keeps the linker from dropping them.
    Q_INIT_RESOURCE(qel_application_about);
}

namespace vx {

namespace {

// The picture's own size, the least the box takes.
constexpr QSize pictureSize(600, 370);
constexpr int logoSide = 64;

QPalette creditsPalette()
{
    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Light, QColor(0xab, 0xab, 0xab));
        palette.setColor(group, QPalette::Midlight, QColor(0xb4, 0xb4, 0xb4));
        palette.setColor(group, QPalette::Text, disabled ? QColor(255, 255, 255, 127) : QColor(0x11, 0x11, 0x11));
        palette.setColor(group, QPalette::Base, disabled ? QColor(0x44, 0x44, 0x44) : QColor(Qt::white));
        palette.setBrush(group, QPalette::PlaceholderText, QBrush(QColor(0x11, 0x11, 0x11, 128), Qt::NoBrush));
    }
    return palette;
}

} // namespace

About::About(QWidget* parent)
    : QDialog(parent)
    , mUi(new Ui_About)
{
    initAboutResources();
    mBackground = GIcon(QStringLiteral(":/AboutBox.png"));
    mUi->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    if (parent)
        setWindowModality(Qt::WindowModal);
    mUi->textBrowser->setPalette(creditsPalette());
    mUi->logo->setPixmap(
        GIcon(QStringLiteral(":/art/full.svg")).deviceSpecificPixmap(logoSide, logoSide, QIcon::Normal));
    mUi->productName->setText(QCoreApplication::applicationName());

    try {
        mUi->textBrowser->setHtml(
            QString::fromUtf8(FileTools::readAll(QStringLiteral(":/about.html"), FileTools::Binary)));
    } catch (const Error&) {
        // The credits are built in; a build without them still shows the version.
    }
    mUi->textBrowser->setOpenExternalLinks(true);
    mUi->label->setText(QCoreApplication::applicationVersion());
    setWindowTitle(tr("About %1").arg(QCoreApplication::applicationName()));
    // Larger fonts make the box larger, never the texts clipped.
    setFixedSize(pictureSize.expandedTo(layout()->sizeHint()));
}

About::~About()
{
    delete mUi;
}

QTextBrowser* About::textBrowser() const
{
    return mUi->textBrowser;
}

QLabel* About::versionLabel() const
{
    return mUi->label;
}

void About::paintEvent(QPaintEvent* event)
{
    {
        // The picture at the screen's pixel ratio, stretched over a box that larger fonts made larger.
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), mBackground.pixmap(pictureSize, devicePixelRatioF(), QIcon::Normal, QIcon::On));
    }
    QDialog::paintEvent(event);
}

} // namespace vx
