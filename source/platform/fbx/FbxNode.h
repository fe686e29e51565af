#pragma once

#include "platform/fbx/FbxProperty.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

namespace fbx {

// One record of an FBX document: a name, a list of typed properties and child nodes. The root of a
// document is a nameless node whose children are the top-level records.
class Node
{
public:
    Node() = default;
    explicit Node(std::string name);

    const std::string& name() const { return mName; }
    void setName(std::string name);

    const std::vector<Property>& properties() const { return mProperties; }
    std::size_t propertyCount() const { return mProperties.size(); }
    // Throws FormatError naming the node and its offset when index is out of range.
    const Property& property(std::size_t index) const;
    Property& property(std::size_t index);
    void addProperty(Property property);
    void insertProperty(std::size_t index, Property property);
    void removeProperty(std::size_t index);

    const std::vector<Node>& children() const { return mChildren; }
    std::size_t childCount() const { return mChildren.size(); }
    const Node& child(std::size_t index) const { return mChildren.at(index); }
    Node& child(std::size_t index) { return mChildren.at(index); }
    // First child of that name, or null.
    const Node* findChild(std::string_view name) const;
    Node* findChild(std::string_view name);
    std::vector<const Node*> findChildren(std::string_view name) const;
    std::vector<Node*> findChildren(std::string_view name);
    // Adds a child and returns it. A node taken from another document loses its layout there.
    Node& addChild(Node child);
    Node& insertChild(std::size_t index, Node child);
    void removeChild(std::size_t index);

    // All numbers of the node as one list: the elements of its single array property, or, where
    // numbers are written one by one (ASCII 6.x lists of up to 16), every numeric property in
    // order. Use these for geometry data, so that every version and form reads alike.
    std::vector<double> valuesAsDoubles() const;
    std::vector<std::int32_t> valuesAsInt32s() const;
    // Replaces the numbers the two functions above read, in the form the node has.
    void setValues(const std::vector<double>& values);
    void setValues(const std::vector<std::int32_t>& values);

    // Embedded bytes (a Video's Content): the node's raw values joined in binary files, or its strings
    // decoded from base64 in ASCII files (joined, or each on its own where each has its own padding;
    // white space between the symbols is skipped); empty for a node without values. Throws
    // FormatError when the text is not base64.
    std::string rawBytes() const;

    // Whether the record ends with a block: a null record in binary, braces in ASCII. A node with
    // children always gets one when written.
    bool hasBlock() const { return mHasBlock || !mChildren.empty(); }
    void setHasBlock(bool block) { mHasBlock = block; }

    // Byte offset where the node was read, or FormatError::noOffset for a node made in memory.
    std::uint64_t offset() const { return mHasSource ? mBegin : ~std::uint64_t(0); }

    // Same name, properties and children (layout and encoding do not matter).
    bool operator==(const Node& other) const;
    bool operator!=(const Node& other) const { return !(*this == other); }

private:
    friend class BinaryReader;
    friend class BinaryParser;
    friend class AsciiParser;
    friend class NumberList;
    friend class BinaryWriter;
    friend class BinaryEncoder;
    friend class AsciiEncoder;
    friend class AsciiReader;
    friend class AsciiWriter;

    void forgetSource();
    int singleArrayIndex() const;
    // Rewrites the numbers written one by one: changes those that stay in place, then adds or drops
    // the rest. A number is rewritten only where `differs` says its value or kind must change.
    template <typename T, typename Differs, typename Assign, typename Make>
    void setListedValues(const std::vector<T>& values, Differs differs, Assign assign, Make make);

    std::string mName;
    std::vector<Property> mProperties;
    std::vector<Node> mChildren;
    bool mHasBlock = false;
    bool mHasSource = false;
    bool mNameChanged = false;
    bool mChildrenWithoutBlock = false; // read with children but without the closing null record
    // Binary offset of a null record read with bytes other than zeros after its zero end offset
    // (Maya writes such), so that it is written back as it was; 0 for a plain null record.
    std::uint64_t mNullRecordAt = 0;
    // Layout of an ASCII node in its source text, all offsets into it:
    // gap before the node [mGapBegin, mBegin), "Name:" [mBegin, mNameEnd), properties up to
    // mPropsEnd, then " {" up to mBodyOpen, children, then [mTailBegin, mEnd) holding "}".
    // Binary nodes use only mBegin.
    std::uint64_t mGapBegin = 0;
    std::uint64_t mBegin = 0;
    std::uint64_t mNameEnd = 0;
    std::uint64_t mPropsEnd = 0;
    std::uint64_t mBodyOpen = 0;
    std::uint64_t mTailBegin = 0;
    std::uint64_t mEnd = 0;
};

} // namespace fbx

} // namespace vx
