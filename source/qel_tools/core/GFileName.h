#pragma once

#include <QMetaType>
#include <QString>

// The value type of file paths in properties: a path held in a QString. It compares, orders and
// streams exactly as a QString does; it is a type of its own so that editors can tell paths apart.
class GFileName : public QString
{
public:
    GFileName() = default;
    GFileName(const QString& path) : QString(path) {}

    QString path() const { return *this; }

    // Makes the type known by name to Qt's meta-type system (QVariant, QObject::setProperty).
    static int registerMetaType();
};

Q_DECLARE_METATYPE(GFileName)
