/*
 * Passes a feed that is already parsed to the shared updater, after storing its address for later
 * fetches.
 */
#include "qel_tools/updates/SparkleAutoUpdater.h"

#include "qel_tools/core/GSettings.h"
#include "qel_tools/updates/FeedUpdater.h"

namespace vx {

SparkleAutoUpdater::SparkleAutoUpdater(const QString& feedUrl, const AppCastFeed& feed, bool interactive)
{
    GSettings().setValue(SettingsKeys::UpdaterFeedUrl, feedUrl);
    mUpdater = FeedUpdater::sharedUpdater();
    // An interactive hand-over leaves the stored choice of automatic checks untouched.
    if (!interactive)
        mUpdater->setAutomaticallyChecksForUpdates(true);
    mUpdater->offerFeed(feed, interactive);
}

SparkleAutoUpdater::~SparkleAutoUpdater() = default;

} // namespace vx
