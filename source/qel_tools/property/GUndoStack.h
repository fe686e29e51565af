#pragma once

#include "qel_tools/property/ValueEquality.h"

#include <QHash>
#include <QList>
#include <QUndoCommand>
#include <QUndoStack>

#include <type_traits>

namespace vx {

class Observable;

// Base of the set-value commands: carries the merge id and whether executing the command changes
// the document's data (steps that do not are ignored by GUndoStack::isClean).
class GenericUndoCommandBase : public QUndoCommand
{
public:
    GenericUndoCommandBase(const QString& text, QUndoCommand* parent, int id, bool modifiesDataModel);

    int id() const override { return mId; }
    bool modifiesDataModel() const { return mModifiesDataModel; }

private:
    int mId;
    bool mModifiesDataModel;
};

// Sets a value through a setter of the target that assigns without undo and announces the change.
template <class Target, class Setter, class Value>
class GenericUndoCommand : public GenericUndoCommandBase
{
public:
    GenericUndoCommand(const QString& text, int id, bool modifiesDataModel, Target* target, Setter setter,
                       const Value& oldValue, const Value& newValue)
        : GenericUndoCommandBase(text, nullptr, id, modifiesDataModel)
        , mTarget(target)
        , mSetter(setter)
        , mOldValue(oldValue)
        , mNewValue(newValue)
    {
    }

    void redo() override { (mTarget->*mSetter)(mNewValue); }
    void undo() override { (mTarget->*mSetter)(mOldValue); }

    // Folds a following edit of the same target through the same setter into this step, when it
    // continues from this step's new value.
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = dynamic_cast<const GenericUndoCommand*>(other);
        if (!next || next->mTarget != mTarget || next->mSetter != mSetter
            || !propertyValueEquals(mNewValue, next->mOldValue))
            return false;
        mNewValue = next->mNewValue;
        setText(next->text());
        return true;
    }

    Target* target() const { return mTarget; }
    const Value& oldValue() const { return mOldValue; }
    const Value& newValue() const { return mNewValue; }

private:
    Target* mTarget;
    Setter mSetter;
    Value mOldValue;
    Value mNewValue;
};

class GUndoStack;

// Holds a macro opened by GUndoStack::createMacroBlock and closes it when it goes out of scope.
class GUndoMacroBlock
{
public:
    explicit GUndoMacroBlock(GUndoStack* stack)
        : mStack(stack)
    {
    }
    GUndoMacroBlock(GUndoMacroBlock&& other) noexcept
        : mStack(other.mStack)
    {
        other.mStack = nullptr;
    }
    GUndoMacroBlock(const GUndoMacroBlock&) = delete;
    GUndoMacroBlock& operator=(const GUndoMacroBlock&) = delete;
    ~GUndoMacroBlock();

    GUndoStack* stack() const { return mStack; }

private:
    GUndoStack* mStack;
};

// The document's undo stack: records every change of a property value, merges consecutive edits of
// one property, groups changes into macros with deferred announcements, and tells whether the
// document equals its saved state.
//
// The functions below hide QUndoStack's non-virtual ones of the same names, so code that holds a
// QUndoStack* (views, undo actions, cleanChanged) calls Qt's own. To keep both views of "clean" the
// same, the stack moves Qt's clean index to the current step whenever isClean() holds there (the
// steps between lie among those that leave the data unchanged); Qt's isClean, cleanChanged and merge
// barrier then follow the document's state. Only inside an open macro does Qt answer "not clean"
// where isClean() may answer "clean".
class GUndoStack : public QUndoStack
{
public:
    GUndoStack();
    ~GUndoStack() override;

    // Records and executes a change; an unchanged value records and announces nothing. Mergeable
    // commands share an id derived from the target's address.
    template <class Target, class Object, class Value>
    void push(Target* target, void (Object::*setter)(const Value&), const std::common_type_t<Value>& oldValue,
              const std::common_type_t<Value>& newValue, const QString& text, bool mergeable, bool modifiesDataModel)
    {
        if (propertyValueEquals(newValue, oldValue))
            return;
        Object* object = target;
        const int id = mergeable ? mergeIdFor(object) : -1;
        using Setter = void (Object::*)(const Value&);
        QUndoStack::push(new GenericUndoCommand<Object, Setter, Value>(text, id, modifiesDataModel, object, setter,
                                                                       oldValue, newValue));
    }
    void push(QUndoCommand* command) { QUndoStack::push(command); }

    void beginMacro(const QString& text) { QUndoStack::beginMacro(text); }
    void endMacro() { QUndoStack::endMacro(); }

    // Deferring macros must not nest (bulk operations do not).
    void beginMacroAndDeferAnnouncements(const QString& text, const QList<const Observable*>& observables);
    void beginMacroAndDeferAllAnnouncements(const QString& text);
    void endMacroAndExecuteAnnouncements();

    // True when every step between the saved and the current state leaves the data unchanged.
    bool isClean() const;

    // Undoes the last step and discards it, so it cannot be redone.
    void rollbackLastCommand();

    GUndoMacroBlock createMacroBlock(const QString& text);

    static int mergeIdFor(const void* target) { return int(uint(::qHash(quintptr(target), 0))); }

private:
    void followCleanState();
};

} // namespace vx
