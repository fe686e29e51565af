#pragma once

#include "qel_tools/widgets/GIcon.h"

#include <QString>

namespace vx {

// What the framework selector needs to know of a framework (a target data format); the caller supplies
// the descriptions and keeps them alive while the dialog runs.
class GFrameworkDescription
{
public:
    virtual ~GFrameworkDescription() = default;

    virtual QString frameworkId() const = 0;
    virtual QString displayName() const = 0;
    virtual GIcon icon() const = 0;
};

} // namespace vx
