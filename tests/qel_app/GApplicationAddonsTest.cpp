#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/app/GFileAssociationHandler.h"
#include "qel_tools/app/GUrlProvider.h"
#include "qel_tools/core/DependencyRegistry.h"
#include "qel_tools/core/GDebug.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

using namespace vx;

namespace {

class OtherUrlProvider : public GUrlProvider
{
public:
    using GUrlProvider::GUrlProvider;
    QString baseUrlString() const override { return QStringLiteral("http://127.0.0.1"); }
};

TEST(GApplicationAddons, UrlProviderComesThroughTheRegistry)
{
    {
        GApplicationAddons addons(QStringLiteral("Vellumix 3D"), QStringLiteral("vx3d"));
        EXPECT_EQ(dynamic_cast<OtherUrlProvider*>(addons.urlProvider().data()), nullptr);
        EXPECT_EQ(addons.applicationShortName(), QStringLiteral("vx3d"));
        EXPECT_FALSE(addons.crashDetected());
        EXPECT_TRUE(addons.hasTrackingAgreement());
        EXPECT_FALSE(addons.fileAssocHandler()->nativeEventFilter(QByteArray("xcb_generic_event_t"), nullptr, nullptr));
    }
    theDependencyRegistry()->setConstructorWith1ParameterForRole<GUrlProvider, OtherUrlProvider, QString>(
        GApplicationAddons::di_UrlProvider);
    GApplicationAddons addons(QStringLiteral("Vellumix3D"), QStringLiteral("vx3d"));
    EXPECT_NE(dynamic_cast<OtherUrlProvider*>(addons.urlProvider().data()), nullptr);
    EXPECT_EQ(theDependencyRegistry()->constructorForRole(GApplicationAddons::di_UrlProvider)->name(),
              QStringLiteral("(anonymous namespace)::OtherUrlProvider"));
    theDependencyRegistry()->reset();
}

TEST(GApplicationAddons, InstanceIsTheLivingObject)
{
    EXPECT_EQ(GApplicationAddons::instance(), nullptr);
    {
        GApplicationAddons addons(QStringLiteral("A"), QStringLiteral("a"));
        EXPECT_EQ(GApplicationAddons::instance(), &addons);
        addons.setHasTrackingAgreement(false);
        addons.setCrashDetected(true);
        EXPECT_FALSE(GApplicationAddons::instance()->hasTrackingAgreement());
        EXPECT_TRUE(GApplicationAddons::instance()->crashDetected());
    }
    EXPECT_EQ(GApplicationAddons::instance(), nullptr);
}

TEST(GApplicationAddons, ResourcesDirectoryDefaultsBesideTheApplication)
{
    GApplicationAddons::mResourcesDir.clear();
    const QString expected = QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources");
    EXPECT_EQ(GApplicationAddons::resourcesDirectory().path(), QDir(expected).path());
    EXPECT_EQ(GApplicationAddons::mResourcesDir, expected);
    GApplicationAddons::setResourcesDirectory(QStringLiteral("/opt/vx/share"));
    EXPECT_EQ(GApplicationAddons::resourcesDirectory().path(), QStringLiteral("/opt/vx/share"));
    GApplicationAddons::mResourcesDir.clear();
}

TEST(GApplicationAddons, BasicInitializationPreparesLogAndEnvironment)
{
    const int savedMask = GDebug::mGlobalLogLevel;
    GApplicationAddons::basicInitialization();
    EXPECT_EQ(GDebug::mGlobalLogLevel, WARN | CRIT);
    EXPECT_EQ(theLogServer()->facilityWidth(), 20);
    EXPECT_EQ(qgetenv("QT_BEARER_POLL_TIMEOUT"), QByteArray("864000000"));
    EXPECT_EQ(qgetenv("QT_QUICK_BACKEND"), QByteArray("software"));
    EXPECT_EQ(QImageReader::allocationLimit(), 1024);
    EXPECT_EQ(qInstallMessageHandler(nullptr), &GDebug::redirectQDebug);
    GDebug::mGlobalLogLevel = savedMask;
}

TEST(GApplicationAddons, FrameworkPicturesAreRegistered)
{
    GApplicationAddons::registerFrameworkResources();
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/qel_tools/icons/messagebox/Question.svg")));
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/qel_tools/icons-mono-outline/open.dark.svg")));
    const GApplicationAddons addons(QStringLiteral("Vellumix3D"), QStringLiteral("vx3d"));
    const QPixmap picture = addons.updaterPixmap();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(256, 256));
}

} // namespace
