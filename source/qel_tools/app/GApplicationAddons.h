#pragma once

#include <QDir>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <memory>

class QPixmap;

namespace vx {

class GFileAssociationHandler;
class GUrlProvider;

// Second base of the application object: the services and flags other framework code asks the
// application for. It also stands alone (headless tools and tests construct one without any
// application object); the one living object is reachable through instance().
class GApplicationAddons
{
public:
    GApplicationAddons(const QString& applicationName, const QString& shortName);
    virtual ~GApplicationAddons();
    GApplicationAddons(const GApplicationAddons&) = delete;
    GApplicationAddons& operator=(const GApplicationAddons&) = delete;

    // The most recently constructed add-ons that still live, or null.
    static GApplicationAddons* instance();

    // Process set-up, run first thing in main before the application object exists.
    static void basicInitialization();
    // The framework's built-in pictures (":/qel_tools/..." icons, ":/full@2x.png"); safe to call again.
    static void registerFrameworkResources();

    QSharedPointer<GUrlProvider> urlProvider() const { return mUrlProvider; }
    GFileAssociationHandler* fileAssocHandler() { return mFileAssocHandler.get(); }
    bool crashDetected() const { return mCrashDetected; }
    void setCrashDetected(bool detected) { mCrashDetected = detected; }
    bool hasTrackingAgreement() const { return mHasTrackingAgreement; }
    void setHasTrackingAgreement(bool agreement) { mHasTrackingAgreement = agreement; }
    QString applicationShortName() const { return mShortName; }
    QPixmap updaterPixmap() const;

    static QDir resourcesDirectory();
    static void setResourcesDirectory(const QString& path);

    // The data format of the current document window, asked by the URL provider. The window layer
    // installs the hook; without one (headless) there is no current window and the answer is empty.
    static void setCurrentDataFormatHook(std::function<QString()> hook);
    static QString currentDataFormat();

    static const QString di_UrlProvider;
    static QString mResourcesDir;

private:
    std::unique_ptr<GFileAssociationHandler> mFileAssocHandler;
    QSharedPointer<GUrlProvider> mUrlProvider;
    bool mCrashDetected = false;
    QString mShortName;
    bool mHasTrackingAgreement = true;
    GApplicationAddons* mPreviousInstance = nullptr;
};

} // namespace vx
