#pragma once

// Drawings (SVG) whose cost hides in reuse: a small text, a few elements and a one-pixel canvas, yet
// each <use> makes the renderer do all of the used element's work again, glyphs and segments
// included, and a drawing embedded in an <image> is drawn while the outer one loads. Drawn whole they
// take minutes or longer.

#include <QByteArray>
#include <QByteArrayView>

#include <utility>
#include <vector>

namespace vxtest {

struct CostlyDrawing
{
    const char* name;
    QByteArray bytes;
};

// `defined` drawn `uses` times on a canvas of one pixel.
inline QByteArray reusedDrawing(const QByteArray& defined, int uses)
{
    QByteArray text = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                      "width=\"1\" height=\"1\"><defs>"
                      + defined + "</defs>";
    text.reserve(text.size() + qsizetype(uses) * 24 + 8);
    for (int i = 0; i < uses; ++i)
        text += "<use xlink:href=\"#r\"/>";
    return text + "</svg>";
}

// 255 turned half-transparent ellipses that each fill a canvas of `side` pixels: a drawing within the
// bounds whose cost grows with its area, about 9 s of processor time at 4096 pixels and half a second
// at 1024.
inline QByteArray turnedEllipses(int side)
{
    const QByteArray size = QByteArray::number(side);
    const QByteArray half = QByteArray::number(side / 2);
    QByteArray text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + size + "\" height=\"" + size + "\">";
    for (int i = 0; i < 255; ++i)
        text += "<ellipse cx=\"" + half + "\" cy=\"" + half + "\" rx=\"" + half + "\" ry=\"" + half
                + "\" fill=\"#336699\" fill-opacity=\"0.5\" transform=\"rotate(" + QByteArray::number(i) + " " + half
                + " " + half + ")\"/>";
    return text + "</svg>";
}

inline std::vector<CostlyDrawing> drawingsWhoseCostHidesInReuse()
{
    constexpr int kUses = 45000;
    // A text of 20,000 glyphs.
    QByteArray glyphs = "<text id=\"r\" x=\"0\" y=\"1\" font-size=\"1\">";
    for (int i = 0; i < 2000; ++i)
        glyphs += "Lorem ipsu";
    glyphs += "</text>";
    // A path of 200,000 segments.
    QByteArray segments = "<path id=\"r\" fill=\"none\" stroke=\"#000\" d=\"M0 0";
    for (int i = 0; i < 100000; ++i)
        segments += "l1 1l1-1";
    segments += "\"/>";
    // A drawing embedded in an <image>, itself a text used many times: Qt draws it as it loads the
    // outer drawing.
    QByteArray inner = "<text id=\"r\" x=\"0\" y=\"1\" font-size=\"1\">";
    for (int i = 0; i < 200; ++i)
        inner += "Lorem ipsu";
    inner += "</text>";
    const QByteArray embedded =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"1\" height=\"1\"><image "
        "width=\"1\" height=\"1\" xlink:href=\"data:image/svg+xml;base64,"
        + reusedDrawing(inner, 40000).toBase64() + "\"/></svg>";
    return {
        {"glyphs", reusedDrawing(glyphs, kUses)},
        {"segments", reusedDrawing(segments, kUses)},
        {"embedded", embedded},
    };
}

// The one of drawingsWhoseCostHidesInReuse with the name ("glyphs", "segments", "embedded").
inline QByteArray drawingWhoseCostHidesInReuse(const char* name)
{
    for (CostlyDrawing& drawing : drawingsWhoseCostHidesInReuse()) {
        if (QByteArrayView(drawing.name) == name)
            return std::move(drawing.bytes);
    }
    return {};
}

} // namespace vxtest
