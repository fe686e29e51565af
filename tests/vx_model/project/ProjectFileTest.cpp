/*
 * Checks how a project goes to disk and comes back: the XML text written, the paths it stores, the
 * refusal of bad input, and what survives a failed save. The usual path builds a Project in
 * memory, sets its filename without undo, saves it through DataModelWriter, reads it back with
 * DataModelReader and compares values or bytes. Tests of bad input skip the writer and put
 * hand-made bytes on disk with put() and projectWithBody(), then compare the text errorOf()
 * returns. The filename must be set before a save, since stored paths are made relative to its
 * folder. Files live in a QTemporaryDir per test, so the tests share no state on disk.
 */
#include "ProjectTestSupport.h"

#include "model/project/CustomTexture.h"
#include "model/project/DataModelReader.h"
#include "model/project/OutputSettings.h"
#include "model/project/TextureFileMapping.h"
#include "model/project/TextureTypeMapping.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/XmlTools.h"
#include "qel_tools/property/PropertyLeaves.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

using namespace projecttest;

namespace {

// Makes missing parent folders first, so a test may name a deep path at once. WriteOnly truncates,
// so a second call for the same path replaces the old content. It returns void because ASSERT_TRUE
// leaves by a plain return; that ends this helper, not the test that called it.
void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Turns a thrown Error into its text so that a test can compare it. When nothing is thrown it
// returns "<no error>", which makes a missing refusal show up as a readable mismatch. Exceptions
// of other types pass through and fail the test in GoogleTest.
QString errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.toString();
    }
    return QStringLiteral("<no error>");
}

QByteArray projectWithBody(const QByteArray& body)
{
    return "<?xml version=\"1.0\"?>\n<vellumix3d_project version=\"1.0\" vx3d_version=\"1.1.0\">" + body
           + "</vellumix3d_project>\n";
}

} // namespace

// Pins the whole text of a project nobody has filled in, so a change of member order, indentation,
// default value or version shows here. Empty members are still written, as self-closing elements,
// and the project's own name is stored relative to its folder, hence the bare "new.vx3d".
TEST(ProjectFile, NewProjectIsWrittenInMemberOrderWithBothVersions)
{
    QTemporaryDir temp;
    Project project;
    project.filename()->setValueWithoutUndoAndAnnounceChange(GFileName(temp.filePath(QStringLiteral("new.vx3d"))));
    DataModelWriter().writeToFile(&project);
    EXPECT_EQ(contentOf(temp.filePath(QStringLiteral("new.vx3d"))).toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<vellumix3d_project version=\"1.0\" vx3d_version=\"1.1.0\">\n"
              "    <preset_collections/>\n"
              "    <filename>new.vx3d</filename>\n"
              "    <model_files/>\n"
              "    <texture_files/>\n"
              "    <custom_textures/>\n"
              "    <texture_types/>\n"
              "    <output_settings>\n"
              "        <output_directory/>\n"
              "        <image_format>png</image_format>\n"
              "        <image_quality>80</image_quality>\n"
              "        <max_texture_size>2048</max_texture_size>\n"
              "        <mesh_distance>8</mesh_distance>\n"
              "        <embed_media>false</embed_media>\n"
              "    </output_settings>\n"
              "</vellumix3d_project>\n");
}

// Saving must be stable: reading a file and writing it again, with or without its models loaded,
// may not change a byte.
TEST(ProjectFile, SeveralModelsSaveReloadAndSaveAgainByteIdentically)
{
    QTemporaryDir temp;
    // The "projects" folder does not exist yet, so the save has to make it.
    const QString path = temp.filePath(QStringLiteral("projects/scene.vx3d"));
    Project project;
    for (const char* name : {"blender_cube_png", "blender_multi_material", "blender_pbr_channels"})
        ASSERT_NE(vxtest::addModel(project, vxtest::fixtureModel(QString::fromLatin1(name))), nullptr) << name;
    // Guards the comparison below: with empty lists the byte check would say nothing about
    // mappings. Loading the models has filled both lists.
    ASSERT_GT(project.textureFiles()->count(), 0);
    ASSERT_GT(project.textureTypes()->count(), 0);
    OutputSettings* settings = project.outputSettings();
    // These four values differ from the defaults (png, 2048, false, no folder), so a setting that
    // was not stored cannot pass unnoticed as its default.
    settings->setOutputDirectory(temp.filePath(QStringLiteral("out")));
    settings->setImageFormat(QStringLiteral("tga"));
    settings->setMaxTextureSize(4096);
    settings->setEmbedMedia(true);
    project.filename()->setValueWithoutUndoAndAnnounceChange(GFileName(path));
    DataModelWriter().writeToFile(&project);
    const QByteArray first = contentOf(path);
    // The output folder lies beside "projects", not in it, so its stored name climbs one level:
    // from <temp>/projects, <temp>/out becomes ../out.
    EXPECT_TRUE(first.contains("<output_directory>../out</output_directory>"));

    QSharedPointer<Project> read = DataModelReader().readFromFile(path);
    // The reader takes the canonical path as the name, so the comparison has to resolve links too,
    // as the temporary folder itself may be reached through one.
    EXPECT_EQ(read->filename()->value(), QFileInfo(path).canonicalFilePath());
    // Filling the project from the file must not count as an edit by the user.
    EXPECT_TRUE(read->undoStack()->isClean());
    ASSERT_EQ(read->graphicsModelFiles(true).size(), 3);
    EXPECT_TRUE(read->graphicsModelFiles(false).isEmpty()) << "reading loads no model";
    EXPECT_EQ(read->graphicsModelFiles(true).at(1)->filename(false),
              vxtest::fixtureModel(QStringLiteral("blender_multi_material")));
    EXPECT_EQ(read->outputSettings()->imageFormat(), QStringLiteral("tga"));
    // No filename is set before this save: the project keeps the one the reader gave it.
    DataModelWriter().writeToFile(read.data());
    EXPECT_EQ(contentOf(path).toStdString(), first.toStdString());

    // Loading the models of the read project finds every mapping present and adds nothing.
    for (GraphicsModelFile* file : read->graphicsModelFiles(true))
        ASSERT_TRUE(file->load(file->filename(false)));
    // A mapping added by the load would leave a command on the undo stack. The save after it also
    // catches an entry that was added without one.
    EXPECT_EQ(read->undoStack()->count(), 0);
    DataModelWriter().writeToFile(read.data());
    EXPECT_EQ(contentOf(path).toStdString(), first.toStdString());
}

// Covers both directions: a save turns absolute names into relative ones, and a read resolves them
// against the folder of the file being read, not the folder it was once saved in.
TEST(ProjectFile, PathsAreStoredRelativeToTheProjectFolder)
{
    QTemporaryDir temp;
    Project project;
    // Adds a model file by name alone. Nothing is loaded, so the names need not exist on disk.
    auto add = [&](const QString& modelPath) {
        auto* file = new GraphicsModelFile(&project);
        file->filenameProp()->setValueWithoutUndoAndAnnounceChange(GFileName(modelPath));
        project.graphicsModelFilesProp()->addWithoutUndo(file);
    };
    // One model lies in the project's folder p and is stored by its bare name; the other lies in a
    // sibling folder and needs "../" to be reached.
    add(temp.filePath(QStringLiteral("p/chair.fbx")));
    add(temp.filePath(QStringLiteral("models/table.fbx")));
    const QByteArray bytes = projectBytes(project, temp.filePath(QStringLiteral("p/room.vx3d")));
    EXPECT_TRUE(bytes.contains("<filename>chair.fbx</filename>"));
    EXPECT_TRUE(bytes.contains("<filename>../models/table.fbx</filename>"));

    // The folder moved as a whole: the models are found beside the file read.
    const QString moved = temp.filePath(QStringLiteral("elsewhere/deeper/p/room.vx3d"));
    // Only the project file is put at the new place, without its models, as the read resolves
    // names and opens no model. From elsewhere/deeper/p, "../models/table.fbx" leads to
    // elsewhere/deeper/models/table.fbx.
    put(moved, bytes);
    QSharedPointer<Project> read = DataModelReader().readFromFile(moved);
    EXPECT_EQ(read->graphicsModelFiles(true).at(0)->filename(false),
              temp.filePath(QStringLiteral("elsewhere/deeper/p/chair.fbx")));
    EXPECT_EQ(read->graphicsModelFiles(true).at(1)->filename(false),
              temp.filePath(QStringLiteral("elsewhere/deeper/models/table.fbx")));
}

// Regression: a stored name longer than the system takes was read as the short name its text tidies to
// ("./" many times over), so that the model beside the project was loaded, and saved back under that name.
// It is read as stored, opening it is refused as too long, and a save keeps it.
TEST(ProjectFile, AStoredNameTheSystemCannotTakeIsReadAndSavedAsStored)
{
    QTemporaryDir temp;
    // This file lies where the tidied name would lead, so a reader that shortens the stored name
    // would find something that exists.
    put(temp.filePath(QStringLiteral("decoy.fbx")), "x");
    // 2100 times "./" is 4200 bytes, and "decoy.fbx" makes it 4209, past the 4096 bytes Linux
    // takes for a path. Tidied, the same text would be a mere 9 bytes.
    const QByteArray stored = QByteArray("./").repeated(2100) + "decoy.fbx";
    const QString path = temp.filePath(QStringLiteral("p.vx3d"));
    put(path, projectWithBody("<model_files><model_file><filename>" + stored
                              + "</filename></model_file></model_files><output_settings><output_directory>"
                              + QByteArray("./").repeated(2100) + "o13</output_directory></output_settings>"));
    QSharedPointer<Project> read = DataModelReader().readFromFile(path);
    ASSERT_EQ(read->graphicsModelFiles(true).size(), 1);
    const QString model = read->graphicsModelFiles(true).at(0)->filename(false);
    // The folder is put in front of the stored text and nothing else is done to it; the "./" parts
    // have to be there still.
    EXPECT_EQ(model, temp.path() + QLatin1Char('/') + QString::fromLatin1(stored));
    EXPECT_TRUE(Project::whyNotProjectFile(model).startsWith(QLatin1String("File name too long")))
        << model.left(100).toStdString();
    // The output folder goes by the same rule. A tidied name would end in "/o13" without the dot
    // before it.
    EXPECT_TRUE(read->outputSettings()->outputDirectory().endsWith(QStringLiteral("./o13")));
    const QByteArray saved = projectBytes(*read, path);
    EXPECT_TRUE(saved.contains(stored + "</filename>"));
    // Looks for the short name right after the opening tag; the long name also ends in
    // "decoy.fbx", but has "./" there.
    EXPECT_FALSE(saved.contains("<filename>decoy.fbx</filename>"));
}

// Regression: a project in a folder whose name is bytes that are not UTF-8, read through a link to that folder,
// was named by its real name decoded (U+FFFD's bytes in its place), another folder, which its next save made and
// wrote into. It keeps the name it was read by, and a save writes it where it was read. A link to a project of
// such a name is refused by the read and by a save, naming it escaped: no text names the folder its names are
// taken from.
TEST(ProjectFile, AProjectInAFolderWhoseNameIsNotUtf8IsSavedWhereItLiesAndALinkToSuchANameIsRefused)
{
    QTemporaryDir temp;
    // Paths are built as bytes from here on, because a QString cannot hold the folder's name: the
    // byte 0xFF is not valid in UTF-8 and would be decoded to U+FFFD.
    const QByteArray t = QFile::encodeName(temp.path()) + '/';
    // The literal is split after \xFF since a hex escape takes in as many hex digits as follow,
    // and the "d" of "dir" is one.
    const QByteArray folder = t
                              + "\xFF"
                                "dir";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    // Removes the project and its folder by their raw bytes, the file first as rmdir takes only an
    // empty folder. Declared after temp, the guard runs before the temporary folder is removed,
    // also when an ASSERT leaves the test early.
    const auto removeFolder = qScopeGuard([&] {
        ::unlink((folder + "/p.vx3d").constData());
        ::rmdir(folder.constData());
    });
    // The target is relative, so "lf" leads to the folder beside it. Through this link the folder
    // has a name that text can hold.
    ASSERT_EQ(::symlink("\xFF"
                        "dir",
                        (t + "lf").constData()),
              0);
    // This link leads to the project file itself, which is written further down; symlink does not
    // ask that its target exists.
    ASSERT_EQ(::symlink("\xFF"
                        "dir/p.vx3d",
                        (t + "p.vx3d").constData()),
              0);
    const QString throughFolder = temp.filePath(QStringLiteral("lf/p.vx3d"));
    put(throughFolder,
        projectWithBody("<model_files><model_file><filename>m.fbx</filename></model_file></model_files>"));
    const QSharedPointer<Project> read = DataModelReader().readFromFile(throughFolder);
    // Here the name stays the one the read was given, unlike the canonical path expected
    // elsewhere: resolving the link would give the name that cannot be decoded.
    EXPECT_EQ(read->filename()->value().path().toStdString(), throughFolder.toStdString());
    ASSERT_EQ(read->graphicsModelFiles(true).size(), 1);
    EXPECT_EQ(read->graphicsModelFiles(true).at(0)->filename(false), temp.filePath(QStringLiteral("lf/m.fbx")));
    DataModelWriter().writeToFile(read.data());
    EXPECT_TRUE(contentOf(throughFolder).contains("<filename>m.fbx</filename>"));
    // The folder with U+FFFD in its name is a different one from the folder of byte 0xFF, so its
    // presence would show that the save went to the decoded name.
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("\uFFFDdir"))))
        << "a folder of the decoded name was made";

    const QString link = temp.filePath(QStringLiteral("p.vx3d"));
    // Both actions run while the list is built: a read through the file link, then a save of the
    // valid project under that link's name. Each must give the same refusal, with the byte written
    // as \xFF.
    for (const QString& refusal :
         {errorOf([&] { DataModelReader().readFromFile(link); }), errorOf([&] { projectBytes(*read, link); })}) {
        EXPECT_TRUE(refusal.contains(QStringLiteral("\\xFFdir/p.vx3d, a file name that is not valid UTF-8")))
            << refusal.toStdString();
    }
}

// A new project has an empty filename, so the writer has no folder to make names relative to and
// no place to write.
TEST(ProjectFile, SavingWithoutFileNameIsRefused)
{
    Project project;
    EXPECT_EQ(errorOf([&] { DataModelWriter().writeToFile(&project); }), QStringLiteral("No filename set on project"));
}

// Regression: a save that failed half-way (full disk) must not destroy the project file it replaces.
TEST(ProjectFile, FailedSaveKeepsThePreviousFile)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("kept.vx3d"));
    put(path, "previous project");
    Project project;
    project.filename()->setValueWithoutUndoAndAnnounceChange(GFileName(path));
    // Makes the text outgrow the limit set below: the filename element alone takes at least 27
    // bytes ("<filename>m0.fbx</filename>"), so 400 of them come to more than 10800 bytes against
    // 4096.
    for (int i = 0; i < 400; ++i) {
        auto* file = new GraphicsModelFile(&project);
        file->filenameProp()->setValueWithoutUndoAndAnnounceChange(
            GFileName(temp.filePath(QStringLiteral("m%1.fbx").arg(i))));
        project.graphicsModelFilesProp()->addWithoutUndo(file);
    }

    // Stands in for a full disk. Going past the file size limit raises SIGXFSZ, which by default
    // ends the process; once it is ignored, the write fails with an error the writer can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit oldLimit{};
    ::getrlimit(RLIMIT_FSIZE, &oldLimit);
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    rlimit small = oldLimit;
    small.rlim_cur = 4096; // the file is several times larger
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // errorOf() catches the exception here, so control comes back to the lines that restore limit
    // and signal handler. Both are restored before the first check, as they hold for the whole
    // process and would affect later tests.
    const QString text = errorOf([&] { DataModelWriter().writeToFile(&project); });
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(text.startsWith(QStringLiteral("Failed to write %1: ").arg(path))) << qPrintable(text);
    EXPECT_EQ(contentOf(path), QByteArray("previous project"));
    // Hidden files are listed too, so that a partly written file left beside the project would be
    // found.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.vx3d")});
}

// Table of unreadable inputs. Each row is written to the same path and read; the error must name
// that path and hold the expected reason. The rows go from broken XML over wrong values to counts
// past a limit and encodings.
TEST(ProjectFile, BadFilesGiveAnErrorNamingTheFile)
{
    // One row of the table. A new kind of refusal needs just a row here, as the loop below knows
    // nothing of the cases.
    struct Case
    {
        // Names the row in a failure message, since the rows share one file name and one loop.
        const char* what;
        // The exact bytes of the file, not text, because some rows are in UTF-16 or hold
        // characters no XML file may have.
        QByteArray content;
        const char* expected; // the message after "<path>: ", or the whole text when it names the file itself
    };
    // One item past the limit of 10000. Some rows add it behind another fault to show which comes
    // first: a document type declaration or an element with 300 attributes must be reported
    // instead of the count.
    const QByteArray tooMany = "<model_files>" + QByteArray("<model_file/>").repeated(10001) + "</model_files>";
    // The numbers expected in the limit rows follow from where counting ends. 1500000 times
    // "a<x/>" is 3000000 texts and elements, and the root makes 3000001. For attributes the root
    // has 2 and each <x> adds 2, so 4999 of them reach exactly 10000 and the next gives 10002. The
    // "cut off" row keeps 90 bytes, which end right after <model_files>; chopped(30) removes the
    // 22 bytes of the root's end tag with its line feed and 8 more, which breaks the end tag of
    // the list.
    const Case cases[] = {
        {"empty file", "", "XML parser error: "},
        {"not XML", "this is no project", "XML parser error: "},
        {"cut off", projectWithBody("<model_files><model_file>").left(90), "XML parser error: "},
        {"root in other case", "<Vellumix3D_Project/>", "is not a Vellumix3D project file"},
        {"unknown list item", projectWithBody("<model_files><mesh/></model_files>"),
         "Failed to read 'model_files' from XML!\n(Unknown list element 'mesh')"},
        {"item of another list", projectWithBody("<model_files><texture_file/></model_files>"),
         "Failed to read 'model_files' from XML!\n(cannot add 'texture_file' to list 'model_files', wrong type)"},
        {"unknown image format", projectWithBody("<output_settings><image_format>bmp</image_format></output_settings>"),
         "Enumeration type 'image_format' does not have 'bmp' element"},
        {"size not a power of two",
         projectWithBody("<output_settings><max_texture_size>1000</max_texture_size></output_settings>"),
         "Max. texture size must be a power of two, not 1000"},
        {"quality out of range", projectWithBody("<output_settings><image_quality>0</image_quality></output_settings>"),
         "Image quality must be between 1 and 100, not 0"},
        {"distance not a number",
         projectWithBody("<output_settings><mesh_distance>far</mesh_distance></output_settings>"),
         "'mesh_distance' holds 'far', which is not a whole number"},
        {"scale not finite",
         projectWithBody(
             "<texture_files><texture_file><scale_factor>nan</scale_factor></texture_file></texture_files>"),
         "'scale_factor' in 'texture_files' holds 'nan', which is not a positive number"},
        // Refused as soon as a count passes its limit: the rest of the file is not counted.
        {"too many model files",
         projectWithBody("<model_files>" + QByteArray("<model_file/>").repeated(10050) + "</model_files>"),
         "10001 model files are more than the 10000 one project may hold"},
        // Each list is counted before an item is made: an empty item of a few bytes takes kilobytes.
        {"too many texture file mappings",
         projectWithBody("<texture_files>" + QByteArray("<texture_file/>").repeated(100050) + "</texture_files>"),
         "100001 texture file mappings are more than the 100000 one project may hold"},
        {"too many custom textures",
         projectWithBody("<custom_textures>" + QByteArray("<custom_texture/>").repeated(50050) + "</custom_textures>"),
         "50001 custom textures are more than the 50000 one project may hold"},
        {"too many texture type mappings",
         projectWithBody("<texture_types>" + QByteArray("<texture_type/>").repeated(10050) + "</texture_types>"),
         "10001 texture type mappings are more than the 10000 one project may hold"},
        {"a preset collection", projectWithBody("<preset_collections><x/><y/></preset_collections>"),
         "'preset_collections' must be empty in a project of this program"},
        // Elements outside the lists, and texts, take the document's memory alike.
        {"too many nodes", projectWithBody(QByteArray("a<x/>").repeated(1500000)),
         "3000001 elements, texts and comments are more than the 3000000 a project file may hold"},
        {"too many attributes", projectWithBody(QByteArray("<x a='' b=''/>").repeated(6000)),
         "10002 attributes are more than the 10000 a project file may hold"},
        // Counted before the document is built: the fault at the end is never reached.
        {"too many model files, cut off", projectWithBody(tooMany).chopped(30),
         "10001 model files are more than the 10000 one project may hold"},
        // Refused before anything is counted or expanded.
        {"entities", "<!DOCTYPE p [<!ENTITY a 'aaaa'>]>" + projectWithBody("<filename>&a;&a;</filename>" + tooMany),
         "XML parser error: a document type declaration, whose entities could expand the text many times over "
         "(line 1)"},
        {"many attributes", "<vellumix3d_project" + QByteArray(" a=''").repeated(300) + ">" + tooMany,
         "XML parser error: an element with more than 256 attributes (line 1)"},
        // The declaration, written little-endian, names big-endian, in which the rest is written: the reader
        // would switch to it and expand the entities.
        {"byte order switched",
         QByteArray(QStringEncoder(QStringConverter::Utf16LE)(u"<?xml version=\"1.0\" encoding=\"UTF-16BE\"?>"))
             + QByteArray(QStringEncoder(QStringConverter::Utf16BE)(QString::fromUtf8(
                 "<!DOCTYPE p [<!ENTITY a 'aaaa'>]>" + projectWithBody("<filename>&a;&a;</filename>").mid(21)))),
         "XML parser error: the encoding 'UTF-16BE' declared over bytes in UTF-16LE (line 1)"},
        {"Latin-1 declared with spaces",
         "<?xml version=\"1.0\" encoding = \"ISO-8859-1\"?>"
             + projectWithBody("<filename>m\xC3\xA9.fbx</filename>").mid(21),
         "Encoding 'ISO-8859-1' is not supported in XML files, please use UTF-8"},
        {"UTF-16",
         QByteArray(QStringEncoder(QStringConverter::Utf16LE,
                                   QStringConverter::Flag::WriteBom)(QString::fromUtf8(projectWithBody("")))),
         "Encoding 'UTF-16LE' is not supported in XML files, please use UTF-8"},
        {"escape character", projectWithBody("<filename>\n\x1B</filename>"),
         "XML parser error: the character U+001B, which XML cannot hold (line 3)"},
        // A reason that quotes the file's text quotes it as it is, a place marker of QString::arg too.
        {"an encoding named with a reference that holds a place marker",
         "<?xml version=\"1.0\" encoding=\"&x%1;\"?>" + projectWithBody("").mid(21),
         "XML parser error: an encoding named with a reference ('&x%1;') (line 1)"},
    };
    QTemporaryDir temp;
    for (const Case& c : cases) {
        const QString path = temp.filePath(QStringLiteral("bad.vx3d"));
        // Replaces the content of the row before, as put() truncates.
        put(path, c.content);
        const QString text = errorOf([&] { DataModelReader().readFromFile(path); });
        EXPECT_TRUE(text.contains(path)) << c.what << ": " << qPrintable(text);
        // Tests for a part of the message: most rows give the reason without the path, and for
        // plain syntax errors just the prefix is fixed here, not the parser's own words.
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.expected))) << c.what << ": " << qPrintable(text);
    }
    const QString missing = temp.filePath(QStringLiteral("missing.vx3d"));
    // The file was never made, so the system's reason is compared in full along with the path.
    EXPECT_EQ(errorOf([&] { DataModelReader().readFromFile(missing); }),
              QStringLiteral("Failed to open file '%1': No such file or directory").arg(missing));
}

// A stop is heard among many small tokens and among a few large ones alike, and while the objects are
// made from the document.
TEST(ProjectFile, AReadToldToStopEndsAsStopped)
{
    // The document is parsed before any stop is asked for, so the stop below can be heard only
    // while objects are made from it.
    QDomDocument document;
    ASSERT_TRUE(XmlTools::parse(
        document,
        projectWithBody("<custom_textures>" + QByteArray("<custom_texture/>").repeated(100) + "</custom_textures>"),
        nullptr, nullptr, nullptr));
    std::atomic<bool> asked{true};
    // The check holds the address of the flag and looks at it anew when asked. That is why the
    // same object stops the first read and lets the second one through after the flag is cleared.
    const FlagAbortCheck stopMaking(&asked);
    // A stop ends in AbortedError, a type of its own. The path is used for names alone; no such
    // file is needed.
    EXPECT_THROW(DataModelReader().readFromDom(document, QStringLiteral("/p.vx3d"), &stopMaking), AbortedError);
    asked = false;
    EXPECT_EQ(
        DataModelReader().readFromDom(document, QStringLiteral("/p.vx3d"), &stopMaking)->customTextures()->count(),
        100);

    // Many small tokens: 5000 items, half of the 10000 a project may hold, so the read succeeds
    // once it is not stopped.
    const QByteArray models = "<model_files>" + QByteArray("<model_file/>").repeated(5000) + "</model_files>";
    // Few large tokens: 40 comments of 60007 bytes, about 2.4 MB. A stop looked for only after a
    // large number of tokens would be missed here.
    const QByteArray comments = ("<!--" + QByteArray(60000, 'c') + "-->").repeated(40);
    for (const QByteArray& body : {models, comments}) {
        // Declared before the check that points to it, so that it outlives the check. Each pass
        // starts with the stop already asked for.
        std::atomic<bool> flag{true};
        const FlagAbortCheck stop(&flag);
        const QByteArray bytes = projectWithBody(body);
        EXPECT_THROW(DataModelReader().readFromBytes(bytes, QStringLiteral("/p.vx3d"), &stop), AbortedError);
        flag = false;
        // The same bytes must be readable without the stop; otherwise the exception above could
        // have come from the content.
        EXPECT_NO_THROW(DataModelReader().readFromBytes(bytes, QStringLiteral("/p.vx3d"), &stop));
    }
}

TEST(ProjectFile, MissingMembersKeepDefaultsAndVersionsAreNotChecked)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("bare.vx3d"));
    // Both versions differ from those the writer puts in, and the body holds an element the
    // project does not know. At this level it is passed over, whereas an unknown item inside a
    // list is an error.
    put(path, "<vellumix3d_project version=\"9.0\" vx3d_version=\"7.0.0\"><unknown/></vellumix3d_project>");
    QSharedPointer<Project> read = DataModelReader().readFromFile(path);
    EXPECT_EQ(read->filename()->value(), QFileInfo(path).canonicalFilePath());
    // The file has no output_settings, so the value is the one a new project starts with.
    EXPECT_EQ(read->outputSettings()->maxTextureSize(), 2048);
    EXPECT_EQ(read->graphicsModelFilesProp()->count(), 0);
}

// The list puts its entries in order by name when read: the file has b, B, a and the result is B,
// a, b. That is the order of the character codes (0x42, 0x61, 0x62), so case counts and "b" and
// "B" remain two entries.
TEST(ProjectFile, TypeMappingsAreReadBackInOrder)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("types.vx3d"));
    put(path, projectWithBody("<texture_types>"
                              "<texture_type><original_type_name>b</original_type_name></texture_type>"
                              "<texture_type><original_type_name>B</original_type_name></texture_type>"
                              "<texture_type><original_type_name>a</original_type_name></texture_type>"
                              "</texture_types>"));
    QSharedPointer<Project> read = DataModelReader().readFromFile(path);
    QStringList names;
    for (int i = 0; i < read->textureTypes()->count(); ++i)
        names.append(read->textureTypes()->at(i)->originalTypeName());
    EXPECT_EQ(names, (QStringList{QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b")}));
}

// Regression: a carriage return was read back as a line feed, so a saved project's run wrote into
// another folder than the one saved.
TEST(ProjectFile, NamesReadBackAsSaved)
{
    // Names that XML or text handling tends to change. A parser turns a raw carriage return, alone
    // or before a line feed, into one line feed, so it survives only when written as a reference.
    // Spaces at the ends, a name of spaces alone and U+3000 would fall to trimming; the last name
    // lies beyond U+FFFF and takes two QChars.
    const QString names[] = {
        QStringLiteral("out\r"),      QStringLiteral("a\r\nb"), QStringLiteral("tab\tname"),
        QStringLiteral("line\nfeed"), QStringLiteral(" lead"),  QStringLiteral("trail "),
        QStringLiteral("  "),         QStringLiteral("\u3000"), QString::fromUtf8("\xF0\x9F\x98\x80")};
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("p.vx3d"));
    for (const QString& name : names) {
        // The same name is tried as a folder, inside a file name and at the end of a texture id,
        // so that the different kinds of members are covered. None of these paths is made on disk.
        const QString folder = temp.filePath(name);
        const QString model = folder + QStringLiteral("/m.fbx");
        const QString texture = temp.filePath(QStringLiteral("t/") + name + QStringLiteral(".png"));
        Project project;
        auto* file = new GraphicsModelFile(&project);
        file->filenameProp()->setValueWithoutUndoAndAnnounceChange(GFileName(model));
        project.graphicsModelFilesProp()->addWithoutUndo(file);
        // The texture id is the model's path, a colon and the name, so it carries the odd
        // characters twice.
        auto* mapping = new TextureFileMapping(&project, model, model + QStringLiteral(":") + name);
        mapping->property<PropertyFilename>(QStringLiteral("mapped_file_name"))
            ->setValueWithoutUndoAndAnnounceChange(GFileName(texture));
        project.textureFiles()->addWithoutUndo(mapping);
        auto* custom = new CustomTexture(&project);
        custom->property<PropertyFilename>(QStringLiteral("texture_file_name"))
            ->setValueWithoutUndoAndAnnounceChange(GFileName(texture));
        project.customTextures()->addWithoutUndo(custom);
        project.outputSettings()->setOutputDirectory(folder);
        project.filename()->setValueWithoutUndoAndAnnounceChange(GFileName(path));
        DataModelWriter().writeToFile(&project);

        QSharedPointer<Project> read = DataModelReader().readFromFile(path);
        // Percent-encoded, so that a failure message shows which name it was even for control
        // characters and spaces.
        const QByteArray shown = name.toUtf8().toPercentEncoding();
        EXPECT_EQ(read->outputSettings()->outputDirectory(), folder) << shown.constData();
        ASSERT_EQ(read->graphicsModelFiles(true).size(), 1) << shown.constData();
        EXPECT_EQ(read->graphicsModelFiles(true).at(0)->filename(false), model) << shown.constData();
        ASSERT_EQ(read->textureFiles()->count(), 1) << shown.constData();
        EXPECT_EQ(read->textureFiles()->at(0)->textureId(), model + QStringLiteral(":") + name) << shown.constData();
        EXPECT_EQ(read->textureFiles()->at(0)->mappedFileName(), texture) << shown.constData();
        ASSERT_EQ(read->customTextures()->count(), 1) << shown.constData();
        EXPECT_EQ(read->customTextures()->at(0)->fileName(false), texture) << shown.constData();
    }
}

// Regression: such a character was dropped without a word, and the project named another folder.
TEST(ProjectFile, ANameXmlCannotHoldIsRefusedAndThePreviousFileKept)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("p.vx3d"));
    put(path, "previous project");
    // XML 1.0 allows just tab, line feed and carriage return below U+0020, so U+001B and U+000B
    // cannot be stored, not even as references. U+DFFF is half of a surrogate pair without its
    // other half and stands for no character; it is added as a QChar because a literal may not
    // hold it.
    for (const auto& [name, character] :
         {std::pair{QStringLiteral("out\x1b"), "U+001B"}, std::pair{QStringLiteral("out\v"), "U+000B"},
          std::pair{QStringLiteral("out") + QChar(0xDFFF), "U+DFFF"}}) {
        Project project;
        project.outputSettings()->setOutputDirectory(temp.filePath(name));
        project.filename()->setValueWithoutUndoAndAnnounceChange(GFileName(path));
        // The message names the file, the element, the whole value and the character's code, so a
        // user can find which setting to change. It is joined with + and compared in full.
        EXPECT_EQ(errorOf([&] { DataModelWriter().writeToFile(&project); }),
                  path + QStringLiteral(": not saved: <output_directory> holds \"") + name
                      + QStringLiteral("\", whose character ") + QLatin1String(character)
                      + QStringLiteral(" XML cannot hold"));
        // Checked in each pass, since the next one saves to the same path.
        EXPECT_EQ(contentOf(path), QByteArray("previous project"));
    }
}
