#include "qel_tools/widgets/DragDropHelper.h"

#include "platform/desktop/MacHelper.h"
#include "qel_tools/widgets/GNestedLoop.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <utility>

namespace vx {

namespace {

// The drop is reported a little later than it happens, so the source application is not kept waiting.
constexpr int kDropDelayMs = 10;

} // namespace

DragDropHelper::DragDropHelper(QWidget* widget, DragDropHelper::AcceptedDrops accepted)
    : mWidget(widget)
    , mAccepted(accepted)
{
    mWidget->setAcceptDrops(true);
}

DragDropHelper::DragDropHelper(QWidget* widget, QStringList suffixes)
    : mWidget(widget)
    , mAccepted(AcceptSuffixes)
{
    mWidget->setAcceptDrops(true);
    if (!suffixes.isEmpty()) {
        for (QString& suffix : suffixes) {
            suffix = QRegularExpression::escape(suffix);
        }
        mPattern.setPattern(QStringLiteral("(.*\\.") + suffixes.join(QStringLiteral("|.*\\.")) + QStringLiteral(")$"));
    }
}

QStringList DragDropHelper::getLocalFilesFromMimeData(const QMimeData* data)
{
    QStringList paths;
    if (!data) {
        return paths;
    }
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        paths.append(MacHelper::fileIdUrlToPath(url).toLocalFile());
    }
    return paths;
}

bool DragDropHelper::accepts(const QString& path) const
{
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    switch (mAccepted) {
    case AcceptExisting:
        return info.exists();
    case AcceptDirectories:
        return info.isDir();
    case AcceptSuffixes:
        return info.isFile() && mPattern.match(path).hasMatch();
    }
    return false;
}

namespace {

bool blockedByModalDialog(QWidget* window)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == window)
        return false;
    if (modal->windowModality() == Qt::ApplicationModal)
        return true;
    for (QWidget* owner = modal->parentWidget(); owner; owner = owner->parentWidget()) {
        if (owner->window() == window)
            return true;
    }
    return false;
}

} // namespace

bool DragDropHelper::refusesDrops() const
{
    // While a dialog is modal only its own widgets take drops; one modal to another window leaves this
    // window's drops alone.
    return blockedByModalDialog(mWidget->window()) || (mTakesDrops && !mTakesDrops());
}

void DragDropHelper::handleDragEnter(QDragEnterEvent* event)
{
    if (refusesDrops()) {
        mAcceptedPaths.clear();
        event->ignore();
        return;
    }

    mAcceptedPaths.clear();
    const QStringList paths = getLocalFilesFromMimeData(event->mimeData());
    for (const QString& path : paths) {
        if (accepts(path)) {
            mAcceptedPaths.append(path);
        }
    }
    if (!mAcceptedPaths.isEmpty()) {
        event->acceptProposedAction();
    }
}

void DragDropHelper::handleDragMove(QDragMoveEvent* /*event*/)
{
    // The decision of the drag enter holds over the whole widget.
}

void DragDropHelper::handleDropEvent(QDropEvent* event)
{
    if (mAcceptedPaths.isEmpty()) {
        return;
    }
    // The window system hands the release to the window the drag was over whatever has come up since.
    if (refusesDrops()) {
        const QStringList refused = std::exchange(mAcceptedPaths, {});
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        emit dropRefused(refused);
        return;
    }
    event->acceptProposedAction();
    // Until the files are handed on, the window counts the drop as an answer still to come: a project
    // opened meanwhile goes to a window of its own, and a close is carried out after the hand-off, when it
    // sees the files coming. The hold goes first, so that what takes the files finds the window free.
    auto pending = std::make_shared<GPendingAnswer>(mWidget);
    HandOff handOff = [this](const QStringList& files) { emit filesDropped(files); };
    if (mBind)
        handOff = mBind(std::move(handOff));
    // A timer of the helper's own, so that a widget that goes first lets the window go with it.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this,
            [timer, pending, handOff = std::move(handOff), files = mAcceptedPaths]() mutable {
                timer->deleteLater();
                pending.reset();
                handOff(files);
            });
    timer->start(kDropDelayMs);
}

} // namespace vx
