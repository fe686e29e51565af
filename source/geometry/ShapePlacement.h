#pragma once

namespace vx {

// Where one packed shape landed in its atlas, in units of the atlas (1 is its width or height): the
// offsets of the shape's box, the scales that map the shape's texture onto the atlas, and a quarter-turn
// angle in degrees (0, 90, 180 or 270). The packer fills it; the UV write-back of the scene reads it.
class ShapePlacement
{
public:
    ShapePlacement() = default;
    ShapePlacement(double uOffset, double vOffset, double uScale, double vScale, int angle)
        : mUOffset(uOffset)
        , mVOffset(vOffset)
        , mUScale(uScale)
        , mVScale(vScale)
        , mAngle(angle)
    {
    }

    double uOffset() const { return mUOffset; }
    double vOffset() const { return mVOffset; }
    double uScale() const { return mUScale; }
    double vScale() const { return mVScale; }
    int angle() const { return mAngle; }

private:
    double mUOffset = 0.0;
    double mVOffset = 0.0;
    double mUScale = 1.0;
    double mVScale = 1.0;
    int mAngle = 0;
};

} // namespace vx
