/*
 * Connects a property's change signal to a slot, both looked up by name at run time. A lookup that
 * fails yields an invalid method instead of returning early, so one test at the end covers the
 * failures.
 */
#include "qel_tools/widgets/validation/PropertyBinding.h"

#include <QDebug>
#include <QMetaProperty>
#include <QObject>

namespace vx {

// Neither object may be null: both are asked for their meta object without a test.
bool connectPropertyNotify(QObject* object, const char* propertyName, QObject* receiver, const char* slotSignature)
{
    const QMetaObject* meta = object->metaObject();
    const int propertyIndex = meta->indexOfProperty(propertyName);
    const QMetaProperty property = propertyIndex >= 0 ? meta->property(propertyIndex) : QMetaProperty();
    const QMetaMethod signal = property.isValid() ? property.notifySignal() : QMetaMethod();
    // indexOfSlot compares text, so the signature must be in Qt's normal form: "updateText( const
    // QString& )" becomes "updateText(QString)".
    const QByteArray normalized = QMetaObject::normalizedSignature(slotSignature);
    const int slotIndex = receiver->metaObject()->indexOfSlot(normalized.constData());
    const QMetaMethod slot = slotIndex >= 0 ? receiver->metaObject()->method(slotIndex) : QMetaMethod();
    // The slot may take fewer arguments than the signal sends. A repeated call with the same pair
    // makes no second connection, and so ends in the log line and false.
    if (signal.isValid() && slot.isValid() && QMetaObject::checkConnectArgs(signal, slot)
        && QObject::connect(object, signal, receiver, slot, Qt::UniqueConnection)) {
        return true;
    }
    qCritical().noquote().nospace() << "connection to property " << propertyName << " failed.";
    return false;
}

} // namespace vx
