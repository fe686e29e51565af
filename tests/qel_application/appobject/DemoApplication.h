#pragma once

#include "qel_tools/application/GApplication.h"

using namespace vx;

class TestDocumentWindow;

// The smallest program built on the application object: one document type (whose window refuses files
// of no registered type), a first window made on the first event-loop turn, and the three commands the
// framework leaves to a program counted instead of run.
class DemoApplication : public GApplication
{
    Q_OBJECT

public:
    DemoApplication(int& argc, char** argv);

    // Runs the start-up step if the event loop has not yet done so.
    void waitForLaunch();
    bool isLaunched() const { return mFirstWindow != nullptr; }
    TestDocumentWindow* firstWindow() const { return mFirstWindow; }

    int feedbackRequests = 0;
    int preferencesRequests = 0;
    int updateChecks = 0;

public slots:
    void showFeedbackDialog() override { ++feedbackRequests; }
    void showPreferences() override { ++preferencesRequests; }
    void updateCheck() override { ++updateChecks; }

private:
    void launch();

    TestDocumentWindow* mFirstWindow = nullptr;
};
