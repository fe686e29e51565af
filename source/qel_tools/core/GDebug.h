#pragma once

#include "qel_tools/core/GLogServer.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QTextStream>
#include <QVariant>
#include <QtGlobal>

class QDate;
class QDateTime;
class QEvent;
class QLine;
class QLineF;
class QPoint;
class QPointF;
class QRect;
class QRectF;
class QSize;
class QSizeF;
class QTime;
class QUrl;

namespace vx {

// One log record under construction. A statement is written as
//     GDebug(WARN, "PolyShape") << "cannot simplify" << count;
// and the record is handed to theLogServer() when the statement ends. A record whose level is not in the
// global mask, or whose facility may not log it, holds no stream: every operation is then a no-op.
//
// The facility text is not copied; it must stay valid until the record is finished (a string literal,
// a Qt message context, or a buffer that lives until the end of the statement).
class GDebug
{
public:
    GDebug(int level, const char* facility)
    {
        // The cheap test comes first so that a disabled statement costs one AND.
        if (mGlobalLogLevel & level)
            open(level, facility);
    }
    GDebug(const GDebug& other);
    GDebug& operator=(const GDebug& other);
    ~GDebug();

    bool isEnabled() const { return mStream != nullptr; }

    GDebug& operator<<(const char* text);
    GDebug& operator<<(const QString& text);
    GDebug& operator<<(int value);
    // Further number overloads so that a value is never silently narrowed to int.
    GDebug& operator<<(unsigned int value);
    GDebug& operator<<(long value);
    GDebug& operator<<(unsigned long value);
    GDebug& operator<<(long long value);
    GDebug& operator<<(unsigned long long value);
    GDebug& operator<<(double value);
    GDebug& operator<<(bool value);
    GDebug& operator<<(char value);
    GDebug& operator<<(const void* pointer);

    GDebug& nospace();
    GDebug& space();

    // Qt's message handler: routes Qt's own messages into the log.
    static void redirectQDebug(QtMsgType type, const QMessageLogContext& context, const QString& message);

    static int mGlobalLogLevel;

private:
    struct Stream
    {
        Stream(int level, const char* facility);

        QString buffer;
        QTextStream ts;
        int refCount = 1;
        int level;
        bool spacing = true;
        const char* facility;
    };

    void open(int level, const char* facility);
    void release();
    GDebug& maybeSpace();

    Stream* mStream = nullptr;
};

GDebug operator<<(GDebug record, const QSize& value);
GDebug operator<<(GDebug record, const QSizeF& value);
GDebug operator<<(GDebug record, const QPoint& value);
GDebug operator<<(GDebug record, const QPointF& value);
GDebug operator<<(GDebug record, const QRect& value);
GDebug operator<<(GDebug record, const QRectF& value);
GDebug operator<<(GDebug record, const QLine& value);
GDebug operator<<(GDebug record, const QLineF& value);
GDebug operator<<(GDebug record, const QDate& value);
GDebug operator<<(GDebug record, const QTime& value);
GDebug operator<<(GDebug record, const QDateTime& value);
GDebug operator<<(GDebug record, const QUrl& value);
GDebug operator<<(GDebug record, const QEvent* event);
GDebug operator<<(GDebug record, const QVariant& value);
GDebug operator<<(GDebug record, const QMap<QString, QVariant>& map);
GDebug operator<<(GDebug record, const QHash<QString, QVariant>& hash);

// The name of an event type as Qt's enumerator spells it, or "UNKNOWN".
const char* eventTypeName(int type);

// Writes "name(item, item, ...)"; defined for QString and QVariant items.
template <typename T>
GDebug debugPrintListElements(GDebug record, const char* name, const QList<T>& list);

extern template GDebug debugPrintListElements<QString>(GDebug, const char*, const QList<QString>&);
extern template GDebug debugPrintListElements<QVariant>(GDebug, const char*, const QList<QVariant>&);

} // namespace vx
