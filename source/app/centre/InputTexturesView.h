#pragma once

#include "app/centre/TextureCardDialogs.h"
#include "qel_tools/property/Observable.h"
#include "qel_tools/widgets/DragDropHelper.h"

#include <QList>
#include <QScrollArea>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>

#include <memory>

class QGridLayout;
class QVBoxLayout;

namespace vx {

class AddTextureWidget;
class CustomTextureAdapter;
class GraphicsModelFile;
class ItemSelectionModel;
class Material;
class Mesh;
class MeshErrorBox;
class MeshInfoBox;
class Project;
class Property;
class Texture;
class TexturePreviewWidget;

// The working page of the centre pane: for the one model file, mesh or material selected, a card per
// texture type of the materials concerned in a grid as wide as the view allows, an add card, and the
// error and information panels. Clicking a card configures its texture; images dropped on the view,
// on several cards or chosen with the add card are mapped to texture types through the new textures
// dialog; other dropped files are handed on as model files.
class InputTexturesView : public QScrollArea, public Observer
{
    Q_OBJECT

public:
    InputTexturesView(QWidget* parent, ItemSelectionModel* selection);
    ~InputTexturesView() override;

    // Keeps the project and watches its texture types; the cards follow at the next refresh.
    void setProject(const QSharedPointer<Project>& project);
    void refresh();
    void modelSelectionChanged(const QSet<Property*>& oldSelection, const QSet<Property*>& newSelection);
    void handleDroppedTextureFiles(const QStringList& files);
    // The image files among the paths; folders contribute the images found anywhere below them.
    QStringList findImageFiles(const QStringList& paths);
    // What the view shows for the selection; sets mesh when one mesh is selected.
    QList<Material*> getSelectedMaterials(Mesh*& mesh);
    void rebuildPreviewWidgets(const QList<Material*>& materials, Mesh* mesh);
    void layoutPreviewWidgets();
    int columns() const;
    // The least width that shows one column of cards whole, the scroll bar beside it.
    static int oneColumnWidth();
    void registerObserverForTypeMappingChange();
    void observedObjectChanged(const Observable* changed) override;

    QList<TexturePreviewWidget*> previewWidgets() const { return mCards; }
    AddTextureWidget* addTextureWidget() const { return mAddCard; }
    QGridLayout* cardGrid() const { return mGrid; }
    MeshInfoBox* infoBox() const { return mInfoBox; }
    MeshErrorBox* errorBox() const { return mErrorBox; }
    // Replaces the texture dialogs (tests answer them without windows).
    void setDialogs(std::unique_ptr<TextureCardDialogs> dialogs);

signals:
    void setHeader(QString currentItem);
    void nonImageFilesDropped(QStringList filePaths);
    // For the window's status bar: a dialog's answer that was not carried out, and why.
    void statusText(QString text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void addTextureClicked();
    void configureTextureClicked(vx::Texture* tex);
    void removeCustomTexture(vx::CustomTextureAdapter* tex);

private:
    // A material as the new textures dialog was opened for it.
    struct AskedMaterial
    {
        Material* material;
        GraphicsModelFile* modelFile;
        QString name;
    };

    // The materials shown, as a dialog is asked about them.
    QList<AskedMaterial> askedMaterials() const;
    // Opens the new textures dialog for the images, offering the materials asked about that are still in
    // the project (the one asked about); says so when none is.
    void offerTextures(const QStringList& images, const QWeakPointer<Project>& project,
                       const QList<AskedMaterial>& asked);
    // Gives the material chosen in the new textures dialog the files and types chosen, provided it is
    // still in the project shown, which is the one asked about; says so otherwise.
    void addNewTextures(const QWeakPointer<Project>& project, const QList<AskedMaterial>& asked,
                        const TextureCardDialogs::NewTextures& chosen);
    // Whether the project shown is the one asked about and still holds the model file, mesh or material.
    bool projectStillHolds(const QWeakPointer<Project>& project, Property* node) const;
    // The material asked about, when it is still one of the project's, else null.
    Material* stillInProject(const QWeakPointer<Project>& project, const AskedMaterial& asked) const;
    // The materials among those shown that still belong to a loaded model file of the project.
    QList<Material*> materialsStillLoaded() const;

    ItemSelectionModel* mSelection;
    QSharedPointer<Project> mProject;
    QWidget* mContent;
    QVBoxLayout* mLayout;
    QGridLayout* mGrid;
    QList<TexturePreviewWidget*> mCards;
    AddTextureWidget* mAddCard;
    MeshInfoBox* mInfoBox;
    MeshErrorBox* mErrorBox;
    DragDropHelper mDragDrop;
    std::unique_ptr<TextureCardDialogs> mDialogs;
    QList<Material*> mMaterials;
};

} // namespace vx
