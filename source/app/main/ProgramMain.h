#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vx {

class Vellumix3DApplication;

// The program from its first line to its last. The event loop is QApplication::exec() unless the caller
// hands another (tests run their checks inside the started program that way). Returns the exit status.
int runVellumix3D(int& argc, char** argv, const std::function<int(Vellumix3DApplication&)>& eventLoop = {});

// Where the installed files beside the program live: the environment variable VELLUMIX3D_RESOURCES
// when set, else "share/vellumix3d" beside the executable's folder.
QString resourcesFolder(const QString& executableFolder);

// The arguments that name model files to add to the first window rather than documents to open.
QStringList modelFileArguments(const QStringList& arguments);

} // namespace vx
