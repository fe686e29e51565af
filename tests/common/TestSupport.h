#pragma once

#include <QString>

namespace vxtest {

// The folder of the shared test data (../shared beside the project), for files such as
// sharedPath("fixtures/fbx/blender_cube_png/cube.fbx").
QString sharedPath(const QString& relative);

} // namespace vxtest
