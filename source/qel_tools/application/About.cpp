#include "qel_tools/application/About.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"

#include <QCoreApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QTextBrowser>

namespace {

constexpr int aboutWidth = 600;
constexpr int aboutHeight = 370;
constexpr int designedLabelX = 470;
constexpr int labelY = 57;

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

// Outside any namespace, as the resource initialiser is declared where it is named.
static void initAboutResources()
{
    // The pictures live in a static library; naming their initialiser keeps the linker from dropping them.
    Q_INIT_RESOURCE(qel_application_about);
}

void Ui_About::setupUi(QDialog* about)
{
    about->setObjectName(QStringLiteral("About"));
    about->resize(aboutWidth, aboutHeight);
    about->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    about->setMinimumSize(aboutWidth, aboutHeight);
    about->setMaximumSize(aboutWidth, aboutHeight);
    about->setWindowTitle(QCoreApplication::translate("About", "About"));

    textBrowser = new QTextBrowser(about);
    textBrowser->setObjectName(QStringLiteral("textBrowser"));
    textBrowser->setGeometry(200, 145, 381, 144);
    textBrowser->setFrameShape(QFrame::Box);
    textBrowser->setFrameShadow(QFrame::Plain);
    textBrowser->setLineWidth(1);
    textBrowser->setPalette(creditsPalette());

    label = new QLabel(about);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(designedLabelX, labelY, 120, 30);
    label->setStyleSheet(QStringLiteral("QLabel { color:#334a5a; font: 16pt \"Arial\"; }"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    label->setText(QStringLiteral("X.X.X dbg"));

    QMetaObject::connectSlotsByName(about);
}

About::About(QWidget* parent)
    : QDialog(parent)
    , mUi(new Ui_About)
{
    initAboutResources();
    mBackground = GIcon(QStringLiteral(":/AboutBox.png"));
    mUi->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    try {
        mUi->textBrowser->setHtml(
            QString::fromUtf8(FileTools::readAll(QStringLiteral(":/about.html"), FileTools::Binary)));
    } catch (const Error&) {
        // The credits are built in; a build without them still shows the version.
    }
    mUi->textBrowser->setOpenExternalLinks(true);
    mUi->label->setText(QCoreApplication::applicationVersion());
    setWindowTitle(tr("About %1").arg(QCoreApplication::applicationName()));
    mUi->label->move(versionLabelX(QCoreApplication::applicationName()), labelY);
    setMinimumHeight(aboutHeight);
    setMinimumWidth(aboutWidth);
}

About::~About()
{
    delete mUi;
}

int About::versionLabelX(const QString& applicationName)
{
    static const QHash<QString, int> positions = {
        {QStringLiteral("Vellumix3D"), 510},
        {QStringLiteral("Vellumix2D"), 380},
        {QStringLiteral("VellumixSprites"), 420},
        {QStringLiteral("VellumixPacker"), 450},
        {QStringLiteral("VellumixFonts"), 490},
    };
    return positions.value(applicationName, designedLabelX);
}

void About::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        mBackground.paint(&painter, QRect(0, 0, width(), height()), Qt::AlignCenter, QIcon::Normal, QIcon::On);
    }
    QDialog::paintEvent(event);
}
