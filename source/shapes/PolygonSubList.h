#pragma once

#include <QList>

namespace vx {

class PolygonList;

// The polygons of one polygon list that belong to one shape: indices into PolygonList::polygons, in
// ascending order. The list is not owned; it must outlive the shape.
class PolygonSubList
{
public:
    PolygonSubList() = default;
    PolygonSubList(PolygonList* polygonList, const QList<int>& polygonIndices)
        : mPolygonList(polygonList)
        , mPolygonIndices(polygonIndices)
    {
    }

    PolygonList* polygonList() const { return mPolygonList; }
    QList<int> polygonIndices() const { return mPolygonIndices; }
    bool isEmpty() const { return mPolygonIndices.isEmpty(); }

private:
    PolygonList* mPolygonList = nullptr;
    QList<int> mPolygonIndices;
};

} // namespace vx
