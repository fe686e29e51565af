#include "DemoDocumentWindow.h"

#include "qel_tools/application/GFileTypeRegistry.h"
#include "qel_tools/widgets/GMessageBox.h"

#include <QFileInfo>

using namespace vx;

bool DemoDocumentWindow::loadFile(const QString& path)
{
    if (!theFileTypeRegistry()->typeForFileName(path)) {
        lastError = tr("%1: Unknown file type").arg(QFileInfo(path).fileName());
        GMessageBox box(GMessageBox::Critical);
        box.setParent(this, box.windowFlags());
        box.setWindowTitle(tr("Error"));
        box.setText(lastError);
        box.exec();
        return false;
    }
    return TestDocumentWindow::loadFile(path);
}
