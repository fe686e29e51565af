/*
 * Holds the record tree in memory: a node owns its properties and children by value, so lookups
 * hand out pointers and references into vectors that adding or removing siblings can invalidate.
 * Numbers are read and replaced through one pair of paths, chosen by singleArrayIndex: the node's
 * one array, or its numeric properties one by one. Nodes and properties also carry positions in
 * the source they were read from; inserting either one clears these, since they mean nothing in
 * another place. Errors name the node and, while it still has a source, its offset.
 */
#include "platform/fbx/FbxNode.h"

#include "platform/fbx/Base64.h"
#include "platform/fbx/FbxError.h"

namespace vx {

namespace fbx {

Node::Node(std::string name)
    : mName(std::move(name))
{
}

void Node::setName(std::string name)
{
    // The flag below is set even when the new name equals the old one.
    mName = std::move(name);
    mNameChanged = true;
}

const Property& Node::property(std::size_t index) const
{
    if (index >= mProperties.size()) {
        std::string where = mHasSource ? " at offset " + std::to_string(mBegin) : std::string();
        throw FormatError("node '" + mName + "'" + where + " has " + std::to_string(mProperties.size())
                              + " properties; property " + std::to_string(index) + " is missing",
                          offset());
    }
    return mProperties[index];
}

// Shares the range check of the const overload; casting const away is valid because this object is
// not const here.
Property& Node::property(std::size_t index)
{
    return const_cast<Property&>(static_cast<const Node*>(this)->property(index));
}

void Node::addProperty(Property property)
{
    insertProperty(mProperties.size(), std::move(property));
}

// An index past the end appends: index 9 on a node with 4 properties puts the new one at 4. With
// its source length cleared, the property's offset() answers noOffset from here on.
void Node::insertProperty(std::size_t index, Property property)
{
    // A property from elsewhere has no place in this node's text.
    property.mSrcLen = 0;
    property.mGapLen = 0;
    property.markModified();
    mProperties.insert(mProperties.begin() + static_cast<std::ptrdiff_t>(std::min(index, mProperties.size())),
                       std::move(property));
}

// An index out of range is ignored, whereas property() throws for it.
void Node::removeProperty(std::size_t index)
{
    if (index < mProperties.size())
        mProperties.erase(mProperties.begin() + static_cast<std::ptrdiff_t>(index));
}

// Looks at direct children only and compares the whole name, case included.
const Node* Node::findChild(std::string_view name) const
{
    for (const Node& child : mChildren)
        if (child.mName == name)
            return &child;
    return nullptr;
}

Node* Node::findChild(std::string_view name)
{
    return const_cast<Node*>(static_cast<const Node*>(this)->findChild(name));
}

// Gives the matches in child order, or an empty list. The pointers aim into mChildren, so collect
// them again after adding or removing a child.
std::vector<const Node*> Node::findChildren(std::string_view name) const
{
    std::vector<const Node*> found;
    for (const Node& child : mChildren)
        if (child.mName == name)
            found.push_back(&child);
    return found;
}

std::vector<Node*> Node::findChildren(std::string_view name)
{
    std::vector<Node*> found;
    for (Node& child : mChildren)
        if (child.mName == name)
            found.push_back(&child);
    return found;
}

// Cuts the whole subtree loose from its source, so offset() answers noOffset for the nodes and
// their properties. Names, values and the block flag stay as they are.
void Node::forgetSource()
{
    mHasSource = false;
    mNullRecordAt = 0;
    for (Property& p : mProperties) {
        p.mSrcLen = 0;
        p.mGapLen = 0;
    }
    for (Node& child : mChildren)
        child.forgetSource();
}

Node& Node::addChild(Node child)
{
    return insertChild(mChildren.size(), std::move(child));
}

// The child's offsets index the text it came from and would select unrelated bytes here, so they
// are cleared before it goes in. The returned reference lasts until mChildren changes again.
Node& Node::insertChild(std::size_t index, Node child)
{
    child.forgetSource();
    // Clamped in place because the same index also finds the inserted child for the return.
    index = std::min(index, mChildren.size());
    mChildren.insert(mChildren.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
    return mChildren[index];
}

void Node::removeChild(std::size_t index)
{
    if (index < mChildren.size())
        mChildren.erase(mChildren.begin() + static_cast<std::ptrdiff_t>(index));
}

// Answers -1 both for no array and for two or more, which sends callers to the one-by-one form. A
// string followed by one array gives 1.
int Node::singleArrayIndex() const
{
    int found = -1;
    for (std::size_t i = 0; i < mProperties.size(); ++i) {
        if (mProperties[i].isArray()) {
            if (found >= 0)
                return -1;
            found = static_cast<int>(i);
        }
    }
    return found;
}

// When there is one array, numbers beside it are left out: the properties 5 and [1, 2] give {1,
// 2}. Without a single array, strings and arrays are skipped.
std::vector<double> Node::valuesAsDoubles() const
{
    const int array = singleArrayIndex();
    if (array >= 0)
        return mProperties[array].toDoubles();
    std::vector<double> values;
    values.reserve(mProperties.size());
    for (const Property& p : mProperties)
        if (p.isNumber())
            values.push_back(p.toDouble());
    return values;
}

std::vector<std::int32_t> Node::valuesAsInt32s() const
{
    const int array = singleArrayIndex();
    if (array >= 0)
        return mProperties[array].toInt32s();
    std::vector<std::int32_t> values;
    values.reserve(mProperties.size());
    // toInt32 throws on a value with a fraction or out of range; 2.0 is accepted as 2.
    for (const Property& p : mProperties)
        if (p.isNumber())
            values.push_back(p.toInt32());
    return values;
}

// Walks the properties once, with next counting the numbers used so far. Properties that are no
// numbers keep their place: "a", 1, 2, 3 set to {1, 9} becomes "a", 1, 9, where the 1 is untouched
// and the 3 dropped.
template <typename T, typename Differs, typename Assign, typename Make>
void Node::setListedValues(const std::vector<T>& values, Differs differs, Assign assign, Make make)
{
    std::size_t next = 0;
    std::vector<Property> kept;
    kept.reserve(values.size());
    for (Property& p : mProperties) {
        if (!p.isNumber()) {
            kept.push_back(std::move(p));
            continue;
        }
        if (next < values.size()) {
            if (differs(p, values[next]))
                assign(p, values[next]);
            kept.push_back(std::move(p));
            ++next;
        }
    }
    for (; next < values.size(); ++next) {
        Property p = make(values[next]);
        // With this flag, later calls of setInt64 or setDouble choose the type from the new value
        // instead of holding on to the one made here.
        p.mFlags |= Property::FromAscii;
        p.markModified();
        kept.push_back(std::move(p));
    }
    mProperties = std::move(kept);
}

void Node::setValues(const std::vector<double>& values)
{
    const int array = singleArrayIndex();
    if (array >= 0) {
        mProperties[array].setDoubles(values);
        return;
    }
    // A Bool is always rewritten, since it may hold a letter: 'T' reads as 84 and would pass for
    // that number.
    setListedValues(
        values, [](const Property& p, double v) { return p.toDouble() != v || p.type() == Property::Bool; },
        [](Property& p, double v) { p.setDouble(v); }, [](double v) { return Property::fromDouble(v); });
}

void Node::setValues(const std::vector<std::int32_t>& values)
{
    const int array = singleArrayIndex();
    if (array >= 0) {
        mProperties[array].setInt32s(values);
        return;
    }
    // Testing for Float and Double first keeps toInt64 from throwing on an old value such as 2.5,
    // and gives 2.0 its integer form in ASCII even when the new value is 2.
    setListedValues(
        values,
        [](const Property& p, std::int32_t v) {
            return p.type() == Property::Float || p.type() == Property::Double || p.toInt64() != v;
        },
        [](Property& p, std::int32_t v) { p.setInt64(v); }, [](std::int32_t v) { return Property::fromInt32(v); });
}

std::string Node::rawBytes() const
{
    // Writers split large media over several values: raw chunks in binary files, base64 text in
    // ASCII ones, in pieces that are either one encoding cut anywhere (across lines, or with line
    // breaks inside a string) or each encoded on its own, with its own padding.
    std::string raw;
    // A flag instead of a test for empty bytes: a node whose raw value is empty must give empty
    // bytes, not fall through to its strings.
    bool anyRaw = false;
    std::string text;
    for (const Property& p : mProperties) {
        if (p.isRaw()) {
            raw += p.toString();
            anyRaw = true;
        } else if (p.isString()) {
            text += p.toString();
        }
    }
    if (anyRaw)
        return raw;
    // The joined text goes first, because a piece cut off the four-symbol grid is not base64 by
    // itself. Only when that fails is each string decoded alone: "TWE=" and "TWFu" have padding in
    // the middle when joined, but give "Ma" and "Man" apart.
    if (std::optional<std::string> whole = decodeBase64(text))
        return std::move(*whole);
    std::string pieces;
    for (const Property& p : mProperties) {
        if (!p.isString())
            continue;
        std::optional<std::string> piece = decodeBase64(p.toString());
        if (!piece) {
            throw FormatError("node '" + mName + "'"
                                  + (mHasSource ? " at offset " + std::to_string(mBegin) : std::string())
                                  + " holds no valid base64 text",
                              offset());
        }
        pieces += *piece;
    }
    return pieces;
}

// Compares the tree recursively and in order, so the same children in another order are not equal.
// Property types count too: an Int32 5 differs from an Int64 5.
bool Node::operator==(const Node& other) const
{
    return mName == other.mName && mProperties == other.mProperties && mChildren == other.mChildren;
}

} // namespace fbx

} // namespace vx
