#pragma once

namespace vx {

// The document types of the FBX codec, as the scene graph names them.

namespace fbx {
class Document;
class Node;
} // namespace fbx

namespace fbxscene::doc {
using Document = fbx::Document;
using Node = fbx::Node;
} // namespace fbxscene::doc

} // namespace vx
