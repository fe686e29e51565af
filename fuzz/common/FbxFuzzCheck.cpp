/*
 * Takes one input through parse, save, rewrite, save and parse again. A FormatError is an accepted
 * way out of the first parse, the rewriting and the second save. In the last parse it means that
 * the writer produced bytes its own reader refuses, and the process aborts. All steps share one
 * document, so the byte comparison has to come before touchAll marks its values as changed.
 */
#include "FbxFuzzCheck.h"

#include "platform/fbx/FbxDocument.h"
#include "platform/fbx/FbxError.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vx;

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

std::size_t countNodes(const fbx::Node& node)
{
    // Starts at one for the node itself: a root with two childless children gives 3.
    std::size_t count = 1;
    for (const fbx::Node& child : node.children())
        count += countNodes(child);
    return count;
}

// Sets every value to itself, which marks it changed and makes the writers encode it afresh.
void touchAll(fbx::Node& node)
{
    for (std::size_t i = 0; i < node.propertyCount(); ++i) {
        fbx::Property& p = node.property(i);
        switch (p.type()) {
        case fbx::Property::DoubleArray:
        case fbx::Property::FloatArray:
            p.setDoubles(p.toDoubles());
            break;
        case fbx::Property::Int32Array:
        case fbx::Property::Int64Array:
        case fbx::Property::BoolArray:
        case fbx::Property::ByteArray:
            // All integer, bool and byte arrays share the 64-bit setter, so a value may fail to
            // fit back into its own type.
            p.setInt64s(p.toInt64s());
            break;
        case fbx::Property::String:
        case fbx::Property::Raw:
            p.setString(std::string(p.toString()));
            break;
        case fbx::Property::Float:
        case fbx::Property::Double:
            p.setDouble(p.toDouble());
            break;
        default:
            // Every type not listed above is handled as a single integer.
            p.setInt64(p.toInt64());
            break;
        }
    }
    for (std::size_t i = 0; i < node.childCount(); ++i)
        touchAll(node.child(i));
}

} // namespace

void checkFbxDocument(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    fbx::Document document;
    try {
        document = fbx::Document::parse(input, {true});
    } catch (const fbx::FormatError&) {
        return;
    }
    if (document.toBytes() != input)
        broken("an unchanged document does not save to the bytes it was read from");
    try {
        touchAll(document.root());
    } catch (const fbx::FormatError&) {
        return; // e.g. a value that does not fit its own type after conversion
    }
    std::string rewritten;
    try {
        rewritten = document.toBytes();
    } catch (const fbx::FormatError&) {
        return; // a document too large for its version
    }
    try {
        const fbx::Document again = fbx::Document::parse(rewritten, {true});
        // Compares the number of nodes only; differences in values or names pass unnoticed.
        if (countNodes(again.root()) != countNodes(document.root()))
            broken("a rewritten document reads back with another number of nodes");
    } catch (const fbx::FormatError& e) {
        // The reason is printed first because broken() does not return.
        std::fprintf(stderr, "%s\n", e.what());
        broken("a rewritten document does not read back");
    }
}
