#pragma once

#include "qel_tools/updates/AppCastFeed.h"

#include <QPointer>
#include <QString>

namespace vx {

class FeedUpdater;

// Hands a newer version over to the updater: the feed address goes where the updater reads it, and the
// updater offers the feed the check read (it is not fetched again, so the whole check keeps to the one
// read's deadline), with its own dialogs when interactive, otherwise as a background check, with its
// periodic checking switched on. Constructing one is the whole hand-over.
class SparkleAutoUpdater
{
public:
    SparkleAutoUpdater(const QString& feedUrl, const AppCastFeed& feed, bool interactive);
    ~SparkleAutoUpdater();
    SparkleAutoUpdater(const SparkleAutoUpdater&) = delete;
    SparkleAutoUpdater& operator=(const SparkleAutoUpdater&) = delete;

private:
    QPointer<FeedUpdater> mUpdater;
};

} // namespace vx
