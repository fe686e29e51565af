/*
 * Checks that a usage event goes to the reporter installed when it is submitted, and nowhere
 * without one.
 */
#include "qel_tools/core/UsageEvents.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace vx;

namespace {

// Global because the reporter is a plain function, which can't carry state of its own.
QStringList gReceived;

void record(const QString& event, const QHash<QString, QVariant>& properties)
{
    gReceived.append(event + QLatin1Char('=') + properties.value(QStringLiteral("n")).toString());
}

TEST(UsageEvents, ReachTheInstalledReporterAndAreDroppedWithoutOne)
{
    gReceived.clear();
    UsageEvents::submit(QStringLiteral("before"));
    UsageEvents::setReporter(&record);
    EXPECT_EQ(UsageEvents::reporter(), &record);
    UsageEvents::submit(QStringLiteral("during"), {{QStringLiteral("n"), 3}});
    // Null takes the reporter out, so "after" is dropped.
    UsageEvents::setReporter(nullptr);
    UsageEvents::submit(QStringLiteral("after"));
    EXPECT_EQ(gReceived, QStringList{QStringLiteral("during=3")});
}

} // namespace
