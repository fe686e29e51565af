#include "qel_tools/property/GUndoStack.h"

#include "qel_tools/property/ChangeManager.h"

#include <QtGlobal>

GenericUndoCommandBase::GenericUndoCommandBase(const QString& text, QUndoCommand* parent, int id,
                                               bool modifiesDataModel)
    : QUndoCommand(text, parent), mId(id), mModifiesDataModel(modifiesDataModel)
{
}

GUndoMacroBlock::~GUndoMacroBlock()
{
    if (mStack)
        mStack->endMacro();
}

GUndoStack::GUndoStack() : QUndoStack(nullptr) {}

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
