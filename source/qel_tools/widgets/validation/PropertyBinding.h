#pragma once

class QObject;

namespace vx {

// Connects the notify signal of an object's Qt property to a slot of the receiver (given by its
// signature, "updateText(QString)"), once. Without a notify signal, without the slot or with arguments
// that do not fit, writes the critical log line "connection to property <name> failed." and returns false.
bool connectPropertyNotify(QObject* object, const char* propertyName, QObject* receiver, const char* slotSignature);

} // namespace vx
