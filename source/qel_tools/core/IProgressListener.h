#pragma once

#include <QString>

namespace vx {

// Told what long-running work is doing now. Called on the thread that runs the work.
class IProgressListener
{
public:
    virtual ~IProgressListener() = default;

    // A short human-readable status text.
    virtual void setProgressText(const QString& text) = 0;
};

} // namespace vx
