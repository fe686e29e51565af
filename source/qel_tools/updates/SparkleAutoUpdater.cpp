#include "qel_tools/updates/SparkleAutoUpdater.h"

#include "qel_tools/core/GSettings.h"
#include "qel_tools/updates/FeedUpdater.h"

namespace vx {

SparkleAutoUpdater::SparkleAutoUpdater(const QString& feedUrl, bool interactive)
{
    GSettings().setValue(SettingsKeys::UpdaterFeedUrl, feedUrl);
    mUpdater = FeedUpdater::sharedUpdater();
    if (interactive) {
        mUpdater->checkForUpdates();
    } else {
        mUpdater->setAutomaticallyChecksForUpdates(true);
        mUpdater->checkForUpdatesInBackground();
    }
}

SparkleAutoUpdater::~SparkleAutoUpdater() = default;

} // namespace vx
