/*
 * Turns objects into typed XML, creates new ones from a type name, and carries change notices from
 * an element up to its parents. toString puts a writer on a memory buffer and lets the object's
 * own writeXml fill the data root between open and close. A value becomes an element named after
 * its type, and a key is a separate element written just before its value, so the order of the
 * calls is part of the format.
 */
#include "qel_tools/core/GSerializable.h"

#include "qel_tools/core/Error.h"

#include <QBuffer>
#include <QMetaObject>
#include <QPointF>
#include <QRect>
#include <QSize>

namespace vx {

namespace {

const QLatin1String kNamespacePrefix("vx::");

// Files name a class as it was named before our code had a namespace: without "vx::".
QString storedClassName(const QMetaObject* meta)
{
    const QString name = QString::fromLatin1(meta->className());
    return name.startsWith(kNamespacePrefix) ? name.mid(kNamespacePrefix.size()) : name;
}

// A class name with "vx::" for one without and the other way round, so a file's name and a name
// registered either way meet.
QString otherClassNameForm(const QString& name)
{
    return name.startsWith(kNamespacePrefix) ? name.mid(kNamespacePrefix.size()) : kNamespacePrefix + name;
}

} // namespace

// The QObject parent stays null, so the parent element does not delete this object through Qt's
// ownership; the QPointer turns null by itself when the parent element is destroyed.
GSerializable::GSerializable(GSerializable* parentElement)
    : QObject(nullptr)
    , mParentElement(parentElement)
{
}

void GSerializable::setChanged(bool changed)
{
    mChanged = changed;
    if (mInBulkOperation) {
        mChangedDuringBulk = true;
        return;
    }
    // Clearing the flag stays local: the parent may have other changed children, so it is not
    // told.
    if (!changed)
        return;
    // The parent is told before the signal goes out, so a slot that looks upwards finds the change
    // already passed on.
    if (GSerializable* parent = mParentElement.data())
        parent->setChanged(true);
    emit propertyChanged();
}

void GSerializable::startBulkOperation()
{
    mInBulkOperation = true;
}

void GSerializable::finishBulkOperation()
{
    // Reset first, or setChanged would return early and announce nothing. The last value set
    // during the operation counts: true followed by false ends without a signal.
    mInBulkOperation = false;
    if (mChangedDuringBulk)
        setChanged(mChanged);
}

QString GSerializable::toString(const QDir& baseDir) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer's destructor may still write to the buffer, so its life ends before the
        // buffer is closed.
        GXmlStreamWriter writer(baseDir, &buffer);
        writer.open();
        writeXml(writer);
        writer.close();
    }
    buffer.close();
    return QString::fromUtf8(bytes);
}

GSerializableRegisty* GSerializableRegisty::instance()
{
    // Created on first use, so static initialisers in other source files can register in whatever
    // order they run.
    static GSerializableRegisty registry;
    return &registry;
}

bool GSerializableRegisty::registerConstructor(const QString& typeName, const Factory& factory)
{
    mFactories.insert(typeName, factory);
    return true;
}

QSharedPointer<GSerializable> GSerializableRegisty::construct(const QString& typeName) const
{
    auto it = mFactories.constFind(typeName);
    // A stored GThing finds a factory registered as vx::GThing, and the reverse; the exact name
    // wins when both exist.
    if (it == mFactories.constEnd())
        it = mFactories.constFind(otherClassNameForm(typeName));
    if (it == mFactories.constEnd() || !it.value())
        throw Error(QStringLiteral("Failed to contstruct object of type %1").arg(typeName));
    return it.value()();
}

GXmlStreamWriter::GXmlStreamWriter(const QDir& baseDir, QIODevice* device)
    : QXmlStreamWriter(device)
    , mBaseDir(baseDir)
{
}

GXmlStreamWriter::~GXmlStreamWriter()
{
    // Completes a document left open, so the device must outlive the writer.
    close();
}

void GXmlStreamWriter::open()
{
    setAutoFormatting(true);
    writeStartDocument(QStringLiteral("1.0"));
    writeStartElement(QStringLiteral("data"));
    writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    mOpen = true;
}

void GXmlStreamWriter::close()
{
    if (!mOpen)
        return;
    // Once the flag is cleared, a second call, such as the destructor's, writes nothing.
    writeEndElement();
    writeEndDocument();
    mOpen = false;
}

void GXmlStreamWriter::beginStruct(const QString& typeName)
{
    writeStartElement(QStringLiteral("struct"));
    writeAttribute(QStringLiteral("type"), typeName);
}

void GXmlStreamWriter::endStruct()
{
    // Ends the innermost open element whatever its kind, as endList and endMap do, so begins and
    // ends must nest exactly.
    writeEndElement();
}

void GXmlStreamWriter::key(const QString& name)
{
    writeTextElement(QStringLiteral("key"), name);
}

void GXmlStreamWriter::key(const GFileName& fileName)
{
    writeStartElement(QStringLiteral("key"));
    writeAttribute(QStringLiteral("type"), QStringLiteral("filename"));
    writeCharacters(makeRelative(fileName));
    writeEndElement();
}

void GXmlStreamWriter::writeEnum(const QString& typeName, const QString& valueName)
{
    writeStartElement(QStringLiteral("enum"));
    writeAttribute(QStringLiteral("type"), typeName);
    writeCharacters(valueName);
    writeEndElement();
}

void GXmlStreamWriter::beginList()
{
    writeStartElement(QStringLiteral("array"));
}

void GXmlStreamWriter::endList()
{
    writeEndElement();
}

void GXmlStreamWriter::beginMap(const QObject* object)
{
    writeStartElement(QStringLiteral("map"));
    // The name is that of the object's runtime class, not its typeName(), and loses the namespace:
    // vx::GThing is written as GThing.
    writeAttribute(QStringLiteral("type"), storedClassName(object->metaObject()));
}

void GXmlStreamWriter::endMap()
{
    writeEndElement();
}

QString GXmlStreamWriter::makeRelative(const GFileName& fileName) const
{
    return relativeFileName(mBaseDir, fileName);
}

GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, const QString& value)
{
    writer.writeTextElement(QStringLiteral("string"), value);
    return writer;
}

GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, const GFileName& value)
{
    writer.writeTextElement(QStringLiteral("filename"), writer.makeRelative(value));
    return writer;
}

GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, float value)
{
    // Six significant digits hide the noise of widening to double: 0.1f is written as 0.1, not
    // 0.100000001.
    writer.writeTextElement(QStringLiteral("float"), QString::number(double(value), 'g', 6));
    return writer;
}

GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, double value)
{
    writer.writeTextElement(QStringLiteral("double"), QString::number(value, 'g', 6));
    return writer;
}

GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, int value)
{
    writer.writeTextElement(QStringLiteral("int"), QString::number(value));
    return writer;
}

GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, unsigned int value)
{
    writer.writeTextElement(QStringLiteral("uint"), QString::number(value));
    return writer;
}

GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, bool value)
{
    // The element's name is the value. A string literal must be wrapped in a QString before it is
    // streamed: a bare pointer would convert to bool and land here.
    writer.writeEmptyElement(value ? QStringLiteral("true") : QStringLiteral("false"));
    return writer;
}

GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, const QSize& value)
{
    writer.writeStartElement(QStringLiteral("QSize"));
    writer.key(QStringLiteral("width"));
    writer << value.width();
    writer.key(QStringLiteral("height"));
    writer << value.height();
    writer.writeEndElement();
    return writer;
}

GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, const QPointF& value)
{
    // QString::number uses a decimal point whatever the locale, so the comma only separates: (1.5,
    // 2) becomes 1.5,2.
    writer.writeTextElement(QStringLiteral("point_f"),
                            QStringLiteral("%1,%2").arg(QString::number(value.x()), QString::number(value.y())));
    return writer;
}

GXmlStreamWriter& operator<<(GXmlStreamWriter& writer, const QRect& value)
{
    // Width and height are written, not the far corner: a rectangle at 10,20 of size 30 by 40
    // gives 10,20,30,40, although its right() is 39.
    writer.writeTextElement(QStringLiteral("rect"),
                            QStringLiteral("%1,%2,%3,%4")
                                .arg(QString::number(value.left()), QString::number(value.top()),
                                     QString::number(value.width()), QString::number(value.height())));
    return writer;
}

} // namespace vx
