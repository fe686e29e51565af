/*
 * Builds log records as text and hands each finished one to theLogServer(). A record that passes
 * the level mask and canLog gets a counted Stream on the heap; the member operators append to it,
 * and when the last GDebug sharing it goes away, release() logs the buffer and frees the stream.
 * The free operators for Qt types take the record by value and return it, so they write to the
 * same stream; they turn spacing off for their parts and on again at their end. Variants, maps,
 * hashes and lists call one another for nested values. Qt's own messages enter through
 * redirectQDebug().
 */
#include "qel_tools/core/GDebug.h"

#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QIODevice>
#include <QLine>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTime>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace vx {

// The inline constructor ANDs a record's level with this mask before open() is called, so clearing
// a bit here silences that level whatever the log server would allow.
int GDebug::mGlobalLogLevel = GLogServer::AllLevels;

// The text stream keeps the address of buffer, which must therefore be constructed before ts, and
// a Stream must stay where it was made. That is why records share it by pointer instead of copying
// it.
GDebug::Stream::Stream(int level_, const char* facility_)
    : ts(&buffer, QIODevice::ReadWrite)
    , level(level_)
    , facility(facility_)
{
}

void GDebug::open(int level, const char* facility)
{
    // The second test, reached only when the level is in the mask. On refusal mStream stays null,
    // which is what the operators check. A new stream starts with a count of 1, for the record
    // that opened it.
    if (theLogServer()->canLog(facility, level))
        mStream = new Stream(level, facility);
}

// A copy joins the same stream, so passing a record by value through the free operators still
// yields one log message. The count is a plain int: all copies of a record belong on one thread.
GDebug::GDebug(const GDebug& other)
    : mStream(other.mStream)
{
    if (mStream)
        ++mStream->refCount;
}

// Assigning a GDebug to itself shares its own stream, which the comparison below leaves alone.
GDebug& GDebug::operator=(const GDebug& other) // NOLINT(bugprone-unhandled-self-assignment)
{
    // The usual case here is "record = record << value": the returned copy holds the same stream,
    // so nothing changes and the temporary's destructor takes its own count back. With different
    // streams, the old one is let go and may be logged at this point.
    if (mStream != other.mStream) {
        if (other.mStream)
            ++other.mStream->refCount;
        release();
        mStream = other.mStream;
    }
    return *this;
}

GDebug::~GDebug()
{
    release();
}

// Gives up this record's share. Only the last holder logs, so a message appears once, after
// everything was written; a record into which nothing was written is still logged, with an empty
// text. Clearing the pointer makes a second call do nothing.
void GDebug::release()
{
    if (!mStream)
        return;
    if (--mStream->refCount == 0) {
        mStream->ts.flush();
        theLogServer()->logMessage(mStream->facility, mStream->level, mStream->buffer);
        delete mStream;
    }
    mStream = nullptr;
}

// Ends a write by a member operator. It reads mStream without a check, so callers must have
// returned already when the record is disabled.
GDebug& GDebug::maybeSpace()
{
    if (mStream->spacing)
        mStream->ts << ' ';
    return *this;
}

// Plain text is taken as UTF-8 and written without quotes, which lets the free operators use it
// for names, brackets and commas. A null pointer writes no text, but the blank still follows when
// spacing is on.
GDebug& GDebug::operator<<(const char* text)
{
    if (!mStream)
        return *this;
    if (text)
        mStream->ts << QString::fromUtf8(text);
    return maybeSpace();
}

// Strings are quoted so that empty ones and blanks at their ends stay visible: with spacing on, <<
// "name" << QString("a b") gives name "a b" and a blank.
GDebug& GDebug::operator<<(const QString& text)
{
    if (!mStream)
        return *this;
    mStream->ts << '"' << text << '"';
    return maybeSpace();
}

// Defines one member operator per number type, with the same null check and blank as the others.
// Each type needs its own overload, as a missing one would make the call ambiguous or convert the
// value.
#define VX_GDEBUG_NUMBER(Type)                                                                                         \
    GDebug& GDebug::operator<<(Type value)                                                                             \
    {                                                                                                                  \
        if (!mStream)                                                                                                  \
            return *this;                                                                                              \
        mStream->ts << value;                                                                                          \
        return maybeSpace();                                                                                           \
    }

VX_GDEBUG_NUMBER(int)
VX_GDEBUG_NUMBER(unsigned int)
VX_GDEBUG_NUMBER(long)
VX_GDEBUG_NUMBER(unsigned long)
VX_GDEBUG_NUMBER(double)
#undef VX_GDEBUG_NUMBER

GDebug& GDebug::operator<<(long long value)
{
    if (!mStream)
        return *this;
    mStream->ts << qlonglong(value);
    return maybeSpace();
}

GDebug& GDebug::operator<<(unsigned long long value)
{
    if (!mStream)
        return *this;
    mStream->ts << qulonglong(value);
    return maybeSpace();
}

GDebug& GDebug::operator<<(bool value)
{
    // Goes through the const char* overload, which does the null check and adds the blank, so
    // neither is repeated here.
    return *this << (value ? "true" : "false");
}

GDebug& GDebug::operator<<(char value)
{
    if (!mStream)
        return *this;
    // A single byte is read as Latin-1, unlike const char* text: one byte above 127 is not a
    // complete UTF-8 sequence.
    mStream->ts << QChar::fromLatin1(value);
    return maybeSpace();
}

GDebug& GDebug::operator<<(const void* pointer)
{
    if (!mStream)
        return *this;
    // Lowercase hexadecimal without padding; a null pointer gives 0x0. The QString goes straight
    // to the text stream, not through the QString operator, so it gets no quotes.
    mStream->ts << "0x" << QString::number(quintptr(pointer), 16);
    return maybeSpace();
}

GDebug& GDebug::nospace()
{
    if (mStream)
        mStream->spacing = false;
    return *this;
}

// Turns spacing on and also writes one blank at once, whatever the setting was before. It stands
// in for the blank that the last part, written under nospace(), did not get.
GDebug& GDebug::space()
{
    if (mStream) {
        mStream->spacing = true;
        mStream->ts << ' ';
    }
    return *this;
}

void GDebug::redirectQDebug(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Qt leaves the file null when message context is not compiled in, as in release builds by
    // default; the category then serves as facility. The empty text keeps a null pointer from
    // reaching the log server.
    const char* facility = context.file ? context.file : context.category;
    if (!facility)
        facility = "";
    int level = 0;
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        level = DEBG;
        break;
    case QtWarningMsg:
        level = WARN;
        break;
    case QtCriticalMsg:
    case QtFatalMsg:
        level = CRIT;
        break;
    default:
        return;
    }
    {
        // The bytes go through the const char* overload, so the message is logged without quotes.
        // The temporary record ends with its statement, which means that a fatal message has been
        // handed to the log server before the abort below.
        const QByteArray utf8 = message.toUtf8();
        GDebug(level, facility) << utf8.constData();
    }
    if (type == QtFatalMsg)
        std::abort();
}

// ---- values of Qt types: parts are written without blanks, one blank follows the whole value.

GDebug operator<<(GDebug record, const QSize& value)
{
    // A size of 3 by 4 gives "QSize(3, 4)" and one blank. The closing space() leaves spacing on,
    // so a caller that had called nospace() must call it again after such a value.
    record.nospace() << "QSize(" << value.width() << ", " << value.height() << ")";
    return record.space();
}

GDebug operator<<(GDebug record, const QSizeF& value)
{
    record.nospace() << "QSizeF(" << value.width() << ", " << value.height() << ")";
    return record.space();
}

GDebug operator<<(GDebug record, const QPoint& value)
{
    record.nospace() << "QPoint(" << value.x() << ", " << value.y() << ")";
    return record.space();
}

GDebug operator<<(GDebug record, const QPointF& value)
{
    record.nospace() << "QPointF(" << value.x() << ", " << value.y() << ")";
    return record.space();
}

// QRect's right and bottom edges are inclusive: left 0 and right 9 make a width of 10, and an
// empty rectangle with right = left - 1 makes 0. From the lowest to the highest int the width is
// 4294967296, which needs the 64-bit type.
GDebug operator<<(GDebug record, const QRect& value)
{
    // Computed wide: right - left + 1 overflows int for rectangles spanning the whole coordinate range.
    const qint64 width = qint64(value.right()) - value.left() + 1;
    const qint64 height = qint64(value.bottom()) - value.top() + 1;
    record.nospace() << "QRect(" << value.left() << ", " << value.top() << ", " << width << ", " << height << ")";
    return record.space();
}

GDebug operator<<(GDebug record, const QRectF& value)
{
    record.nospace() << "QRectF(" << value.x() << ", " << value.y() << ", " << value.width() << ", " << value.height()
                     << ")";
    return record.space();
}

namespace {

// The end points are written by their own operators, which leave spacing on.
template <typename Line>
GDebug writeLine(GDebug record, const char* name, const Line& value)
{
    // Only the name is written without a blank. The first point turns spacing on, so the dash, the
    // second point and the bracket are each followed by a blank as well.
    record.nospace() << name;
    record = record << value.p1();
    record << " - ";
    record = record << value.p2();
    record << ")";
    return record.space();
}

} // namespace

GDebug operator<<(GDebug record, const QLine& value)
{
    return writeLine(record, "QLine(", value);
}

GDebug operator<<(GDebug record, const QLineF& value)
{
    return writeLine(record, "QLineF(", value);
}

GDebug operator<<(GDebug record, const QDate& value)
{
    // The date is a QString and so appears in quotes; an invalid date has an empty text and gives
    // QDate("").
    record.nospace() << "QDate(" << value.toString(QStringLiteral("yyyy-MM-dd")) << ")";
    return record.space();
}

GDebug operator<<(GDebug record, const QTime& value)
{
    record.nospace() << "QTime(" << value.toString(QStringLiteral("HH:mm:ss")) << ")";
    return record.space();
}

GDebug operator<<(GDebug record, const QDateTime& value)
{
    // Date and time are joined into one string first, so that a single pair of quotes surrounds
    // both. Milliseconds and the time zone are not written.
    record.nospace() << "QDateTime("
                     << value.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
                            + value.time().toString(QStringLiteral("HH:mm:ss"))
                     << ")";
    return record.space();
}

GDebug operator<<(GDebug record, const QUrl& value)
{
    record.nospace() << "QUrl(" << value.toString() << ")";
    return record.space();
}

namespace {

struct EventName
{
    int type;
    const char* name;
};

// Sorted by type number for the binary search below.
constexpr EventName kEventNames[] = {
    {0, "None"},
    {1, "Timer"},
    {2, "MouseButtonPress"},
    {3, "MouseButtonRelease"},
    {4, "MouseButtonDblClick"},
    {5, "MouseMove"},
    {6, "KeyPress"},
    {7, "KeyRelease"},
    {8, "FocusIn"},
    {9, "FocusOut"},
    {10, "Enter"},
    {11, "Leave"},
    {12, "Paint"},
    {13, "Move"},
    {14, "Resize"},
    {17, "Show"},
    {18, "Hide"},
    {19, "Close"},
    {21, "ParentChange"},
    {22, "ThreadChange"},
    {23, "FocusAboutToChange"},
    {24, "WindowActivate"},
    {25, "WindowDeactivate"},
    {26, "ShowToParent"},
    {27, "HideToParent"},
    {31, "Wheel"},
    {33, "WindowTitleChange"},
    {34, "WindowIconChange"},
    {35, "ApplicationWindowIconChange"},
    {36, "ApplicationFontChange"},
    {37, "ApplicationLayoutDirectionChange"},
    {38, "ApplicationPaletteChange"},
    {39, "PaletteChange"},
    {40, "Clipboard"},
    {43, "MetaCall"},
    {50, "SockAct"},
    {51, "ShortcutOverride"},
    {52, "DeferredDelete"},
    {60, "DragEnter"},
    {61, "DragMove"},
    {62, "DragLeave"},
    {63, "Drop"},
    {68, "ChildAdded"},
    {69, "ChildPolished"},
    {71, "ChildRemoved"},
    {74, "PolishRequest"},
    {75, "Polish"},
    {76, "LayoutRequest"},
    {77, "UpdateRequest"},
    {78, "UpdateLater"},
    {82, "ContextMenu"},
    {83, "InputMethod"},
    {87, "TabletMove"},
    {88, "LocaleChange"},
    {89, "LanguageChange"},
    {90, "LayoutDirectionChange"},
    {92, "TabletPress"},
    {93, "TabletRelease"},
    {94, "OkRequest"},
    {96, "IconDrag"},
    {97, "FontChange"},
    {98, "EnabledChange"},
    {99, "ActivationChange"},
    {100, "StyleChange"},
    {101, "IconTextChange"},
    {102, "ModifiedChange"},
    {103, "WindowBlocked"},
    {104, "WindowUnblocked"},
    {105, "WindowStateChange"},
    {109, "MouseTrackingChange"},
    {110, "ToolTip"},
    {111, "WhatsThis"},
    {112, "StatusTip"},
    {113, "ActionChanged"},
    {114, "ActionAdded"},
    {115, "ActionRemoved"},
    {116, "FileOpen"},
    {117, "Shortcut"},
    {118, "WhatsThisClicked"},
    {120, "ToolBarChange"},
    {121, "ApplicationActivate"},
    {122, "ApplicationDeactivate"},
    {123, "QueryWhatsThis"},
    {124, "EnterWhatsThisMode"},
    {125, "LeaveWhatsThisMode"},
    {126, "ZOrderChange"},
    {127, "HoverEnter"},
    {128, "HoverLeave"},
    {129, "HoverMove"},
    {131, "ParentAboutToChange"},
    {132, "WinEventAct"},
    {155, "GraphicsSceneMouseMove"},
    {156, "GraphicsSceneMousePress"},
    {157, "GraphicsSceneMouseRelease"},
    {158, "GraphicsSceneMouseDoubleClick"},
    {159, "GraphicsSceneContextMenu"},
    {160, "GraphicsSceneHoverEnter"},
    {161, "GraphicsSceneHoverMove"},
    {162, "GraphicsSceneHoverLeave"},
    {163, "GraphicsSceneHelp"},
    {164, "GraphicsSceneDragEnter"},
    {165, "GraphicsSceneDragMove"},
    {166, "GraphicsSceneDragLeave"},
    {167, "GraphicsSceneDrop"},
    {168, "GraphicsSceneWheel"},
    {169, "KeyboardLayoutChange"},
    {170, "DynamicPropertyChange"},
    {171, "TabletEnterProximity"},
    {172, "TabletLeaveProximity"},
    {173, "NonClientAreaMouseMove"},
    {174, "NonClientAreaMouseButtonPress"},
    {175, "NonClientAreaMouseButtonRelease"},
    {176, "NonClientAreaMouseButtonDblClick"},
    {177, "MacSizeChange"},
    {178, "ContentsRectChange"},
    {181, "GraphicsSceneResize"},
    {182, "GraphicsSceneMove"},
    {183, "CursorChange"},
    {184, "ToolTipChange"},
    {186, "GrabMouse"},
    {187, "UngrabMouse"},
    {188, "GrabKeyboard"},
    {189, "UngrabKeyboard"},
    {192, "StateMachineSignal"},
    {193, "StateMachineWrapped"},
    {194, "TouchBegin"},
    {195, "TouchUpdate"},
    {196, "TouchEnd"},
    {198, "Gesture"},
    {199, "RequestSoftwareInputPanel"},
    {200, "CloseSoftwareInputPanel"},
    {202, "GestureOverride"},
    {203, "WinIdChange"},
    {204, "ScrollPrepare"},
    {205, "Scroll"},
    {206, "Expose"},
    {207, "InputMethodQuery"},
    {208, "OrientationChange"},
    {209, "TouchCancel"},
    {212, "PlatformPanel"},
    {214, "ApplicationStateChange"},
};

} // namespace

const char* eventTypeName(int type)
{
    // Finds the first entry whose number is not below the type, which may be a different one: 15
    // lands on the entry for 17, and a number above the last entry lands on the end. Hence both
    // checks before the name is used.
    const auto found = std::lower_bound(std::begin(kEventNames), std::end(kEventNames), type,
                                        [](const EventName& entry, int t) { return entry.type < t; });
    if (found != std::end(kEventNames) && found->type == type)
        return found->name;
    return "UNKNOWN";
}

GDebug operator<<(GDebug record, const QEvent* event)
{
    record.nospace() << "QEvent(";
    // An event's name is passed as a QString and gets quotes, as in QEvent("Paint"), while a null
    // event gives QEvent(nullptr) without them.
    if (event)
        record << QString::fromLatin1(eventTypeName(int(event->type())));
    else
        record << "nullptr";
    record << ")";
    return record.space();
}

GDebug operator<<(GDebug record, const QVariant& value)
{
    // Nothing would be written to a disabled record anyway; leaving here saves converting the
    // value, which for lists and maps means copies and a walk through their items.
    if (!record.isEnabled())
        return record;
    record.nospace() << "QVariant(" << value.typeName() << ", ";
    // Simple values use the member operators, which change the record in place and keep spacing
    // off: an int of 5 gives "QVariant(int, 5)". Values with a free operator come back as a new
    // GDebug on the same stream, with spacing on.
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        record << "unknown";
        break;
    case QMetaType::Bool:
        record << value.toBool();
        break;
    case QMetaType::Int:
        record << value.toInt();
        break;
    case QMetaType::UInt:
        record << value.toUInt();
        break;
    case QMetaType::LongLong:
        record << value.toLongLong();
        break;
    case QMetaType::ULongLong:
        record << value.toULongLong();
        break;
    case QMetaType::Double:
        record << value.toDouble();
        break;
    case QMetaType::Char:
        record << "'" << value.value<char>() << "'";
        break;
    case QMetaType::QByteArray:
        // The bytes are decoded as UTF-8 and quoted like a string; sequences that are not valid
        // UTF-8 show up as replacement characters.
        record << QString::fromUtf8(value.toByteArray());
        break;
    case QMetaType::QStringList:
        record = debugPrintListElements(record, "QList", value.toStringList());
        break;
    case QMetaType::QVariantList:
        record = debugPrintListElements(record, "QList", value.toList());
        break;
    case QMetaType::QVariantMap:
        record = record << value.toMap();
        break;
    case QMetaType::QVariantHash:
        record = record << value.toHash();
        break;
    case QMetaType::QDate:
        record = record << value.toDate();
        break;
    case QMetaType::QTime:
        record = record << value.toTime();
        break;
    case QMetaType::QDateTime:
        record = record << value.toDateTime();
        break;
    case QMetaType::QUrl:
        record = record << value.toUrl();
        break;
    case QMetaType::QRect:
        record = record << value.toRect();
        break;
    case QMetaType::QRectF:
        record = record << value.toRectF();
        break;
    case QMetaType::QSize:
        record = record << value.toSize();
        break;
    case QMetaType::QSizeF:
        record = record << value.toSizeF();
        break;
    case QMetaType::QLine:
        record = record << value.toLine();
        break;
    case QMetaType::QLineF:
        record = record << value.toLineF();
        break;
    case QMetaType::QPoint:
        record = record << value.toPoint();
        break;
    case QMetaType::QPointF:
        record = record << value.toPointF();
        break;
    default:
        // QString and every other type, among them the program's own: the variant's text form. Types
        // without one (QBitArray, QLocale, QRegularExpression ...) give an empty text.
        record.nospace() << value.toString();
        break;
    }
    // Spacing may have been turned on by a nested value, so it is switched off again before the
    // bracket. The blank which that value wrote after itself remains: "QVariant(QSize, QSize(3, 4)
    // )".
    record.nospace() << ")";
    return record.space();
}

GDebug operator<<(GDebug record, const QMap<QString, QVariant>& map)
{
    if (!record.isEnabled())
        return record;
    record.nospace() << "QMap(";
    // Entries come in key order. The first value turns spacing on for the rest of the map, so a
    // single entry "a" with the int 5 gives QMap(("a", QVariant(int, 5) ) ).
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        record << "(" << it.key() << ", ";
        record = record << it.value();
        record << ")";
    }
    record << ")";
    return record.space();
}

GDebug operator<<(GDebug record, const QHash<QString, QVariant>& hash)
{
    if (!record.isEnabled())
        return record;
    record.nospace() << "QHash(";
    bool first = true;
    // QHash has no defined order, so equal hashes may be logged with their entries arranged
    // differently; don't compare such lines as text.
    for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
        if (!first)
            record << ",";
        first = false;
        record << it.key() << "=";
        record = record << it.value();
    }
    record << ")";
    return record.space();
}

// Writes the items between brackets with commas between them; the strings a and b under the name
// QList give QList("a", "b"). A QVariant item may itself hold a list or map, so the calls nest as
// deep as the data does.
template <typename T>
GDebug debugPrintListElements(GDebug record, const char* name, const QList<T>& list)
{
    if (!record.isEnabled())
        return record;
    record.nospace() << name;
    if (list.isEmpty()) {
        record << "()";
        return record.space();
    }
    record << "(";
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            record << ", ";
        // For strings this is the member operator, which leaves spacing off. For variants it is
        // the free one, which turns spacing on, so the commas and the bracket after the first item
        // get extra blanks.
        record = record << list.at(i);
    }
    record << ")";
    return record.space();
}

// The template's body is visible only in this source, so these two instantiations are what other
// sources link against. Another item type needs its own line here and an extern declaration in the
// header.
template GDebug debugPrintListElements<QString>(GDebug, const char*, const QList<QString>&);
template GDebug debugPrintListElements<QVariant>(GDebug, const char*, const QList<QVariant>&);

} // namespace vx
