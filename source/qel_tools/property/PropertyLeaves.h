/*
 * Generates one small property class per value type from a macro, so the leaves differ only in
 * value type and constructor parameter. Storage and setting are inherited from PropertyT, and the
 * acceptVisitor bodies are generated by a matching list in PropertyLeaves.cpp.
 */
#pragma once

#include "qel_tools/core/GFileName.h"
#include "qel_tools/property/GeometryTypes.h"
#include "qel_tools/property/PropertyT.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector3D>

// The leaf kinds over PropertyT. Each names its kind and routes visitors to its own visit overload.
#define VX_DECLARE_LEAF(Class, ValueT, InitialArg)                                                                     \
    class Class : public PropertyT<ValueT>                                                                             \
    {                                                                                                                  \
    public:                                                                                                            \
        Class(GProject* project, const QString& name, InitialArg initialValue)                                         \
            : PropertyT<ValueT>(project, name, static_cast<ValueT>(initialValue))                                      \
        {                                                                                                              \
        }                                                                                                              \
        void acceptVisitor(PropertyVisitor* visitor) override;                                                         \
    };

namespace vx {

// The arguments are class, value type and constructor parameter type. The last is the value type
// or a const reference to it, except for PropertyFilename, which takes a QString that the macro's
// static_cast turns into a GFileName. A new kind needs a line here, one in PropertyLeaves.cpp and
// a visit overload that accepts it. A value type with a comma outside parentheses, such as a
// two-parameter template, needs an alias first, as the preprocessor would split it.
VX_DECLARE_LEAF(PropertyBool, bool, bool)
VX_DECLARE_LEAF(PropertyString, QString, const QString&)
VX_DECLARE_LEAF(PropertyInt, int, int)
VX_DECLARE_LEAF(PropertyUnsignedInt, unsigned int, unsigned int)
VX_DECLARE_LEAF(PropertyDouble, double, double)
VX_DECLARE_LEAF(PropertyPointF, QPointF, const QPointF&)
VX_DECLARE_LEAF(PropertySizeF, QSizeF, const QSizeF&)
VX_DECLARE_LEAF(PropertyVector3D, QVector3D, const QVector3D&)
VX_DECLARE_LEAF(PropertyColor, QColor, const QColor&)
VX_DECLARE_LEAF(PropertyFilename, GFileName, const QString&)
VX_DECLARE_LEAF(PropertyCircle, GCircle, const GCircle&)
VX_DECLARE_LEAF(PropertyPolygon, GPolygonF, const GPolygonF&)
VX_DECLARE_LEAF(PropertyRect, QRectF, const QRectF&)
VX_DECLARE_LEAF(PropertyStringList, QList<QString>, const QList<QString>&)

#undef VX_DECLARE_LEAF

} // namespace vx
