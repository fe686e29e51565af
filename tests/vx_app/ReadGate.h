#pragma once

// Holds the reads a project controller makes of the files named (a project file, a model added or of a
// project's load) where they begin, on their pool threads, until the test opens the gate or the read's
// stop is asked: a read stays under way for as long as the test needs, however fast or loaded the
// machine. A read held lends its place in the pool while it waits, so windows and dialogs paint meanwhile
// (their large fills go to the same pool), also where the pool has one thread (one processor).

#include "app/controller/ProjectController.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/LentPoolPlace.h"

#include <QFileInfo>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace apptest {

class ReadGate
{
public:
    explicit ReadGate(const QStringList& files)
    {
        const std::lock_guard<std::mutex> lock(mutex());
        state() = State();
        for (const QString& file : files)
            state().files.append(QFileInfo(file).absoluteFilePath());
        vx::ProjectController::setReadHook(&hold);
    }
    ~ReadGate()
    {
        open();
        vx::ProjectController::setReadHook(nullptr);
    }
    ReadGate(const ReadGate&) = delete;
    ReadGate& operator=(const ReadGate&) = delete;

    // Waits, the event loop turning, until `count` reads of the files have reached the gate.
    static bool waitForHeld(int count = 1)
    {
        return QTest::qWaitFor(
            [count] {
                const std::lock_guard<std::mutex> lock(mutex());
                return state().arrived >= count;
            },
            30000);
    }
    static void open()
    {
        const std::lock_guard<std::mutex> lock(mutex());
        state().opened = true;
        changed().notify_all();
    }

private:
    struct State
    {
        QStringList files;
        int arrived = 0;
        bool opened = false;
    };
    static std::mutex& mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static std::condition_variable& changed()
    {
        static std::condition_variable instance;
        return instance;
    }
    static State& state()
    {
        static State instance;
        return instance;
    }
    static void hold(const QString& path, const vx::IAbortCheck* stop)
    {
        std::unique_lock<std::mutex> lock(mutex());
        if (!state().files.contains(QFileInfo(path).absoluteFilePath()))
            return;
        ++state().arrived;
        const vx::LentPoolPlace lent;
        // The stop is looked at every few milliseconds: a window that goes waits for its read to end.
        while (!state().opened && !(stop && stop->shouldAbort() != 0))
            changed().wait_for(lock, std::chrono::milliseconds(5));
    }
};

} // namespace apptest
