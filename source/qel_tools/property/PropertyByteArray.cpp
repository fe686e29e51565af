/*
 * Holds a byte array that changes in two ways: setValue() goes through the undo stack when the
 * property has one, while applyDelta() patches the bytes directly. Both end in an announcement to
 * the observers.
 */
#include "qel_tools/property/PropertyByteArray.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/property/Compression.h"
#include "qel_tools/property/GUndoStack.h"
#include "qel_tools/property/PropertyVisitor.h"

#include <QCoreApplication>

namespace vx {

PropertyByteArray::PropertyByteArray(GProject* project, const QString& name)
    : Property(project, name)
{
}

void PropertyByteArray::acceptVisitor(PropertyVisitor* visitor)
{
    visitor->visit(this);
}

void PropertyByteArray::setValue(const QByteArray& data, const QString& undoText)
{
    if (GUndoStack* stack = undoStack()) {
        // The push executes the command at once, so the setter runs and announces from there; undo
        // calls the same setter with the old bytes.
        stack->push(this, &PropertyByteArray::setValueWithoutUndoAndAnnounceChange, mValue, data, undoText, false,
                    true);
    } else if (data != mValue) {
        setValueWithoutUndoAndAnnounceChange(data);
    }
}

void PropertyByteArray::setValueWithoutUndoAndAnnounceChange(const QByteArray& data)
{
    mValue = data;
    announceChange();
}

QByteArray PropertyByteArray::calculateDelta(const QByteArray& start, const QByteArray& target)
{
    QByteArray delta(target.size(), '\0');
    for (qsizetype i = 0; i < target.size(); ++i) {
        const quint8 from = i < start.size() ? quint8(start.at(i)) : 0;
        // The subtraction wraps: from 250 to 4 the delta is 10, and applyDelta() gets 250 + 10 =
        // 260, which wraps back to 4.
        delta[i] = char(quint8(quint8(target.at(i)) - from));
    }
    return qCompress(delta, -1);
}

void PropertyByteArray::applyDelta(const QByteArray& compressedDelta)
{
    QByteArray delta;
    if (!uncompressQtFormat(compressedDelta, &delta)) {
        throw Error(QCoreApplication::translate("PropertyByteArray", "the change of '%1' cannot be decompressed")
                        .arg(propertyName()));
    }
    QByteArray value = mValue;
    // The delta has the length of the target, so this cuts a longer value or pads a shorter one
    // with the zeros calculateDelta() assumed.
    value.resize(delta.size(), '\0');
    for (qsizetype i = 0; i < delta.size(); ++i)
        value[i] = char(quint8(quint8(value.at(i)) + quint8(delta.at(i))));
    mValue = value;
    announceChange();
}

} // namespace vx
