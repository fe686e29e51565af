/*
 * Gives the scene graph a small set of free functions over the codec's node tree, translating
 * between Qt types and the standard library types that nodes and properties use. Nothing is cached
 * here: each call goes straight to the document or node it is given, so an edit is visible to the
 * next read. The readers of a single value find it through one bounds-checked lookup and turn a
 * missing or mismatched value into an empty result or the caller's fallback. The readers of whole
 * lists walk the node's properties instead and let decoding errors and stop requests pass to the
 * caller.
 */
#include "platform/fbxscene/DocumentView.h"

#include "platform/fbx/FbxDocument.h"
#include "platform/fbx/FbxError.h"

namespace vx {

namespace fbxscene::doc {

namespace {

// Returns null for a negative index or one past the last value, which lets the single-value
// readers treat "missing" and "wrong kind" in one test. The sign is tested first because -1 cast
// to size_t would become a huge number.
const fbx::Property* valueAt(const Node& node, int index)
{
    if (index < 0 || std::size_t(index) >= node.propertyCount())
        return nullptr;
    return &node.properties()[std::size_t(index)];
}

} // namespace

int formatVersion(const Document& document)
{
    return int(document.version());
}

bool isAscii(const Document& document)
{
    return document.format() == fbx::Document::Format::Ascii;
}

const Node* findTop(const Document& document, const char* nodeName)
{
    return document.root().findChild(nodeName);
}

Node* findTop(Document& document, const char* nodeName)
{
    return document.root().findChild(nodeName);
}

QString name(const Node& node)
{
    return QString::fromStdString(node.name());
}

int childCount(const Node& node)
{
    return int(node.childCount());
}

// Unlike the value readers, this passes the index on unchecked, so callers keep it between 0 and
// childCount(node) - 1.
const Node& childAt(const Node& node, int index)
{
    return node.child(std::size_t(index));
}

Node& childAt(Node& node, int index)
{
    return node.child(std::size_t(index));
}

const Node* findChild(const Node& node, const char* childName)
{
    return node.findChild(childName);
}

Node* findChild(Node& node, const char* childName)
{
    return node.findChild(childName);
}

// An array counts as one value here: a node holding a single array of 300 numbers gives 1, while
// numberCount gives 300.
int valueCount(const Node& node)
{
    return int(node.propertyCount());
}

bool isString(const Node& node, int index)
{
    const fbx::Property* value = valueAt(node, index);
    return value && value->isString();
}

// False for an array of numbers as well, since Property::isNumber accepts scalars only.
bool isNumber(const Node& node, int index)
{
    const fbx::Property* value = valueAt(node, index);
    return value && value->isNumber();
}

QString string(const Node& node, int index)
{
    const fbx::Property* value = valueAt(node, index);
    if (!value || !value->isString())
        return QString();
    const std::string_view text = value->toString();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QByteArray rawString(const Node& node, int index)
{
    const fbx::Property* value = valueAt(node, index);
    if (!value || !value->isString())
        return QByteArray();
    // The view points into the property's own storage, so the bytes are copied out. Passing the
    // length keeps the zero byte inside "Name\x00\x01Class", where a plain C string would end
    // after "Name".
    const std::string_view text = value->toString();
    return QByteArray(text.data(), qsizetype(text.size()));
}

int64_t integer(const Node& node, int index, int64_t fallback)
{
    const fbx::Property* value = valueAt(node, index);
    if (!value || !value->isNumber())
        return fallback;
    // A value can be a number and still not convert: a double such as 1e300 does not fit 64 bits
    // and makes toInt64 throw, which reads as the fallback here.
    try {
        return value->toInt64();
    } catch (const fbx::FormatError&) {
        return fallback;
    }
}

double number(const Node& node, int index, double fallback)
{
    const fbx::Property* value = valueAt(node, index);
    if (!value || !value->isNumber())
        return fallback;
    try {
        return value->toDouble();
    } catch (const fbx::FormatError&) {
        return fallback;
    }
}

QVector<double> numbers(const Node& node, const fbx::StopCheck& stop)
{
    // A single array decodes straight into the result (large meshes would hold it twice otherwise).
    const fbx::Property* array = nullptr;
    int arrays = 0;
    for (const fbx::Property& value : node.properties()) {
        if (value.isArray()) {
            array = &value;
            ++arrays;
        }
    }
    // With exactly one array, any scalars beside it are ignored. No array, or several, goes
    // through valuesAsDoubles, which is not given the stop check.
    if (arrays == 1) {
        // copyTo expects storage for arraySize() elements, so the vector gets its full size before
        // the call.
        QVector<double> values(qsizetype(array->arraySize()));
        array->copyTo(values.data(), stop);
        return values;
    }
    const std::vector<double> values = node.valuesAsDoubles();
    return QVector<double>(values.begin(), values.end());
}

QVector<int64_t> integers(const Node& node, const fbx::StopCheck& stop)
{
    // The first array decides the result, and whatever else the node holds is ignored. Scalars are
    // gathered only when there is no array, skipping text: 1, "a", 2 gives 1 and 2. Here a double
    // that does not fit throws, where integer() would return its fallback.
    for (const fbx::Property& value : node.properties()) {
        if (value.isArray()) {
            QVector<int64_t> values(qsizetype(value.arraySize()));
            value.copyTo(values.data(), stop);
            return values;
        }
    }
    QVector<int64_t> result;
    for (const fbx::Property& value : node.properties())
        if (value.isNumber())
            result.append(value.toInt64());
    return result;
}

int64_t numberCount(const Node& node)
{
    int64_t count = 0;
    for (const fbx::Property& value : node.properties()) {
        // Scalars counted before the array are dropped: 5 followed by an array of 12 gives 12, as
        // numbers() would hold.
        if (value.isArray())
            return int64_t(value.arraySize());
        count += value.isNumber() ? 1 : 0;
    }
    return count;
}

QByteArray bytes(const Node& node)
{
    const std::string data = node.rawBytes();
    return QByteArray(data.data(), qsizetype(data.size()));
}

// An index out of range leaves the node unchanged; a value is never added to make room.
void setString(Node& node, int index, const QString& value)
{
    if (index >= 0 && std::size_t(index) < node.propertyCount())
        node.property(std::size_t(index)).setString(value.toStdString());
}

// In a binary document the value keeps its type code, so an 'I' stays an 'I' after this call.
// Out-of-range indexes are ignored as in setString.
void setInteger(Node& node, int index, int64_t value)
{
    if (index >= 0 && std::size_t(index) < node.propertyCount())
        node.property(std::size_t(index)).setInt64(value);
}

void setNumbers(Node& node, const QVector<double>& values)
{
    node.setValues(std::vector<double>(values.begin(), values.end()));
}

void setIntegers(Node& node, const QVector<int>& values, bool arrayForm)
{
    const std::vector<std::int32_t> numbers(values.begin(), values.end());
    // `arrayForm` matters only for a node without values; otherwise setValues works from the
    // values already there.
    if (node.propertyCount() == 0 && arrayForm) {
        node.addProperty(fbx::Property::fromInt32s(numbers));
        return;
    }
    node.setValues(numbers);
}

void setBytes(Node& node, const QByteArray& data)
{
    // Removing from the back means no remaining value has to shift.
    while (node.propertyCount() > 0)
        node.removeProperty(node.propertyCount() - 1);
    // The ASCII writer turns raw bytes into the base64 text that ASCII files carry.
    node.addProperty(fbx::Property::fromRaw(data.toStdString()));
}

Node& appendChild(Node& parent, const QString& childName)
{
    return parent.addChild(fbx::Node(childName.toStdString()));
}

void appendString(Node& node, const QString& value)
{
    node.addProperty(fbx::Property::fromString(value.toStdString()));
}

void appendInteger(Node& node, int64_t value)
{
    node.addProperty(fbx::Property::fromInt64(value));
}

void removeChildren(Node& parent, const char* childName)
{
    // Runs backwards because a removal shifts the later children down. With A, B, B the indexes 2
    // and 1 are removed and 0 is kept; a forward loop would step over the second B.
    for (std::size_t i = parent.childCount(); i-- > 0;)
        if (parent.child(i).name() == childName)
            parent.removeChild(i);
}

void removeChild(Node& parent, int index)
{
    parent.removeChild(std::size_t(index));
}

Node& duplicateChild(Node& parent, int index)
{
    // The copy is complete before the insertion, which changes the very list the source child
    // lives in. For A, B, C and index 1 the result is A, B, B, C, and the reference is to the
    // second B.
    fbx::Node copy = parent.child(std::size_t(index));
    return parent.insertChild(std::size_t(index) + 1, std::move(copy));
}

Node& appendCopy(Node& parent, int index)
{
    fbx::Node copy = parent.child(std::size_t(index));
    return parent.insertChild(parent.children().size(), std::move(copy));
}

} // namespace fbxscene::doc

} // namespace vx
