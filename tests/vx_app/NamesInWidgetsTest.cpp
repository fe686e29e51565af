// Names from outside in the window's widgets: models, meshes, materials, textures, texture types and
// project files named with what a widget reads as codes (markup, an entity, an image, "&", "[*]") or
// with control, invisible and noncharacters. Each place shows the name as every message shows it, read
// as the user sees it.
#include "AppTestSupport.h"
#include "HostileNames.h"
#include "IslandModel.h"
#include "ModalScript.h"
#include "SeenText.h"

#include "app/FileTreeModel.h"
#include "app/WidgetStyles.h"
#include "app/centre/CenterView.h"
#include "app/centre/InputTexturesView.h"
#include "app/centre/MeshInfoBox.h"
#include "app/centre/StartupScreen.h"
#include "app/centre/TexturePreviewWidget.h"
#include "app/controller/ItemSelectionModel.h"
#include "app/dialogs/CustomTextureDialog.h"
#include "app/dialogs/NewTexturesDialog.h"
#include "app/sidebars/PackerDialog.h"
#include "app/texturetypes/TextureTypesDialog.h"
#include "model/project/CustomTexture.h"
#include "model/project/CustomTextureAdapter.h"
#include "model/project/OutputSettings.h"
#include "model/project/TextureTypeMapping.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/application/GRecentFileProvider.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/widgets/GAction.h"
#include "qel_tools/widgets/GWrappingTextView.h"
#include "qel_tools/widgets/containers/ElidedLabel.h"
#include "qel_tools/widgets/paths/GFileNameEdit.h"
#include "qel_tools/widgets/validation/GLineEdit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <ostream>

using namespace vx;

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// A name and how the window shows it.
struct ShownName
{
    QString what;
    QString name;
    QString shown;
};

QString shown(const QString& name)
{
    return TerminalText::shownName(name);
}

// The markup names, each shown as it is, and the hostile names a program can hold, each shown as every
// message shows it.
QList<ShownName> shownNames()
{
    QList<ShownName> names;
    for (const vxtest::HostileName& each : vxtest::widgetNames()) {
        const QString shownName = each.shownPath(each.name());
        names.append({QString::fromLatin1(each.what) + QStringLiteral(": ") + shownName, each.name(), shownName});
    }
    for (const ShownName& each : names)
        EXPECT_EQ(shown(each.name), each.shown) << each.what.toStdString();
    return names;
}

// A name that would show a picture of the user's disk as markup: a real picture in `folder`.
QString pictureName(const QString& folder)
{
    const QString picture = QDir(folder).filePath(QStringLiteral("pic.png"));
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::red);
    EXPECT_TRUE(image.save(picture));
    return QStringLiteral("<img src=%1>").arg(picture);
}

// The names, and one that would show a picture of the user's disk as markup. The picture's path holds "/",
// which no file name can: it names a material, a type or a uv set only.
QList<ShownName> shownNamesAndAPicture(const QString& folder)
{
    QList<ShownName> names = shownNames();
    const QString picture = pictureName(folder);
    names.append({QStringLiteral("a picture"), picture, picture});
    return names;
}

QByteArray fbxString(const QString& text)
{
    return text.toUtf8();
}

// A model of one mesh `name` with one material `materialName`, whose texture is `name`.png (and, with
// `normalMap`, a second texture of another type), written as `name`.fbx in `folder`.
QString writeNamedModel(const QString& folder, const QString& name, const QString& materialName, bool normalMap = false)
{
    const QString islands = vxtest::writeIslandModel(folder, 1, 16);
    if (islands.isEmpty())
        return QString();
    QFile in(islands);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    QByteArray model = in.readAll();
    in.close();
    QFile::remove(islands);
    const QString texture = name + QStringLiteral(".png");
    if (!QFile::rename(QDir(folder).filePath(QStringLiteral("islands.png")), QDir(folder).filePath(texture)))
        return QString();
    model.replace("\"Model::islands\"", "\"Model::" + fbxString(name) + "\"");
    model.replace("\"Material::islands\"", "\"Material::" + fbxString(materialName) + "\"");
    model.replace("\"islands.png\"", "\"" + fbxString(texture) + "\"");
    if (normalMap) {
        if (!QFile::copy(QDir(folder).filePath(texture), QDir(folder).filePath(QStringLiteral("normal.png"))))
            return QString();
        model.replace("\t}\n}\nConnections:  {\n",
                      "\t}\n\tTexture: 401, \"Texture::normal\", \"\" {\n\t\tType: \"TextureVideoClip\"\n"
                      "\t\tVersion: 202\n\t\tFileName: \"normal.png\"\n\t\tRelativeFilename: \"normal.png\"\n\t}\n"
                      "}\nConnections:  {\n");
        model.replace("\"DiffuseColor\"\n", "\"DiffuseColor\"\n\tC: \"OP\",401,300, \"NormalMap\"\n");
    }
    const QString path = QDir(folder).filePath(name + QStringLiteral(".fbx"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(model) != model.size())
        return QString();
    return path;
}

// "material 'Mat'", as the header names what is selected; a name with white space at an end comes
// quoted already.
QString named(const QString& kind, const QString& name)
{
    return TerminalText::hidesWhiteSpace(name) ? kind + QLatin1Char(' ') + shown(name)
                                               : QStringLiteral("%1 '%2'").arg(kind, shown(name));
}

// `text` as a rich-text label's plain text gives it: a no-break space as the space it looks like.
QString asRendered(QString text)
{
    return text.replace(QChar(0xa0), QLatin1Char(' '));
}

QString panelText(const QWidget* panel)
{
    const auto* text = panel->findChild<GWrappingTextView*>(QStringLiteral("text"));
    return text ? text->document()->toRawText() : QString();
}

// The texts a drop-down's list shows, row by row (an item view draws them as text).
QStringList seenItems(const QComboBox* box)
{
    QStringList texts;
    for (int row = 0; row < box->count(); ++row)
        texts.append(box->itemText(row));
    return texts;
}

// Chooses the row that reads `seen` as a user does with the mouse: opens the list and clicks that row.
void clickItem(QComboBox* box, const QString& seen)
{
    const int row = int(seenItems(box).indexOf(seen));
    ASSERT_GE(row, 0) << seen.toStdString() << " among " << seenItems(box).join(QLatin1Char('|')).toStdString();
    box->showPopup();
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(list->isVisible());
    const QModelIndex index = box->model()->index(row, box->modelColumn());
    list->scrollTo(index);
    // Near the row's start: a long row's middle may lie past the screen's edge, where the list is cut.
    const QRect rowRect = list->visualRect(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rowRect.left() + std::min(rowRect.width() / 2, 8), rowRect.center().y()));
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(box->currentText(), seen);
}

// Chooses the row that reads `seen` in a drop-down that is not editable as a user does with the keyboard:
// from the first row down.
void keyToItem(QComboBox* box, const QString& seen)
{
    ASSERT_TRUE(seenItems(box).contains(seen))
        << seen.toStdString() << " among " << seenItems(box).join(QLatin1Char('|')).toStdString();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int row = 0; row < box->count() && box->currentText() != seen; ++row)
        QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->currentText(), seen);
}

// Replaces an editable drop-down's text by typing, key by key; a text beyond ASCII (which keys cannot
// type here), such as a name holding the temporary folder's path, is pasted.
void typeInto(QComboBox* box, const QString& text)
{
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; })) {
        vxtest::pasteOver(box->lineEdit(), text);
    } else {
        QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(box->lineEdit(), text);
    }
    EXPECT_EQ(box->currentText(), text);
}

class NamesInWidgetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GApplicationAddons::registerFrameworkResources();
        WidgetStyles::init();
    }
};

// The model tree, the header over the cards, the cards and the panels below them.
TEST_F(NamesInWidgetsTest, TheTreeTheHeaderAndTheCardsShowNamesAsTheyAre)
{
    QTemporaryDir temp;
    QList<ShownName> names = shownNamesAndAPicture(temp.path());
    // Only the model's extension leaves its name in the header.
    for (const QString& name : {QStringLiteral("a.fbx.b"), QStringLiteral("x.fbxy"), QStringLiteral("old.fbx-backup")})
        names.append({QStringLiteral("\".fbx\" inside: ") + name, name, name});
    int folders = 0;
    for (const ShownName& each : names) {
        SCOPED_TRACE(each.what.toStdString());
        const QString folder = temp.filePath(QString::number(++folders));
        ASSERT_TRUE(QDir().mkpath(folder));
        const bool picture = each.name.contains(QLatin1Char('/'));
        const QString name = picture ? QStringLiteral("plain") : each.name;
        const QString model = writeNamedModel(folder, name, each.name);
        ASSERT_FALSE(model.isEmpty());

        auto project = QSharedPointer<Project>::create();
        GraphicsModelFile* file = vxtest::addModel(*project, model);
        ASSERT_TRUE(file && file->scene());
        Material* material = file->scene()->allMaterials().value(0);
        Mesh* mesh = file->scene()->meshes().value(0);
        ASSERT_TRUE(material && mesh);
        ASSERT_EQ(material->name(), each.name) << "the model holds the name as it is";
        ASSERT_EQ(project->textureTypes()->count(), 1);
        project->textureTypes()->at(0)->setMappedTypeName(each.name);

        FileTreeModel tree(project);
        QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
        ASSERT_EQ(tree.rowCount(), 1);
        const QModelIndex fileRow = tree.index(0, 0);
        EXPECT_EQ(tree.data(fileRow).toString(), shown(name + QStringLiteral(".fbx")));
        EXPECT_EQ(vxtest::seenToolTip(tree.data(fileRow, Qt::ToolTipRole).toString()), shown(model));
        ASSERT_EQ(tree.rowCount(fileRow), 2);
        EXPECT_EQ(tree.data(tree.index(0, 0, fileRow)).toString(), each.shown);
        EXPECT_EQ(tree.data(tree.index(1, 0, fileRow)).toString(), shown(name));

        ItemSelectionModel selection;
        selection.setProject(project.data());
        CenterView centre(nullptr, &selection);
        centre.setProject(project);
        centre.resize(900, 700);
        centre.show();
        const ElidedLabel* header = centre.titleLabel();
        InputTexturesView* cards = centre.texturesView();

        selection.setSelectedProperties({file});
        EXPECT_FALSE(header->isElided());
        EXPECT_EQ(header->text(), QStringLiteral("Textures of ") + named(QStringLiteral("model"), name));

        selection.setSelectedProperties({material});
        EXPECT_EQ(header->text(), QStringLiteral("Textures of ") + named(QStringLiteral("material"), each.name));
        ASSERT_EQ(cards->previewWidgets().size(), 1);
        TexturePreviewWidget* card = cards->previewWidgets().constFirst();
        EXPECT_EQ(card->title(), shown(name + QStringLiteral(".png")));
        EXPECT_TRUE(card->subtitle() == each.shown || card->subtitle().startsWith(each.shown + QStringLiteral(", ")))
            << card->subtitle().toStdString();
        EXPECT_EQ(vxtest::seenToolTip(card->toolTip()), shown(QDir(folder).filePath(name + QStringLiteral(".png"))));
        EXPECT_TRUE(panelText(cards->infoBox()).contains(shown(name))) << panelText(cards->infoBox()).toStdString();

        selection.setSelectedProperties({mesh});
        EXPECT_EQ(header->text(), QStringLiteral("Textures of ") + named(QStringLiteral("mesh"), name));
        EXPECT_TRUE(panelText(cards->infoBox()).contains(each.shown + QStringLiteral(" (")))
            << panelText(cards->infoBox()).toStdString();
    }
}

// The start screen's links name each recent project as a message does, and open that very file.
TEST_F(NamesInWidgetsTest, TheStartScreenNamesRecentProjectsAsTheyAre)
{
    QTemporaryDir temp;
    for (const ShownName& each : shownNames()) {
        SCOPED_TRACE(each.what.toStdString());
        const QString folder = temp.filePath(each.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString project = QDir(folder).filePath(each.name + QStringLiteral(".vx3d"));
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        GRecentFileProvider recentFiles;
        recentFiles.updateRecentFileActions({project});

        StartupScreen screen(nullptr, &recentFiles);
        screen.resize(1200, 600);
        screen.show();
        const QList<QLabel*> labels = screen.findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 2);
        // A path too long for the screen is cut among its folders: what is left reads as the whole name.
        const QString seen = vxtest::seenText(labels[1]).trimmed();
        EXPECT_TRUE(vxtest::isWholeOrCut(seen, asRendered(shown(project)))) << seen.toStdString();

        QSignalSpy opened(&recentFiles, &GRecentFileProvider::loadFile);
        QTest::mouseClick(labels[1], Qt::LeftButton, Qt::NoModifier, QPoint(3, labels[1]->height() / 2));
        ASSERT_EQ(opened.count(), 1);
        EXPECT_EQ(opened.first().first().toString(), project);
    }
}

// Projects of one long folder: each link is cut among the folders and keeps the project's file name, so
// that the two read apart, names the whole path in its tool tip and opens that project; the screen leaves
// room beside it for the window's side panes on a screen 1,280 pixels wide.
TEST_F(NamesInWidgetsTest, TheStartScreenCutsALongPathAmongItsFolders)
{
    QTemporaryDir temp;
    const QString folder = temp.filePath(QString(200, QLatin1Char('d')) + QLatin1Char('/')
                                         + QString(200, QLatin1Char('e')));
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList projects;
    for (const QString& name : {QStringLiteral("scene one.vx3d"), QStringLiteral("scene two.vx3d")}) {
        projects.append(QDir(folder).filePath(name));
        QFile file(projects.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    GRecentFileProvider recentFiles;
    recentFiles.updateRecentFileActions(projects);

    StartupScreen screen(nullptr, &recentFiles);
    screen.resize(1200, 600);
    screen.show();
    const QList<QLabel*> labels = screen.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    for (int i = 0; i < 2; ++i) {
        const QString path = recentFiles.recentFileActions().at(i)->data().toString();
        SCOPED_TRACE(path.toStdString());
        const QString seen = vxtest::seenText(labels[i + 1]).trimmed();
        const QStringList ends = seen.split(QChar(0x2026));
        ASSERT_EQ(ends.size(), 2) << seen.toStdString();
        EXPECT_TRUE(shown(path).startsWith(ends[0])) << seen.toStdString();
        EXPECT_EQ(ends[1], QLatin1Char('/') + QFileInfo(path).fileName());
        EXPECT_EQ(vxtest::seenToolTip(labels[i + 1]->toolTip()), shown(path));

        QSignalSpy opened(&recentFiles, &GRecentFileProvider::loadFile);
        QTest::mouseClick(labels[i + 1], Qt::LeftButton, Qt::NoModifier, QPoint(3, labels[i + 1]->height() / 2));
        ASSERT_EQ(opened.count(), 1);
        EXPECT_EQ(opened.first().first().toString(), path);
    }
    EXPECT_LE(screen.minimumSizeHint().width(), 1280 / 2);
}

// The texture types dialog: its rows and drop-downs name the types, its conflicts the material and the
// types; a type chosen by what its drop-down shows is saved as the type.
TEST_F(NamesInWidgetsTest, TheTextureTypesDialogNamesTypesAndMaterialsAsTheyAre)
{
    QTemporaryDir temp;
    const QList<ShownName> names = shownNamesAndAPicture(temp.path());
    int folders = 0;
    for (const ShownName& each : names) {
        SCOPED_TRACE(each.what.toStdString());
        const QString folder = temp.filePath(QString::number(++folders));
        ASSERT_TRUE(QDir().mkpath(folder));
        auto project = QSharedPointer<Project>::create();
        GraphicsModelFile* file = vxtest::addModel(*project,
                                                   writeNamedModel(folder, QStringLiteral("m"), each.name, true));
        ASSERT_TRUE(file && file->scene());
        const QStringList types = file->scene()->allMaterials().value(0)->origTextureTypes();
        ASSERT_EQ(types.size(), 2);
        // A type of the project's own (one a project file may hold) named so.
        project->textureTypes()->getOrCreate(each.name);

        QWidget window;
        window.show();
        vxtest::ModalScript script;
        script.then([&](QWidget* modal) {
            auto* rows = modal->findChild<QWidget*>(QStringLiteral("mainWidget"));
            QStringList rowNames;
            for (const ElidedLabel* label : rows->findChildren<ElidedLabel*>())
                rowNames.append(label->text());
            EXPECT_TRUE(rowNames.contains(each.shown)) << rowNames.join(QLatin1Char('|')).toStdString();
            const QList<QComboBox*> boxes = rows->findChildren<QComboBox*>();
            ASSERT_EQ(boxes.size(), rowNames.size());
            for (const QComboBox* box : boxes)
                EXPECT_TRUE(seenItems(box).contains(each.shown)) << seenItems(box).join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(boxes.at(rowNames.indexOf(each.shown))->currentText(), each.shown);
            // One type chosen from the list, the other typed as the list shows it: the same type.
            clickItem(boxes.at(rowNames.indexOf(types[0])), each.shown);
            typeInto(boxes.at(rowNames.indexOf(types[1])), each.shown);
            const auto* errors = modal->findChild<GWrappingTextView*>(QStringLiteral("errorLabel"));
            EXPECT_EQ(errors->text(),
                      QStringLiteral("Material %1 defines textures for %2 and %3, they cannot be mapped to same "
                                     "output type %4")
                          .arg(each.shown, types[1], types[0], each.shown));
            typeInto(boxes.at(rowNames.indexOf(types[1])), QStringLiteral("Other"));
            EXPECT_TRUE(errors->text().isEmpty()) << errors->text().toStdString();
            QTest::mouseClick(modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        TextureTypesDialog dialog(&window, project);
        dialog.openDialog();
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.answered() == 1 && !dialog.isVisible(); }));
        TextureTypeList* list = project->textureTypes();
        EXPECT_EQ(list->getOrCreate(types[0])->mappedTypeName(), each.name);
        EXPECT_EQ(list->getOrCreate(types[1])->mappedTypeName(), QStringLiteral("Other"));
        EXPECT_EQ(list->getOrCreate(each.name)->mappedTypeName(), each.name);
    }
}

// The Add textures dialog: a row per file names it, its drop-downs and a conflict name the types, and a type
// chosen by what its drop-down shows is handed over as the type.
TEST_F(NamesInWidgetsTest, TheAddTexturesDialogNamesFilesAndTypesAsTheyAre)
{
    for (const ShownName& each : shownNames()) {
        SCOPED_TRACE(each.what.toStdString());
        Project project;
        project.textureTypes()->getOrCreate(each.name);
        const QString path = QStringLiteral("/images/") + each.name + QStringLiteral(".png");
        NewTexturesDialog dialog(nullptr, {path, QStringLiteral("/images/b.png")}, project.textureTypes(), {});
        dialog.show();
        auto* grid = qobject_cast<QGridLayout*>(dialog.findChild<QWidget*>(QStringLiteral("typeSelector"))->layout());
        ASSERT_TRUE(grid);
        const auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget());
        EXPECT_EQ(vxtest::seenText(label), shown(each.name + QStringLiteral(".png")));
        EXPECT_EQ(vxtest::seenToolTip(label->toolTip()), shown(path));

        auto* first = qobject_cast<QComboBox*>(grid->itemAtPosition(0, 1)->widget());
        auto* second = qobject_cast<QComboBox*>(grid->itemAtPosition(1, 1)->widget());
        clickItem(first, each.shown);
        keyToItem(second, each.shown);
        const auto* status = dialog.findChild<QLabel*>(QStringLiteral("statusLabel"));
        EXPECT_EQ(vxtest::seenText(status).trimmed(),
                  asRendered(QStringLiteral("Only one texture can be set for each type (%1).").arg(each.shown)));
        QTest::mouseClick(qobject_cast<QToolButton*>(grid->itemAtPosition(1, 2)->widget()), Qt::LeftButton);
        EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->isEnabled());
        EXPECT_EQ(dialog.mappedTextureFiles(), QStringList{path});
        EXPECT_EQ(dialog.textureTypes(), QStringList{each.name});
    }
}

// The custom texture dialog: its drop-downs name the types and the model's uv sets, and a type and a uv set
// chosen by what they show are saved as they are named.
TEST_F(NamesInWidgetsTest, TheCustomTextureDialogNamesTypesAndUvSetsAsTheyAre)
{
    QFile original(vxtest::fixturePath(QStringLiteral("kenney_space_kit_astronaut_7300_ascii/astronaut.fbx")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray astronaut = original.readAll();
    const QByteArray firstSet = "Name: \"map1\"";
    const qsizetype at = astronaut.indexOf(firstSet);
    ASSERT_GE(at, 0);
    const QString emissive = QStringLiteral("Emissive");
    QTemporaryDir temp;
    int folders = 0;
    for (const ShownName& each : shownNames()) {
        SCOPED_TRACE(each.what.toStdString());
        // The model's first mesh on a uv set of that name, the others on "map1".
        QByteArray text = astronaut;
        text.replace(at, firstSet.size(), "Name: \"" + fbxString(each.name) + "\"");
        const QString folder = temp.filePath(QString::number(++folders));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile model(QDir(folder).filePath(QStringLiteral("astronaut.fbx")));
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        ASSERT_EQ(model.write(text), text.size());
        model.close();

        Project project;
        GraphicsModelFile* file = vxtest::addModel(project, model.fileName());
        ASSERT_TRUE(file && file->scene());
        Material* material = file->scene()->allMaterials().value(0);
        ASSERT_TRUE(material);
        project.textureTypes()->getOrCreate(each.name);
        auto* record = new CustomTexture(&project, material, emissive);
        // The texture's file named so too: the field shows it as every message names it.
        const QString glow = QDir(folder).filePath(each.name + QStringLiteral(".png"));
        record->setFileName(glow);
        record->setUvSet(QStringLiteral("map1"));
        project.customTextures()->add(record, QString());
        auto* texture = new CustomTextureAdapter(material->scene(), record);
        material->addTexture(texture, emissive);
        QStringList sets = {each.name, QStringLiteral("map1")};
        sets.sort(Qt::CaseSensitive);
        QStringList shownSets;
        for (const QString& set : sets)
            shownSets.append(shown(set));

        QWidget window;
        window.show();
        CustomTextureDialog dialog(&window);
        vxtest::ModalScript script;
        script
            .then([&](QWidget* modal) {
                auto* types = modal->findChild<QComboBox*>(QStringLiteral("textureType"));
                auto* uvSets = modal->findChild<QComboBox*>(QStringLiteral("uvSet"));
                ASSERT_TRUE(types && uvSets && uvSets->isVisible());
                EXPECT_EQ(modal->findChild<GFileNameEdit*>(QStringLiteral("fileName"))->lineEdit()->text(),
                          shown(glow));
                EXPECT_EQ(seenItems(uvSets), shownSets);
                EXPECT_EQ(uvSets->currentText(), QStringLiteral("map1"));
                clickItem(types, each.shown);
                keyToItem(uvSets, each.shown);
                QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("pushButton_3")), Qt::LeftButton);
            })
            .then([&](QWidget* modal) {
                EXPECT_EQ(modal->findChild<QComboBox*>(QStringLiteral("textureType"))->currentText(), each.shown);
                EXPECT_EQ(modal->findChild<QComboBox*>(QStringLiteral("uvSet"))->currentText(), each.shown);
                QTest::keyClick(modal, Qt::Key_Escape);
            });
        dialog.configureTexture(texture);
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.answered() == 1 && !dialog.isVisible(); }));
        EXPECT_EQ(record->fileName(false), glow);
        EXPECT_EQ(record->textureType(), each.name);
        EXPECT_EQ(record->uvSet(), each.name);
        // Opened again, it shows the texture's own type and uv set.
        dialog.configureTexture(texture);
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.answered() == 2 && !dialog.isVisible(); }));
    }
}

// The run's refusals name the material, the meshes, their models and the textures as every message does,
// one way for the packing program and the window: a line feed in a name stays in its line of the box and
// of the status line (a mesh's cannot forge an item of the list), and a name with white space at an end is
// quoted.
TEST_F(NamesInWidgetsTest, TheRunsRefusalsNameMaterialsMeshesAndTexturesAsTheyAre)
{
    QTemporaryDir temp;
    QList<ShownName> names = shownNames();
    names.append(
        {QStringLiteral("a line feed"), QStringLiteral("nl\nline2 <b>B"), QStringLiteral("nl\\x0Aline2 <b>B")});
    int folders = 0;
    for (const ShownName& each : names) {
        SCOPED_TRACE(each.what.toStdString());
        for (const bool tooLarge : {false, true}) {
            SCOPED_TRACE(tooLarge ? "too large" : "aspects differ");
            const QString folder = temp.filePath(QString::number(++folders));
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString model = writeNamedModel(folder, each.name, each.name, !tooLarge);
            ASSERT_FALSE(model.isEmpty());
            // The base colour larger than the maximum takes, or a normal map of another aspect beside it.
            const QString texture = QDir(folder).filePath(each.name + QStringLiteral(".png"));
            QImage image = tooLarge ? QImage(512, 512, QImage::Format_RGB32) : QImage(32, 16, QImage::Format_RGB32);
            image.fill(Qt::gray);
            ASSERT_TRUE(image.save(tooLarge ? texture : QDir(folder).filePath(QStringLiteral("normal.png"))));
            auto project = QSharedPointer<Project>::create();
            project->outputSettings()->setOutputDirectory(QDir(folder).filePath(QStringLiteral("out")));
            project->outputSettings()->setMaxTextureSize(128);
            ASSERT_TRUE(vxtest::addModel(*project, model));

            QWidget window;
            window.show();
            // The run's progress dialog comes first, then the refusal's box over the window.
            vxtest::SeenMessageBox box;
            bool refused = false;
            const auto answer = [&](QWidget* modal) {
                if (qobject_cast<QMessageBox*>(modal)) {
                    refused = true;
                    vxtest::clickMessageBox(QMessageBox::Ok, &box)(modal);
                }
            };
            vxtest::ModalScript script;
            script.then(answer).then(answer);
            PackerDialog dialog(&window);
            dialog.pack(project);
            QTRY_VERIFY(refused);
            ASSERT_TRUE(dialog.failure().has_value());
            const QString failure = *dialog.failure();
            EXPECT_EQ(box.informativeText, failure + QLatin1Char('\n'));
            const QStringList lines = failure.split(QLatin1Char('\n'));
            if (!tooLarge) {
                const QString material = TerminalText::hidesWhiteSpace(each.name)
                                             ? QStringLiteral("Material ") + each.shown
                                             : QStringLiteral("Material \"%1\"").arg(each.shown);
                ASSERT_EQ(lines.size(), 1) << failure.toStdString();
                EXPECT_TRUE(lines[0].startsWith(QStringLiteral("All textures of a material must have the same aspect "
                                                               "ratio! %1 in %2: ")
                                                    .arg(material, shown(model))))
                    << failure.toStdString();
                continue;
            }
            EXPECT_TRUE(lines.contains(QStringLiteral("  - %1 in %2").arg(each.shown, shown(model))))
                << failure.toStdString();
            EXPECT_EQ(lines.filter(QStringLiteral("  - ") + shown(texture) + QStringLiteral(" (512 x 512)")).size(), 1)
                << failure.toStdString();
            EXPECT_EQ(lines.filter(QStringLiteral("  - ")).size(), 2) << failure.toStdString();
        }
    }
}

// The run's progress box names each atlas as the file written is named.
TEST_F(NamesInWidgetsTest, TheProgressBoxNamesTheAtlasAsItIsWritten)
{
    QTemporaryDir temp;
    QList<ShownName> names = shownNames();
    names.append({QStringLiteral("an entity"), QStringLiteral("Gl&lt;ow"), QStringLiteral("Gl&lt;ow")});
    int folders = 0;
    for (const ShownName& each : names) {
        SCOPED_TRACE(each.what.toStdString());
        const QString folder = temp.filePath(QString::number(++folders));
        ASSERT_TRUE(QDir().mkpath(folder));
        auto project = QSharedPointer<Project>::create();
        project->outputSettings()->setOutputDirectory(QDir(folder).filePath(QStringLiteral("out")));
        ASSERT_TRUE(vxtest::addModel(*project, writeNamedModel(folder, QStringLiteral("m"), QStringLiteral("mat"))));
        project->textureTypes()->at(0)->setMappedTypeName(each.name);

        PackerDialog dialog(nullptr);
        auto* label = dialog.findChild<QLabel*>();
        ASSERT_TRUE(label);
        QStringList texts;
        QStringList seen;
        // Queued behind the dialog's own slot, which has shown the text by then.
        QObject::connect(
            &dialog, &PackerDialog::progress, &dialog,
            [&](int, const QString& text) {
                texts.append(text);
                seen.append(vxtest::seenText(label));
            },
            Qt::QueuedConnection);
        bool ended = false;
        QObject::connect(&dialog, &PackerDialog::runEnded, &dialog, [&ended] { ended = true; });
        dialog.pack(project);
        ASSERT_TRUE(QTest::qWaitFor([&ended] { return ended; }, 120000));
        ASSERT_TRUE(dialog.report().has_value()) << dialog.failure().value_or(QString()).toStdString();

        const QStringList written = QDir(QDir(folder).filePath(QStringLiteral("out/textures"))).entryList(QDir::Files);
        ASSERT_EQ(written.size(), 1);
        if (each.name == QStringLiteral("Gl&lt;ow")) {
            EXPECT_EQ(written.first(), QStringLiteral("000-Gl&lt;ow.png"));
        }
        const QStringList exporting = texts.filter(QStringLiteral("Exporting textures... ("));
        ASSERT_FALSE(exporting.isEmpty()) << texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(
            exporting.first().startsWith(QStringLiteral("Exporting textures... (1/1 %1, ").arg(shown(written.first()))))
            << exporting.first().toStdString();
        EXPECT_EQ(seen.join(QLatin1Char('\n')), texts.join(QLatin1Char('\n')));
    }
}

} // namespace
