// The texture card widgets over the public fixtures: texts, size, the preview's pixels for a known, a
// wide and a missing texture, the UV outlines of a mesh, the hover frame, and real drops of files.
#include "CentreTestSupport.h"
#include "ChildProcesses.h"
#include "CostlyDrawings.h"
#include "ModalScript.h"

#include "app/centre/AddTextureWidget.h"
#include "app/centre/TexturePreviewWidget.h"
#include "model/project/TextureFileMapping.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/image/DrawingProcess.h"
#include "qel_tools/image/ImageCache.h"
#include "qel_tools/property/GUndoStack.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

#include <unistd.h>

using namespace vx;

using namespace centretest;

namespace {

// Shows real texture cards and judges them by the texts they report and by the pixels grabbed from
// them. Nearly all tests load a model into the fixture's project, make a card for the Albedo
// texture of its first material and wait until the preview has come. They then sample the grabbed
// image, send hover events, drop files, or point the texture's mapping elsewhere and look at the
// card and the undo stack again. Pictures are decoded off the window thread, so a change is first
// asked for and its result then awaited through the event loop.
const QString kCube = QStringLiteral("blender_cube_png/blender_cube_png.fbx");
const QString kCubeTexture = QStringLiteral("blender_cube_png/textures/cube_basecolor.png");
const QString kWood = QStringLiteral("blender_shared_material/textures/shared_wood.png");

// One loaded model in a project of its own, with cards made for its first material.
class TextureCardsTest : public ::testing::Test
{
protected:
    void SetUp() override { initStyles(); }

    // Adds a further model to the same project and points the members at it, so a test may call it
    // repeatedly, as the loop over spoilt textures does; cards made afterwards show the newest
    // model.
    void load(const QString& path)
    {
        file = vxtest::addModel(project, path);
        ASSERT_TRUE(file);
        // first() needs a list that is not empty, so a model loaded here must hold at least one
        // material and one mesh.
        material = file->scene()->allMaterials().first();
        mesh = file->scene()->meshes().first();
    }

    // The meshes are those whose UV polygons are outlined over the preview; the default gives a
    // plain card. It returns once loading has ended, so the caller can grab at once, and the
    // caller owns the card.
    std::unique_ptr<TexturePreviewWidget> card(const QList<Mesh*>& meshes = {})
    {
        auto widget = std::make_unique<TexturePreviewWidget>(nullptr, material, QStringLiteral("Albedo"), meshes);
        // Away from the pointer, which would hover it while the test waits.
        widget->move(400, 400);
        widget->show();
        // A picture the image cache does not hold is decoded on the pool, which a loaded machine may keep
        // busy for longer than Qt's default wait of 5 s.
        EXPECT_TRUE(QTest::qWaitFor([&widget] { return !widget->isLoadingPreview(); }, 120000));
        return widget;
    }

    // Straight-line distance in RGB with alpha left out: 0 for equal colours, about 441 from black
    // to white. Yellow (255, 255, 0) is about 220 from dark grey (128, 128, 128), so a limit of
    // 120 takes in softened edges of yellow text but not the grey ground.
    static double distance(QColor a, QColor b)
    {
        return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
    }

    // Being a member, the project outlives the cards, which are locals of the tests and show its
    // material.
    Project project;
    // These three are null until load() has run and point into the loaded model, which the project
    // holds.
    GraphicsModelFile* file = nullptr;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
};

TEST_F(TextureCardsTest, ACardShowsItsTextureFileTypeSizeAndPixels)
{
    load(vxtest::fixturePath(kCube));
    const auto widget = card();
    EXPECT_EQ(widget->title(), QStringLiteral("cube_basecolor.png"));
    EXPECT_EQ(widget->subtitle(), QStringLiteral("Albedo, 128x128"));
    EXPECT_EQ(widget->toolTip(), vxtest::fixturePath(kCubeTexture));
    // The height depends on the two fonts of the machine, so it is worked out here and not written
    // as one number.
    EXPECT_EQ(widget->size(),
              QSize(256, QFontMetrics(widget->font()).height() + QFontMetrics(WidgetStyles::SmallFont).height() + 271));

    // 128 texels over 256 pixels: each texel covers a 2 x 2 block.
    const QImage texture(vxtest::fixturePath(kCubeTexture));
    const QImage shown = widget->grab().toImage();
    // The steps are odd, so the samples fall on both halves of the 2 x 2 blocks: x = 5 is the
    // right half of texel 2, x = 34 the left half of texel 17.
    for (int y = 5; y < 250; y += 31) {
        for (int x = 5; x < 250; x += 29)
            ASSERT_EQ(shown.pixelColor(x, y), texture.pixelColor(x / 2, y / 2)) << x << "," << y;
    }
}

TEST_F(TextureCardsTest, AWideTextureKeepsItsAspectOverTheCrossHatchedGround)
{
    load(vxtest::fixturePath(QStringLiteral("blender_shared_material/blender_shared_material.fbx")));
    const auto widget = card();
    EXPECT_EQ(widget->subtitle(), QStringLiteral("Albedo, 128x64"));
    const QImage texture(vxtest::fixturePath(kWood));
    const QImage shown = widget->grab().toImage();
    // 128x64 texels fill the width at twice their size, so the picture takes rows 0 to 127 and row
    // 101 shows texel row 50.
    for (int x = 5; x < 250; x += 23)
        EXPECT_EQ(shown.pixelColor(x, 101), texture.pixelColor(x / 2, 50)) << x;
    // Below the picture only the white ground and the grey grid show.
    for (int y = 130; y < 256; y += 7) {
        for (int x = 3; x < 253; x += 11) {
            const QColor colour = shown.pixelColor(x, y);
            // The colours must match exactly: a blend at the picture's lower edge or a softened
            // grid line would fail here.
            ASSERT_TRUE(colour == QColor(Qt::white) || colour == QColor(Qt::gray)) << x << "," << y;
        }
    }
}

TEST_F(TextureCardsTest, AMissingTextureShowsFileNotFoundAndTheSelectIconOnHover)
{
    // The texture is removed from a copy, which leaves the shared fixture whole for other tests.
    FixtureCopy copy(QStringLiteral("blender_cube_png"));
    ASSERT_TRUE(QFile::remove(copy.path(QStringLiteral("textures/cube_basecolor.png"))));
    load(copy.path(QStringLiteral("blender_cube_png.fbx")));
    const auto widget = card();
    EXPECT_EQ(widget->title(), QStringLiteral("cube_basecolor.png"));
    // Without a picture there are no dimensions to add, so the map's name stands alone.
    EXPECT_EQ(widget->subtitle(), QStringLiteral("Albedo"));

    const QImage resting = widget->grab().toImage();
    // A missing texture has a plain dark grey ground, not the white one with a grid; the middle
    // and a far corner stand for the whole.
    EXPECT_EQ(resting.pixelColor(128, 128), QColor(Qt::darkGray));
    EXPECT_EQ(resting.pixelColor(250, 250), QColor(Qt::darkGray));
    // The box in the top left corner holds the yellow words.
    const QRect box(0, 0, QFontMetrics(widget->font()).boundingRect(QStringLiteral("File not found!")).width() + 15,
                    QFontMetrics(widget->font()).height() + 15);
    // Counts pixels near yellow instead of comparing glyphs, as fonts differ between machines. The
    // outermost rows and columns of the box are left out.
    int yellow = 0;
    for (int y = box.top() + 2; y < box.bottom(); ++y) {
        for (int x = box.left() + 2; x < box.right(); ++x)
            yellow += distance(resting.pixelColor(x, y), Qt::yellow) < 120 ? 1 : 0;
    }
    EXPECT_GT(yellow, 10);

    // Sent straight to the widget, so the hover does not depend on where the real pointer is;
    // sendEvent() returns after delivery, and the next grab shows the result.
    QEnterEvent enter(QPointF(128, 128), QPointF(128, 128), QPointF(128, 128));
    QCoreApplication::sendEvent(widget.get(), &enter);
    const QImage hovered = widget->grab().toImage();
    int changed = 0;
    // Takes 32 x 32 = 1024 samples from the middle of the preview; more than 20 must differ from
    // the resting picture.
    for (int y = 64; y < 192; y += 4) {
        for (int x = 64; x < 192; x += 4)
            changed += hovered.pixelColor(x, y) != resting.pixelColor(x, y) ? 1 : 0;
    }
    EXPECT_GT(changed, 20) << "the select icon is drawn over the preview";
}

TEST_F(TextureCardsTest, ATextureThatIsThereButGivesNoPictureShowsTheLoadersCause)
{
    const struct
    {
        const char* name;
        // Gets the path of the copied texture and damages the file there. It returns nothing
        // because the ASSERT macros can stand only in functions that return void.
        std::function<void(const QString&)> spoil;
        QString shown;
    } cases[] = {
        {"missing", [](const QString& texture) { ASSERT_TRUE(QFile::remove(texture)); },
         QStringLiteral("File not found!")},
        {"garbage",
         [](const QString& texture) {
             QFile file(texture);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("these bytes are no picture at all");
         },
         QStringLiteral("Failed to decode file: cube_basecolor.png: not an image of a known format")},
        {"cut to half its length",
         [](const QString& texture) {
             // A PNG has 8 bytes of signature and 25 of IHDR chunk, so the next chunk begins at
             // byte 33; the cut at byte 361 falls inside it.
             QFile file(texture);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.resize(file.size() / 2));
         },
         QStringLiteral("Failed to decode file: cube_basecolor.png: the PNG data is cut short: the file ends at byte "
                        "361, inside its IDAT chunk that begins at byte 33")},
        {"a chunk broken",
         [](const QString& texture) {
             QFile file(texture);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // The chunk at byte 33 has its length in bytes 33 to 36 and its type in 37 to 40.
             // Zeros from byte 40 on spoil the last letter of IDAT, hence "IDA[00]" in the
             // message.
             ASSERT_TRUE(file.seek(40));
             file.write(QByteArray(20, '\0'));
         },
         QStringLiteral("Failed to decode file: cube_basecolor.png: the PNG data is damaged in the chunk at byte 33: "
                        "IDA[00]: invalid chunk type")},
        {"a JPEG whose scan is overwritten, its markers whole",
         [](const QString& texture) {
             // The JPEG goes under the .png name, and the expected message speaks of JPEG data:
             // the format is told from the contents.
             QByteArray bytes;
             QBuffer buffer(&bytes);
             ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
             ASSERT_TRUE(QImage(texture).save(&buffer, "JPEG", 90));
             // Of 2713 bytes, 1356 to 1455 are overwritten, and the fault is reported at byte
             // 1397, within them. The remainder by 255 is at most 254, so no 0xFF byte, which
             // would begin a marker, is written. Another quality or source picture would change
             // the numbers in the expected text.
             for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 100; ++i)
                 bytes[i] = char(i * 37 % 255);
             QFile file(texture);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(bytes);
         },
         QStringLiteral("Failed to decode file: cube_basecolor.png: the JPEG data is damaged: Corrupt JPEG data: bad "
                        "Huffman code (found by byte 1397 of 2713)")},
        {"folder", [](const QString& texture) { ASSERT_TRUE(QFile::remove(texture) && QDir().mkpath(texture)); },
         QStringLiteral("Failed to open file: cube_basecolor.png: a folder, not a file")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so none starts from a file that another has spoilt.
        FixtureCopy copy(QStringLiteral("blender_cube_png"));
        // Spoilt before the model is loaded, so the load and the card both meet the damaged file.
        c.spoil(copy.path(QStringLiteral("textures/cube_basecolor.png")));
        load(copy.path(QStringLiteral("blender_cube_png.fbx")));
        const auto widget = card();
        EXPECT_EQ(widget->failureText(), c.shown) << widget->failureText().toStdString();
        EXPECT_EQ(widget->subtitle(), QStringLiteral("Albedo"));
        // The words are drawn in yellow over the grey preview, wrapped within it: the last of their lines
        // is there too.
        const QImage shown = widget->grab().toImage();
        const QFontMetrics metrics(widget->font());
        // Measures the message wrapped to a width of 241 pixels, which tells where its last line
        // should lie on the card.
        const QRect words = metrics.boundingRect(QRect(0, 0, 241, 241), Qt::TextWordWrap, c.shown);
        int yellowInLastLine = 0;
        // With a line height of 17 and three lines, words.height() is 51 and the rows searched are
        // 39 to 60. Text that was cut off or left unwrapped would put no yellow there.
        for (int y = words.height() - metrics.height() + 5; y < words.height() + 10; ++y) {
            for (int x = 5; x < words.width() + 5; ++x)
                yellowInLastLine += distance(shown.pixelColor(x, y), Qt::yellow) < 120 ? 1 : 0;
        }
        EXPECT_GT(yellowInLastLine, 10);
    }
}

TEST_F(TextureCardsTest, TheSelectedMeshsUvPolygonsAreOutlinedInYellow)
{
    load(vxtest::fixturePath(kCube));
    // The temporary card lives until the end of the statement, long enough for the image to be
    // taken from it.
    const QImage plain = card()->grab().toImage();
    const QImage outlined = card({mesh})->grab().toImage();
    // Blender's default cube: a face spans u 0.375..0.625, v 0.75..1, so 96..160 x 192..256 pixels.
    for (const QPoint& onEdge : {QPoint(160, 224), QPoint(128, 192), QPoint(96, 224)}) {
        // Starts above the largest possible distance, so the first sample replaces it.
        double before = 1e9;
        double after = 1e9;
        // A line on x = 160 may be drawn in column 160 or 159, and likewise for rows, so the pixel
        // nearest to yellow of the point, its left and its upper neighbour counts.
        for (const QPoint& p : {onEdge, onEdge - QPoint(1, 0), onEdge - QPoint(0, 1)}) {
            before = std::min(before, distance(plain.pixelColor(p), Qt::yellow));
            after = std::min(after, distance(outlined.pixelColor(p), Qt::yellow));
        }
        // Measured against the same pixels without outlines: a distance of 200 must fall below
        // 140. Softened lines need not be pure yellow to pass.
        EXPECT_LT(after, before * 0.7) << onEdge.x() << "," << onEdge.y();
    }
    // Away from every polygon nothing changes.
    EXPECT_EQ(outlined.pixelColor(128, 224), plain.pixelColor(128, 224));
    // This point lies outside the polygons; the one before it lies inside a face and shows that
    // faces are outlined, not filled.
    EXPECT_EQ(outlined.pixelColor(20, 20), plain.pixelColor(20, 20));
}

TEST_F(TextureCardsTest, OutlinesOverAMissingTextureAreLightGrey)
{
    FixtureCopy copy(QStringLiteral("blender_cube_png"));
    ASSERT_TRUE(QFile::remove(copy.path(QStringLiteral("textures/cube_basecolor.png"))));
    load(copy.path(QStringLiteral("blender_cube_png.fbx")));
    const QImage shown = card({mesh})->grab().toImage();
    // The edge at x = 160 may be drawn on either side, so the lighter of the two columns is taken
    // as the line.
    const QColor edge = shown.pixelColor(160, 224).lightness() > shown.pixelColor(159, 224).lightness()
                            ? shown.pixelColor(160, 224)
                            : shown.pixelColor(159, 224);
    // A softened line mixes light grey with the dark ground, so its lightness lies above the one
    // and at most at the other.
    EXPECT_GT(edge.lightness(), QColor(Qt::darkGray).lightness());
    EXPECT_LE(edge.lightness(), QColor(Qt::lightGray).lightness());
    // Equal red and blue rule out the yellow used over a picture, whose blue is 0.
    EXPECT_EQ(edge.red(), edge.blue());
}

TEST_F(TextureCardsTest, HoverDrawsTheYellowFrame)
{
    load(vxtest::fixturePath(kCube));
    const auto widget = card();
    // One pixel in from the left and lower edges, below the 256 rows of the preview, so the
    // picture's colours play no part.
    const QPoint corner(1, widget->height() - 2);
    EXPECT_GT(distance(widget->grab().toImage().pixelColor(corner), Qt::yellow), 100);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(widget.get(), &enter);
    EXPECT_EQ(widget->grab().toImage().pixelColor(corner), QColor(Qt::yellow));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget.get(), &leave);
    EXPECT_GT(distance(widget->grab().toImage().pixelColor(corner), Qt::yellow), 100);
}

TEST_F(TextureCardsTest, DroppingOneImagePointsTheTextureAtItAsOneUndoStep)
{
    load(vxtest::fixturePath(kCube));
    const auto widget = card();
    GUndoStack* stack = project.undoStack();
    // Counted after loading, so the check below sees just the step that the drop adds.
    const int steps = stack->count();
    const QString wood = vxtest::fixturePath(kWood);

    ASSERT_TRUE(dragAndDrop(widget.get(), {wood}));
    // The dropped file is checked on the pool before the texture points at it, so the title
    // changes some time after the drop returns.
    QTRY_COMPARE(widget->title(), QStringLiteral("shared_wood.png"));
    EXPECT_EQ(widget->subtitle(), QStringLiteral("Albedo, 128x64"));
    EXPECT_EQ(widget->texture()->fileMapping()->mappedFileName(), wood);
    EXPECT_EQ(stack->count(), steps + 1);
    EXPECT_EQ(stack->undoText(), QStringLiteral("change texture file name"));

    stack->undo();
    EXPECT_EQ(widget->texture()->fileName(false), vxtest::fixturePath(kCubeTexture));
}

TEST_F(TextureCardsTest, AnUndecodableImageIsReportedAndChangesNothing)
{
    FixtureCopy copy(QStringLiteral("blender_cube_png"));
    const QString broken = copy.path(QStringLiteral("broken.png"));
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("this is not a picture");
    // Closing writes out what QFile still buffers; the drop must find the bytes on disk.
    out.close();
    load(vxtest::fixturePath(kCube));
    const auto widget = card();
    const int steps = project.undoStack()->count();

    // Another project window, whose menus the box leaves usable.
    vxtest::WindowWithMenu other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    bool otherUsable = false;

    vxtest::SeenMessageBox seen;
    vxtest::ModalScript script;
    // Set up before the drop, so that the answer is ready when the box opens. The step also tries
    // the other window's menu while the box is up, then clicks Ok.
    script.then(vxtest::checkingOtherWindow(&other, &otherUsable, vxtest::clickMessageBox(QMessageBox::Ok, &seen)));
    ASSERT_TRUE(dragAndDrop(widget.get(), {broken}));
    // The drop itself is accepted; the failure shows once the contents have been read, so the box
    // is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&script] { return script.answered() == 1; }));
    EXPECT_EQ(seen.text, QStringLiteral("Loading texture failed"));
    EXPECT_EQ(seen.title, QStringLiteral("Error"));
    EXPECT_EQ(seen.parent, widget.get()) << "over the card's own window";
    // Window modality blocks the card's own window and leaves the other one usable, which
    // otherUsable confirms.
    EXPECT_EQ(seen.modality, Qt::WindowModal);
    EXPECT_TRUE(otherUsable);
    EXPECT_EQ(seen.informativeText, QStringLiteral("Cannot read image data from ") + broken + QLatin1Char('\n'));
    EXPECT_EQ(project.undoStack()->count(), steps);
    EXPECT_EQ(widget->title(), QStringLiteral("cube_basecolor.png"));
}

TEST_F(TextureCardsTest, SeveralImagesGoToTheViewAndOtherFilesAreRefused)
{
    load(vxtest::fixturePath(kCube));
    const auto widget = card();
    QSignalSpy several(widget.get(), &TexturePreviewWidget::multipleFilesDropped);
    const QStringList images{vxtest::fixturePath(kWood), vxtest::fixturePath(kCubeTexture),
                             vxtest::fixturePath(QStringLiteral("blender_multi_material/textures/mm_red.png"))};
    const int steps = project.undoStack()->count();

    ASSERT_TRUE(dragAndDrop(widget.get(), images));
    // wait() counts emissions made while it waits, so this holds only if the signal comes after
    // dragAndDrop() has returned.
    ASSERT_TRUE(several.wait());
    EXPECT_EQ(several.first().first().toStringList(), images);
    EXPECT_EQ(project.undoStack()->count(), steps);

    // Made after the first drop, so it records the refused FBX file alone. The short wait gives a
    // late signal time to arrive.
    QSignalSpy dropped(widget.get(), &TextureWidgetBase::filesDropped);
    EXPECT_FALSE(dragAndDrop(widget.get(), {vxtest::fixturePath(kCube)}));
    EXPECT_FALSE(dropped.wait(50));
}

TEST_F(TextureCardsTest, TheAddCardReportsClicksAndDroppedImages)
{
    AddTextureWidget add(nullptr);
    add.show();
    QSignalSpy clicked(&add, &TextureWidgetBase::clicked);
    QSignalSpy dropped(&add, &TextureWidgetBase::filesDropped);
    QTest::mouseClick(&add, Qt::LeftButton, Qt::NoModifier, QPoint(128, 128));
    // The right click must not count, so the spy holds one click after two presses.
    QTest::mouseClick(&add, Qt::RightButton, Qt::NoModifier, QPoint(128, 128));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(add.title().isEmpty());
    EXPECT_TRUE(add.subtitle().isEmpty());

    ASSERT_TRUE(dragAndDrop(&add, {vxtest::fixturePath(kWood)}));
    ASSERT_TRUE(dropped.wait());
    EXPECT_EQ(dropped.first().first().toStringList(), QStringList{vxtest::fixturePath(kWood)});
}

} // namespace

// A texture mapped to another file, or whose file changed on disk, is decoded on the pool: the card
// shows no size until the picture comes back through the event loop (decoded on the window thread, it
// would be there at once). A dropped file is checked there too before the texture points at it.
TEST_F(TextureCardsTest, ChangedTexturesAreDecodedOffTheWindowThread)
{
    FixtureCopy copy(QStringLiteral("blender_shared_material"));
    load(vxtest::fixturePath(kCube));
    const auto widget = card();
    const QString wood = copy.path(QStringLiteral("textures/shared_wood.png"));
    const QString other = copy.path(QStringLiteral("textures/other.png"));
    // The same picture under a second name: the title tells the two apart while the size stays
    // 128x64.
    ASSERT_TRUE(QFile::copy(wood, other));

    // Set on the mapping directly, so the card is asked by hand to look again.
    widget->texture()->fileMapping()->setMappedFileName(wood);
    widget->updatePreview();
    EXPECT_EQ(widget->title(), QStringLiteral("shared_wood.png"));
    EXPECT_EQ(widget->subtitle(), QStringLiteral("Albedo"));
    // No event loop runs between updatePreview() and these checks, so a result from the pool
    // cannot have reached the card yet, however fast the decode.
    EXPECT_TRUE(widget->isLoadingPreview());
    QTRY_COMPARE(widget->subtitle(), QStringLiteral("Albedo, 128x64"));

    ASSERT_TRUE(dragAndDrop(widget.get(), {other}));
    QTRY_COMPARE(widget->title(), QStringLiteral("other.png"));
    QTRY_COMPARE(widget->subtitle(), QStringLiteral("Albedo, 128x64"));
    EXPECT_EQ(widget->texture()->fileMapping()->mappedFileName(), other);

    // Rewritten on disk as a square picture: the cache drops it, the view asks the card again.
    QImage square(32, 32, QImage::Format_RGB32);
    square.fill(Qt::red);
    ASSERT_TRUE(square.save(other, "PNG"));
    QFile rewritten(other);
    ASSERT_TRUE(rewritten.open(QIODevice::ReadWrite));
    // A time one minute ahead differs from the earlier file's even when the rewrite follows within
    // the same clock tick.
    ASSERT_TRUE(rewritten.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    rewritten.close();
    // Must come before updatePreview(), or the card could be given the picture still held for this
    // path.
    ImageCache::instance()->validateCache();
    widget->updatePreview();
    EXPECT_EQ(widget->subtitle(), QStringLiteral("Albedo"));
    QTRY_COMPARE(widget->subtitle(), QStringLiteral("Albedo, 32x32"));
}

// A card that goes while its texture is decoded on the pool ends the decode: the program waits for the
// pool as it ends. Unstopped, the drawing here is drawn for its whole 15 s of processor time. The card
// goes once the drawing program has drawn for a while, and the program's end shows what ended it: it
// took far less processor time than its limit. The end is waited for, however busy the machine.
TEST_F(TextureCardsTest, ACardThatGoesEndsTheDecodeOfItsTexture)
{
    const QTemporaryDir folder;
    const QString drawing = folder.filePath(QStringLiteral("costly.svg"));
    QFile file(drawing);
    const QByteArray bytes = vxtest::drawingWhoseCostHidesInReuse("glyphs");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    load(vxtest::fixturePath(kCube));
    // Made over the cheap cube texture, because card() waits for its preview to finish; the costly
    // drawing is set afterwards.
    auto widget = card();
    widget->texture()->fileMapping()->setMappedFileName(drawing);
    widget->updatePreview();
    // Must stay well below half of the drawing's limit: with 15 s that half is 7500 ms, which
    // leaves 6500 ms for the stop to take effect.
    constexpr qint64 kDrawnBeforeGoingMs = 1000;
    vxtest::DrawingProgramWatch program(::getpid());
    // Waits for processor time the drawing has really used, so the card goes in the middle of the
    // work and not before it has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.milliseconds() >= kDrawnBeforeGoingMs; }, 120000));
    EXPECT_TRUE(widget->isLoadingPreview());

    widget.reset();
    // A guard against a hang alone: its limit would have ended the drawing long before.
    EXPECT_TRUE(QTest::qWaitFor([&] { return program.ended(); }, 120000));
    // Half the limit separates the two endings: a drawing left to run would have used about 15000
    // ms.
    EXPECT_LT(program.milliseconds(), qint64(QtUniversalImageLoader::kDrawingCpuSeconds) * 1000 / 2);
}
