#include "qel_tools/property/GUndoStack.h"

#include "qel_tools/property/ChangeManager.h"

#include <QSignalBlocker>
#include <QtGlobal>

namespace vx {

GenericUndoCommandBase::GenericUndoCommandBase(const QString& text, QUndoCommand* parent, int id,
                                               bool modifiesDataModel)
    : QUndoCommand(text, parent)
    , mId(id)
    , mModifiesDataModel(modifiesDataModel)
{
}

GUndoMacroBlock::~GUndoMacroBlock()
{
    if (mStack)
        mStack->endMacro();
}

GUndoStack::GUndoStack()
    : QUndoStack(nullptr)
{
    // Every change of the current step, whoever makes it (push, undo, redo, a view's setIndex, clear),
    // announces the new index; Qt decides its own clean state right after.
    connect(this, &QUndoStack::indexChanged, this, [this] { followCleanState(); });
}

GUndoStack::~GUndoStack()
{
    // QUndoStack's destructor clears the stack and announces the index once more, when this part of
    // the object is gone already.
    disconnect(this, &QUndoStack::indexChanged, this, nullptr);
}

void GUndoStack::followCleanState()
{
    if (QUndoStack::isClean() || !isClean())
        return;
    // Qt announces the clean state of the step change that called us once we return, comparing it
    // with the state before the change; announcing it here too would repeat it, or tell "clean" for a
    // state that never stopped being clean.
    const QSignalBlocker quiet(this);
    QUndoStack::setClean();
}

void GUndoStack::beginMacroAndDeferAnnouncements(const QString& text, const QList<const Observable*>& observables)
{
    QUndoStack::beginMacro(text);
    ChangeManager::instance()->startBulkOperation(observables);
}

void GUndoStack::beginMacroAndDeferAllAnnouncements(const QString& text)
{
    beginMacroAndDeferAnnouncements(text, {});
}

void GUndoStack::endMacroAndExecuteAnnouncements()
{
    ChangeManager::instance()->finishBulkOperation(true);
    QUndoStack::endMacro();
}

bool GUndoStack::isClean() const
{
    if (QUndoStack::isClean())
        return true;
    const int clean = cleanIndex();
    if (clean < 0)
        return false;
    const int current = index();
    const int lo = qMin(clean, current);
    const int hi = qMax(clean, current);
    for (int i = lo; i < hi; ++i) {
        const auto* step = dynamic_cast<const GenericUndoCommandBase*>(command(i));
        if (!step || step->modifiesDataModel())
            return false;
    }
    return true;
}

void GUndoStack::rollbackLastCommand()
{
    QUndoStack::undo();
    auto* nothing = new QUndoCommand(QStringLiteral("nothing"));
    nothing->setObsolete(true);
    QUndoStack::push(nothing);
}

GUndoMacroBlock GUndoStack::createMacroBlock(const QString& text)
{
    QUndoStack::beginMacro(text);
    return GUndoMacroBlock(this);
}

} // namespace vx
