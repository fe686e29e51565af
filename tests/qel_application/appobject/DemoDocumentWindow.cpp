#include "DemoDocumentWindow.h"

#include "qel_tools/application/GFileTypeRegistry.h"
#include "qel_tools/widgets/GMessageBox.h"

#include <QFileInfo>

using namespace vx;

void DemoDocumentWindow::beginLoadingFile(const QString& path)
{
    if (theFileTypeRegistry()->typeForFileName(path)) {
        TestDocumentWindow::beginLoadingFile(path);
        return;
    }
    // The load ends once the box has been answered: a window made for the file closes then.
    lastError = tr("%1: Unknown file type").arg(QFileInfo(path).fileName());
    auto* box = new GMessageBox(GMessageBox::Critical);
    box->setParent(this, box->windowFlags());
    box->setWindowTitle(tr("Error"));
    box->setText(lastError);
    box->openAnswered([this](int) { endLoadingFile(false); }, this);
}
