#include "packing_model/PolygonSet.h"

#include "scene/Material.h"
#include "scene/PolygonList.h"

PolygonSet::PolygonSet(const TextureSet& textureSet) : mTextureSet(textureSet)
{
}

void PolygonSet::addPolygonList(PolygonList* list)
{
    mPolygonLists.append(list);
}

bool PolygonSet::usesTiling() const
{
    for (const PolygonList* list : mPolygonLists) {
        if (list->usesTiling())
            return true;
    }
    return false;
}

bool PolygonsByTextureSet::addPolygonList(PolygonList* list)
{
    Material* material = list->material();
    if (!material)
        return false;
    return addPolygonList(TextureSet(material), list);
}

bool PolygonsByTextureSet::addPolygonList(const TextureSet& textureSet, PolygonList* list)
{
    if (textureSet.files().isEmpty())
        return false;
    PolygonSetPtr& entry = mPolygonSets[textureSet];
    if (!entry) {
        entry = PolygonSetPtr::create(textureSet);
        mTextureSets.append(textureSet);
        addTextureFiles(textureSet.files());
    }
    entry->addPolygonList(list);
    return true;
}

void PolygonsByTextureSet::addTextureFiles(const QList<TextureFileInfo>& files)
{
    for (const TextureFileInfo& file : files) {
        if (!mTextureFiles.contains(file.fileName()))
            mTextureFiles.append(file.fileName());
    }
}

PolygonSetPtr PolygonsByTextureSet::polygonSet(const TextureSet& textureSet) const
{
    return mPolygonSets.value(textureSet);
}

void PolygonsByTextureSet::clear()
{
    mPolygonSets.clear();
    mTextureSets.clear();
    mTextureFiles.clear();
}
