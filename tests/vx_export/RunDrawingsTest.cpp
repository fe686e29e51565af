// The drawings (SVG textures) of a packing run at every phase: one drawn beside busy work on its core
// is packed, however long that makes it take; one the image cache dropped before the export is drawn
// again within the run's drawing time and ended at once by the run's stop.
#include "BusyCore.h"
#include "CostlyDrawings.h"
#include "DrawnTextureModel.h"
#include "ExportTestSupport.h"
#include "IslandModel.h"

#include "export/PackerJob.h"
#include "export/RunStopped.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/image/DrawingProcess.h"
#include "qel_tools/image/ImageCache.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

using namespace vx;

using namespace exporttest;

namespace {

using QtUniversalImageLoader::kDrawingProgramVariable;

class RunDrawings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        ASSERT_TRUE(QDir(mDir.path()).mkdir(QStringLiteral("out")));
        ImageCache::clear();
    }
    void TearDown() override { ImageCache::clear(); }

    QString output() const { return mDir.filePath(QStringLiteral("out")); }

    QTemporaryDir mDir;
};

// The side of the drawings below: at 4 bytes a pixel, a mebibyte, which the image cache counts (it
// counts nothing for a smaller image, and never drops one).
constexpr int kSide = 512;

// A model of islands on a drawing of one colour (vxtest::kDrawnTextureColour).
QString islandsOnADrawing(const QString& folder)
{
    const QByteArray side = QByteArray::number(kSide);
    return vxtest::writeIslandModel(folder, 4, 0,
                                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" + side
                                        + "\"><rect width=\"" + side + "\" height=\"" + side + "\" fill=\""
                                        + QColor(vxtest::kDrawnTextureColour).name().toLatin1() + "\"/></svg>");
}

// A run whose image cache, once the shapes are ready, is filled by an image of its whole size, as a
// run of many large textures fills it: every texture the run decoded is dropped, and the export reads
// each one again.
class CacheDroppingPackerJob : public PackerJob
{
public:
    ShapesToPackList prepareShapes() override
    {
        const ShapesToPackList list = PackerJob::prepareShapes();
        // Never written to, so the system gives it no memory.
        ImageCache::instance()->addToCache(QStringLiteral("/no such folder/filling.png"),
                                           new QImage(16384, 16384, QImage::Format_ARGB32));
        return list;
    }
};

// Before, the parent ended a drawing after 45 s of wall time however busy the machine was, and said it
// took more than a texture may: a drawing of 5 s alone beside 17 busy loops on its core was refused.
// Here the stall limit is a second and the drawing, of under a second alone, takes several beside four
// busy loops; it makes progress all along and is packed.
TEST_F(RunDrawings, ADrawingBesideBusyWorkOnItsCoreIsPacked)
{
    const QByteArray ellipses = vxtest::turnedEllipses(1024);
    const QString model = vxtest::writeIslandModel(mDir.path(), 4, 0, ellipses);
    ASSERT_FALSE(model.isEmpty());
    const QSharedPointer<Project> project = projectWith({model}, output(), 1024);

    QtUniversalImageLoader::setDrawingStallSeconds(1);
    const auto restore = qScopeGuard(
        [] { QtUniversalImageLoader::setDrawingStallSeconds(QtUniversalImageLoader::kDrawingStallSeconds); });
    PackerJob job;
    QElapsedTimer clock;
    {
        const vxtest::BusyCore busy(4);
        ASSERT_TRUE(busy.held());
        clock.start();
        try {
            job.run(project);
        } catch (const Error& error) {
            ADD_FAILURE() << error.toString().toStdString();
        }
    }
    ASSERT_NE(job.drawings(), nullptr);
    EXPECT_EQ(job.drawings()->programs(), 1);
    // The busy loops held the run well past the stall limit; the drawing was not ended for it.
    EXPECT_GT(clock.elapsed(), 1000);
    EXPECT_FALSE(job.sheets().isEmpty());
    EXPECT_TRUE(QFileInfo(QDir(output()).filePath(QStringLiteral("islands.fbx"))).isFile());
}

// Before, the drawings the export draws were drawn outside the run's account: one the cache dropped
// (20 drawings of 4096 x 4096 pixels started 36 drawing programs, and the run's 5 minutes of drawing
// time counted 20 of them), and one on a property no texture type reads, drawn only as its copy is
// checked to be an image. Each counts, and a redraw draws the same pixels.
TEST_F(RunDrawings, DrawingsTheExportDrawsCountInTheRunsDrawingTime)
{
    const struct
    {
        const char* name;
        const char* property;
        int programs;
    } cases[] = {
        {"packed, dropped by the cache before the export", "DiffuseColor", 2},
        {"copied, checked at the export", "VendorSpecialMap", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageCache::clear();
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid() && QDir(folder.path()).mkdir(QStringLiteral("out")));
        const QString model = islandsOnADrawing(folder.path());
        ASSERT_FALSE(model.isEmpty());
        QFile file(model);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray text = file.readAll().replace("\"DiffuseColor\"", "\"" + QByteArray(c.property) + "\"");
        ASSERT_TRUE(file.resize(0) && file.seek(0) && file.write(text) == text.size());
        file.close();
        const QString out = folder.filePath(QStringLiteral("out"));
        const QSharedPointer<Project> project = projectWith({model}, out, 1024);
        CacheDroppingPackerJob job;
        ASSERT_NO_THROW(job.run(project));
        ASSERT_NE(job.drawings(), nullptr);
        EXPECT_EQ(job.drawings()->programs(), c.programs);
        EXPECT_GT(job.drawings()->microseconds(), 0);
        if (c.programs == 2) {
            qsizetype drawn = 0;
            for (const QString& written : job.writtenFiles())
                drawn += vxtest::drawnPixels(QImage(QDir(out).filePath(written)));
            EXPECT_GT(drawn, 0);
        }
    }
}

// A stop asked for, as a signal asks for it, once the stand-in drawing program has started again (at
// the export).
class StopOnceRedrawn : public IAbortCheck
{
public:
    explicit StopOnceRedrawn(const QString& marker)
        : mThread([this, marker] {
            while (!mEnd.load() && !QFileInfo::exists(marker))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (mEnd.load())
                return;
            mStopped.store(true);
        })
    {
    }

    ~StopOnceRedrawn() override
    {
        mEnd.store(true);
        mThread.join();
    }

    StopOnceRedrawn(const StopOnceRedrawn&) = delete;
    StopOnceRedrawn& operator=(const StopOnceRedrawn&) = delete;

    int shouldAbort() const override { return mStopped.load() ? 1 : 0; }

    bool stopped() const { return mStopped.load(); }

private:
    std::atomic<bool> mStopped{false};
    std::atomic<bool> mEnd{false};
    std::thread mThread;
};

// Before, the export drew a dropped drawing again without the run's stop: SIGINT then took seconds
// (up to the drawing's own limits) to end the run. A stand-in drawing program answers at once the first
// time and sleeps the second, marking the end of its sleep; the stop, asked for as the second begins,
// ends the run while the stand-in sleeps, and the stand-in with it: it never marks the end of its sleep.
// The run's end is waited for, however busy the machine.
TEST_F(RunDrawings, AStopDuringAnExportRedrawEndsTheRunAndTheRedraw)
{
    const QString model = islandsOnADrawing(mDir.path());
    ASSERT_FALSE(model.isEmpty());
    // The answer for the drawing: its size, then its rows of one colour.
    const auto integer = [](quint32 value) {
        QByteArray bytes;
        for (int i = 0; i < 4; ++i)
            bytes.append(char((value >> (8 * i)) & 0xff));
        return bytes;
    };
    QByteArray answer = "S" + integer(kSide) + integer(kSide) + "P";
    for (int i = 0; i < kSide * kSide; ++i)
        answer += integer(vxtest::kDrawnTextureColour);
    const QString answerFile = mDir.filePath(QStringLiteral("answer"));
    const QString drawnMark = mDir.filePath(QStringLiteral("drawn"));
    const QString redrawnMark = mDir.filePath(QStringLiteral("redrawn"));
    const QString sleptMark = mDir.filePath(QStringLiteral("slept"));
    QFile answerBytes(answerFile);
    ASSERT_TRUE(answerBytes.open(QIODevice::WriteOnly) && answerBytes.write(answer) == answer.size());
    answerBytes.close();
    const QString program = mDir.filePath(QStringLiteral("stand-in"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    const QByteArray drawnName = QFile::encodeName(drawnMark);
    script.write("#!/bin/sh\nif [ -e '" + drawnName + "' ]; then : > '" + QFile::encodeName(redrawnMark)
                 + "'; sleep 30; : > '" + QFile::encodeName(sleptMark) + "'; exit 1; fi\n: > '" + drawnName
                 + "'\nexec cat '" + QFile::encodeName(answerFile) + "'\n");
    script.close();
    ASSERT_TRUE(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const EnvironmentValue standIn(kDrawingProgramVariable, QFile::encodeName(program).constData());

    const QSharedPointer<Project> project = projectWith({model}, output(), 1024);
    StopOnceRedrawn stop(redrawnMark);
    CacheDroppingPackerJob job;
    job.setAbortCheck(&stop);
    EXPECT_THROW(job.run(project), RunStopped);
    ASSERT_TRUE(stop.stopped()) << "the drawing was not drawn again";
    EXPECT_FALSE(QFileInfo::exists(sleptMark)) << "the run waited for the redraw";
    ASSERT_NE(job.drawings(), nullptr);
    EXPECT_EQ(job.drawings()->programs(), 2);
    EXPECT_TRUE(QDir(output()).isEmpty());
}

} // namespace
