#include "model/project/DataModelReader.h"

#include "model/project/CustomTexture.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "model/project/TextureFileMapping.h"
#include "model/project/TextureTypeMapping.h"
#include "model/scene/GraphicsModelFile.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/core/XmlTools.h"
#include "qel_tools/property/PropertyDescription.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <cmath>

namespace vx {

namespace {

// The root element of every project file (the tag the project writes as its own).
const char kRootElement[] = "vellumix3d_project";

QString tr(const char* text)
{
    return QCoreApplication::translate("DataModelReader", text);
}

// The reader turns number texts that do not parse into 0; numbers the packer relies on are checked
// here first, so that a damaged file is refused instead of read with made-up values.
void checkNumbers(const QDomElement& root)
{
    const QDomElement settings = root.firstChildElement(QStringLiteral("output_settings"));
    for (const QString& name :
         {QStringLiteral("image_quality"), QStringLiteral("max_texture_size"), QStringLiteral("mesh_distance")}) {
        const QDomElement element = settings.firstChildElement(name);
        if (element.isNull())
            continue;
        bool ok = false;
        element.text().toInt(&ok, 10);
        if (!ok)
            throw Error(tr("'%1' holds '%2', which is not a whole number").arg(name, element.text()));
    }
    for (const QString& list : {QStringLiteral("texture_files"), QStringLiteral("custom_textures")}) {
        const QDomElement listElement = root.firstChildElement(list);
        for (QDomElement item = listElement.firstChildElement(); !item.isNull(); item = item.nextSiblingElement()) {
            const QDomElement scale = item.firstChildElement(QStringLiteral("scale_factor"));
            if (scale.isNull())
                continue;
            bool ok = false;
            const double value = scale.text().toDouble(&ok);
            if (!ok || !std::isfinite(value) || value <= 0)
                throw Error(tr("'%1' in '%2' holds '%3', which is not a positive number")
                                .arg(QStringLiteral("scale_factor"), list, scale.text()));
        }
    }
}

// What a project's bytes hold, counted while streaming through them: the items of each list and every
// node the document would be built of. A project that holds more than one may is refused before its
// document is built, which takes a few hundred bytes a node, and before its objects are made, which
// take a few kilobytes an item; it is refused as soon as a count passes its limit, not after counting
// the rest of a file that may be as large as kMaxFileSize. Bytes that are not well-formed end the count;
// the parse that follows names their fault.
void checkCensus(const QByteArray& bytes, const IAbortCheck* stop)
{
    struct List
    {
        QLatin1String element;
        const char* items; // as the refusal names them
        qsizetype limit;
        qsizetype count = 0;
    };
    List lists[] = {
        {QLatin1String("model_files"), QT_TRANSLATE_NOOP("DataModelReader", "model files"), Project::kMaxModelFiles},
        {QLatin1String("texture_files"), QT_TRANSLATE_NOOP("DataModelReader", "texture file mappings"),
         DataModelReader::kMaxTextureFileMappings},
        {QLatin1String("custom_textures"), QT_TRANSLATE_NOOP("DataModelReader", "custom textures"),
         DataModelReader::kMaxCustomTextures},
        {QLatin1String("texture_types"), QT_TRANSLATE_NOOP("DataModelReader", "texture type mappings"),
         DataModelReader::kMaxTextureTypeMappings},
        // No preset type is declared: a project file's collections list is always empty.
        {QLatin1String("preset_collections"), nullptr, 0},
    };
    const auto countItem = [](List& list) {
        if (++list.count <= list.limit)
            return;
        if (list.limit == 0)
            throw Error(tr("'%1' must be empty in a project of this program").arg(list.element));
        throw Error(tr("%1 %2 are more than the %3 one project may hold")
                        .arg(QString::number(list.count), tr(list.items), QString::number(list.limit)));
    };
    qint64 nodes = 0;
    const auto countNode = [&nodes] {
        if (++nodes > DataModelReader::kMaxNodes)
            throw Error(tr("%1 elements, texts and comments are more than the %2 a project file may hold")
                            .arg(QString::number(nodes), QString::number(DataModelReader::kMaxNodes)));
    };
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    List* list = nullptr;
    qint64 attributes = 0;
    XmlTools::StopPace pace(stop);
    while (!reader.atEnd()) {
        pace.check(reader);
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            countNode();
            attributes += reader.attributes().size();
            if (attributes > DataModelReader::kMaxAttributes)
                throw Error(tr("%1 attributes are more than the %2 a project file may hold")
                                .arg(QString::number(attributes), QString::number(DataModelReader::kMaxAttributes)));
            if (depth == 2) {
                list = nullptr;
                for (List& candidate : lists) {
                    if (reader.name() == candidate.element)
                        list = &candidate;
                }
            } else if (depth == 3 && list) {
                countItem(*list);
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::StartDocument:
        case QXmlStreamReader::EndDocument:
            break;
        default:
            countNode();
            break;
        }
    }
}

} // namespace

DataModelReader::DataModelReader() = default;

DataModelReader::~DataModelReader() = default;

QSharedPointer<Project> DataModelReader::readFromFile(const QString& path, const IAbortCheck* stop)
{
    // Only a regular file is opened, without waiting: a pipe or a device named as a project would
    // block or never end.
    const QFileInfo info(path);
    if (info.isFile() && info.size() > kMaxFileSize)
        throw FileError(tr("the file is too large for a project file (%1 bytes)").arg(info.size()), path, -1);
    QString reason;
    const std::optional<QByteArray> bytes = FileTools::tryReadRegularFile(path, kMaxFileSize, &reason);
    if (!bytes)
        throw Error(tr("Failed to open file '%1'").arg(TerminalText::shownName(path)) + QStringLiteral(": ") + reason);
    throwIfAborted(stop);
    return readFromBytes(*bytes, path, stop);
}

bool DataModelReader::beginsAsProject(const QByteArray& start)
{
    QByteArrayView rest(start);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    for (;;) {
        rest = rest.trimmed();
        if (rest.startsWith("<?")) {
            const qsizetype end = rest.indexOf("?>");
            if (end < 0)
                return false;
            rest = rest.sliced(end + 2);
        } else if (rest.startsWith("<!--")) {
            const qsizetype end = rest.indexOf("-->");
            if (end < 0)
                return false;
            rest = rest.sliced(end + 3);
        } else {
            break;
        }
    }
    const QByteArrayView root = kRootElement;
    if (!rest.startsWith('<') || !rest.sliced(1).startsWith(root) || rest.size() <= root.size() + 1)
        return false;
    const char after = rest.at(root.size() + 1);
    return after == '>' || after == '/' || after == ' ' || after == '\t' || after == '\n' || after == '\r';
}

QSharedPointer<Project> DataModelReader::readFromBytes(const QByteArray& bytes, const QString& path,
                                                       const IAbortCheck* stop)
{
    QDomDocument document;
    QString message;
    int line = 0;
    bool parsed = false;
    // The count below is the first read of the bytes by Qt's reader: the guard comes before it.
    if (const XmlGuard::Finding finding = XmlGuard::inspect(bytes, XmlTools::limits()))
        throw FileError(tr("XML parser error: %1 (line %2)").arg(finding.reason, QString::number(finding.line)), path,
                        -1);
    try {
        checkCensus(bytes, stop);
        parsed = XmlTools::parse(document, bytes, nullptr, &message, &line, nullptr, stop);
    } catch (const AbortedError&) {
        throw;
    } catch (const Error& e) {
        throw FileError(e, path, -1);
    }
    if (!parsed)
        throw FileError(tr("XML parser error: %1 (line %2)").arg(message, QString::number(line)), path, -1);
    if (document.documentElement().tagName() != QLatin1String(kRootElement))
        throw Error(tr("'%1' is not a Vellumix3D project file").arg(TerminalText::shownName(path)));
    return readFromDom(document, path, stop);
}

QSharedPointer<Project> DataModelReader::readFromDom(const QDomDocument& document, const QString& path,
                                                     const IAbortCheck* stop)
{
    QSharedPointer<Project> project(new Project());
    const QDomElement root = document.documentElement();
    const QString stored = Project::storingFile(path);
    mProject = project.data();
    try {
        checkNumbers(root);
        // Counted before a model file is made: each takes memory, loaded or not.
        qsizetype models = 0;
        const QDomElement modelList = root.firstChildElement(QStringLiteral("model_files"));
        for (QDomElement item = modelList.firstChildElement(); !item.isNull(); item = item.nextSiblingElement())
            ++models;
        Project::checkModelCount(models);
        PropertyXMLReader reader(project.data(), this);
        reader.setStop(stop);
        reader.readFromXML(project.data(), root, KernelPath::folderOf(stored));
        project->outputSettings()->checkValues();
    } catch (const AbortedError&) {
        mProject = nullptr;
        throw;
    } catch (const Error& e) {
        mProject = nullptr;
        throw FileError(e, path, -1);
    }
    mProject = nullptr;
    // Named by the file itself: a read through a link and the window's next save then take the same folder.
    project->filename()->setValueWithoutUndoAndAnnounceChange(
        GFileName(KernelPath::resolved(KernelPath::absolute(stored))));
    return project;
}

Property* DataModelReader::createProperty(const QString& tag, const Property*) const
{
    if (Property* item = Project::newListItem(mProject, tag))
        return item;
    throw Error(tr("Unknown list element '%1'").arg(tag));
}

PropertyEnumElement DataModelReader::createEnumElem(const PropertyDescriptionEnum* description,
                                                    const QString& elementName) const
{
    return description->elementByName(elementName);
}

} // namespace vx
