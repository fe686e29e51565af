#pragma once

#include <QPointer>
#include <QString>

namespace vx {

class FeedUpdater;

// Hands a newer version over to the updater: the feed address goes where the updater reads it, and
// the updater runs one check of its own, with its own dialogs when interactive, otherwise in the
// background with its periodic checking switched on. Constructing one is the whole hand-over.
class SparkleAutoUpdater
{
public:
    SparkleAutoUpdater(const QString& feedUrl, bool interactive);
    ~SparkleAutoUpdater();
    SparkleAutoUpdater(const SparkleAutoUpdater&) = delete;
    SparkleAutoUpdater& operator=(const SparkleAutoUpdater&) = delete;

private:
    QPointer<FeedUpdater> mUpdater;
};

} // namespace vx
