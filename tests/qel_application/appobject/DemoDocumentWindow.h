#pragma once

#include "TestDocumentWindow.h"

// The demo's document window. Like the program's project window it answers a file no registered type
// claims with an error box of its own and opens nothing.
class DemoDocumentWindow : public TestDocumentWindow
{
    Q_OBJECT

public:
    Q_INVOKABLE DemoDocumentWindow() = default;

protected:
    void beginLoadingFile(const QString& path) override;
};
