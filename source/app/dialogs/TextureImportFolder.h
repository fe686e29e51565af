#pragma once

#include <QString>

namespace vx {

class GraphicsModelFile;

// Where the texture choosers open: the folder of the texture image chosen last, as long as it still
// exists, else the folder of the model file the texture belongs to.
namespace TextureImportFolder {

QString startFolder(const GraphicsModelFile* modelFile);
// Remembers the folder of a chosen image for the next chooser.
void remember(const QString& chosenFile);
// The choosers' filter: the image files the program reads, then every file.
QString fileFilter();

} // namespace TextureImportFolder

} // namespace vx
