/*
 * Refuses a file whose name matches no registered type, storing lastError and showing it in a
 * modal box, before the base class tries to load it.
 */
#include "DemoDocumentWindow.h"

#include "qel_tools/application/GFileTypeRegistry.h"

#include <QFileInfo>
#include <QMessageBox>

using namespace vx;

bool DemoDocumentWindow::loadFile(const QString& path)
{
    if (!theFileTypeRegistry()->typeForFileName(path)) {
        lastError = tr("%1: Unknown file type").arg(QFileInfo(path).fileName());
        QMessageBox::critical(this, tr("Error"), lastError);
        return false;
    }
    return TestDocumentWindow::loadFile(path);
}
