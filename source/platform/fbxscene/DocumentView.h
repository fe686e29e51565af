#pragma once

// The few things the scene graph needs of an FBX document's node tree, in one place, so that the
// graph code reads the same for binary and ASCII documents of every version: a node's name, its
// children, its values as strings, integers, numbers or bytes, and the handful of edits an export makes.
// Every reader here is safe on any node: a missing value reads as empty or as the given fallback.
// Only the array readers (numbers, integers) throw fbx::FormatError, for an array whose stored data
// does not decode or whose values do not fit the type asked for.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

#include "platform/fbx/FbxError.h"
#include "platform/fbxscene/DocumentTypes.h"

namespace vx {

namespace fbxscene::doc {

// The document as a whole.
int formatVersion(const Document& document); // 6100, 7400, ...
bool isAscii(const Document& document);
const Node* findTop(const Document& document, const char* nodeName);
Node* findTop(Document& document, const char* nodeName);

QString name(const Node& node);
int childCount(const Node& node);
const Node& childAt(const Node& node, int index);
Node& childAt(Node& node, int index);
// First child of that name, or null.
const Node* findChild(const Node& node, const char* childName);
Node* findChild(Node& node, const char* childName);

int valueCount(const Node& node);
bool isString(const Node& node, int index);
bool isNumber(const Node& node, int index);
// A string value (UTF-8 decoded); empty for anything else.
QString string(const Node& node, int index);
// The raw bytes of a string value (names of 7.x binary objects hold "name\0\1Class").
QByteArray rawString(const Node& node, int index);
int64_t integer(const Node& node, int index, int64_t fallback = 0);
double number(const Node& node, int index, double fallback = 0.0);
// All numbers of a node: the elements of its array value, or its plain numeric values in order
// (6.x ASCII lists and short 7.x lists such as "Cropping: 0,0,0,0"). The decoding of a large array
// asks `stop` every few MiB and throws fbx::ReadStopped once it answers true.
QVector<double> numbers(const Node& node, const fbx::StopCheck& stop = {});
QVector<int64_t> integers(const Node& node, const fbx::StopCheck& stop = {});
// How many numbers numbers(node) holds, without decoding an array.
int64_t numberCount(const Node& node);
// Bytes of a "Content"-like node: its raw values joined in order, or base64 text spread over one or
// more strings, however it is split (fbx::Node::rawBytes). Throws fbx::FormatError for text that is
// not base64.
QByteArray bytes(const Node& node);

// Edits (used on an export copy only).
void setString(Node& node, int index, const QString& value);
void setInteger(Node& node, int index, int64_t value);
// Replaces the numbers in place; the count must equal numbers(node).size().
void setNumbers(Node& node, const QVector<double>& values);
// Replaces a node's numbers with integers; a node without values gets one array value when
// `arrayForm` is set (numbers written one by one otherwise).
void setIntegers(Node& node, const QVector<int>& values, bool arrayForm);
// Replaces a node's values with one raw byte value (written as base64 text in ASCII documents).
void setBytes(Node& node, const QByteArray& data);
Node& appendChild(Node& parent, const QString& childName);
void appendString(Node& node, const QString& value);
// Appends a 64-bit integer value (object ids of 7.x documents).
void appendInteger(Node& node, int64_t value);
void removeChildren(Node& parent, const char* childName);
void removeChild(Node& parent, int index);
// Inserts a deep copy of parent's child at `index` right after it and returns the copy.
Node& duplicateChild(Node& parent, int index);
// Appends a deep copy of parent's child at `index` after its last child and returns the copy.
Node& appendCopy(Node& parent, int index);

} // namespace fbxscene::doc

} // namespace vx
