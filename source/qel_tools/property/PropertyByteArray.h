#pragma once

#include "qel_tools/property/Property.h"

#include <QByteArray>
#include <QString>

namespace vx {

// A leaf of raw bytes with the id under which its data is stored outside the XML document. Its
// undoable changes never merge with the previous step.
class PropertyByteArray : public Property
{
public:
    PropertyByteArray(GProject* project, const QString& name);

    void acceptVisitor(PropertyVisitor* visitor) override;
    // No step and no announcement for equal bytes (an empty and a null array are equal).
    virtual void setValue(const QByteArray& data, const QString& undoText);
    void setValueWithoutUndoAndAnnounceChange(const QByteArray& data);
    QByteArray value() const { return mValue; }

    // Stored and returned only; no announcement, no undo step.
    QString uniqueId() const { return mUniqueId; }
    void setUniqueId(const QString& id) { mUniqueId = id; }

    // The byte-wise difference target - start (modulo 256) over the target's length, the start
    // padded with zeros, compressed in Qt's qCompress form.
    static QByteArray calculateDelta(const QByteArray& start, const QByteArray& target);
    // Adds a delta made by calculateDelta to the value, without undo, and announces once. Throws
    // Error when the data is not a valid compressed delta; the value is then unchanged.
    void applyDelta(const QByteArray& compressedDelta);

private:
    QByteArray mValue;
    QString mUniqueId;
};

} // namespace vx
