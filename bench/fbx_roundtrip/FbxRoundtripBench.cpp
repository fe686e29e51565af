// fbx_roundtrip [--generate TRIANGLES] OUTPUT_FOLDER FILE...
//
// For each file: read it, decode every array once, write it unchanged into OUTPUT_FOLDER, and
// print one line: size; read and write time and speed (best of four passes); peak memory of the
// first read and write (growth of the resident set, as a multiple of the file size); time and peak
// of decoding every array afterwards; the process's largest resident set up to then
// (getrusage, including the program itself); whether the output is identical to the input, or the
// read error. Each file runs in a child process of its own, so that
// its peak memory is its own.
//
// --generate N first writes a binary 7400, an ASCII 7400 and an ASCII 6100 file of a slightly noisy
// grid mesh with N triangles into OUTPUT_FOLDER/generated (generated_N.fbx, generated_N_ascii.fbx,
// generated_N_ascii61.fbx) and includes them.

#include "platform/fbx/FbxDocument.h"
#include "platform/fbx/FbxError.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace vx;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Resident set figures of this process in bytes: "VmRSS" or "VmHWM" (the peak since the last reset).
long long residentBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atoll(line.c_str() + length + 1) * 1024;
    return -1;
}

void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string baseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void run(const std::string& path, const std::string& outputFolder)
{
    const std::string output = outputFolder + "/" + baseName(path);
    const long long fileSize = static_cast<long long>(readAll(path).size());
    const long long baseline = residentBytes("VmRSS");
    resetPeak();
    try {
        // First pass: the round trip as a program does it once; its memory peak is the one reported.
        auto start = Clock::now();
        fbx::Document document = fbx::Document::load(path);
        auto read = Clock::now();
        document.save(output);
        auto written = Clock::now();
        const long long peak = residentBytes("VmHWM") - baseline;
        double readTime = seconds(start, read);
        double writeTime = seconds(read, written);
        // Decoding every array (reading stops short of inflating them) costs memory of its own.
        const auto decodeStart = Clock::now();
        document.checkArrays();
        const double decodeTime = seconds(decodeStart, Clock::now());
        const long long decodePeak = residentBytes("VmHWM") - baseline;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double maxResident = static_cast<double>(usage.ru_maxrss) * 1024.0;
        const bool identical = readAll(output) == readAll(path);
        // Warm passes: the best of three more reads and writes.
        for (int pass = 0; pass < 3; ++pass) {
            start = Clock::now();
            fbx::Document again = fbx::Document::load(path);
            read = Clock::now();
            again.save(output);
            written = Clock::now();
            readTime = std::min(readTime, seconds(start, read));
            writeTime = std::min(writeTime, seconds(read, written));
        }
        const double megabytes = static_cast<double>(fileSize) / 1e6;
        const double size = static_cast<double>(fileSize);
        std::printf("%-36s %6s %8.2f MB  read %7.1f ms %6.0f MB/s  write %7.1f ms %6.0f MB/s  peak %6.1f MB %5.2fx"
                    "  decode all %6.1f ms, peak %5.2fx  max RSS %6.1f MB %5.2fx  %s\n",
                    baseName(path).c_str(), document.format() == fbx::Document::Format::Binary ? "binary" : "ascii",
                    megabytes, readTime * 1e3, megabytes / readTime, writeTime * 1e3, megabytes / writeTime,
                    static_cast<double>(peak) / 1e6, static_cast<double>(peak) / size, decodeTime * 1e3,
                    static_cast<double>(decodePeak) / size, maxResident / 1e6, maxResident / size,
                    identical ? "identical" : "DIFFERENT");
    } catch (const fbx::FormatError& e) {
        std::printf("%-36s %8.2f MB  read error: %s\n", baseName(path).c_str(), static_cast<double>(fileSize) / 1e6,
                    e.what());
    }
    std::fflush(stdout);
}

// A height field of (columns x rows) quads split into triangles, with per-corner normals and UVs
// indexed like exporters write them.
fbx::Document generate(fbx::Document::Format format, std::uint32_t version, long long triangles)
{
    const int columns = static_cast<int>(std::sqrt(static_cast<double>(triangles) / 2.0));
    const int rows = static_cast<int>(triangles / 2 / columns);
    const int stride = columns + 1;
    // Real meshes are not smooth to the last bit: a little noise gives the arrays the entropy of
    // sculpted or scanned data, so that compressed arrays are as large as in real files.
    std::uint64_t state = 88172645463325252ull;
    auto noise = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5) * 1e-4;
    };
    std::vector<double> vertices;
    std::vector<double> uv;
    vertices.reserve(std::size_t(stride) * (rows + 1) * 3);
    for (int y = 0; y <= rows; ++y) {
        for (int x = 0; x <= columns; ++x) {
            vertices.push_back(x * 0.01 + noise());
            vertices.push_back(y * 0.01 + noise());
            vertices.push_back(0.05 * std::sin(x * 0.37) * std::cos(y * 0.23) + noise());
            uv.push_back(static_cast<double>(x) / columns + noise());
            uv.push_back(static_cast<double>(y) / rows + noise());
        }
    }
    std::vector<std::int32_t> polygons;
    std::vector<double> normals;
    polygons.reserve(std::size_t(rows) * columns * 6);
    normals.reserve(std::size_t(rows) * columns * 18);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const int a = y * stride + x, b = a + 1, c = a + stride + 1, d = a + stride;
            const int corners[6] = {a, b, c, a, c, d};
            for (int i = 0; i < 6; ++i) {
                polygons.push_back(i % 3 == 2 ? ~corners[i] : corners[i]);
                const double slope = 0.05 * std::cos(corners[i] % stride * 0.37) + noise();
                const double length = std::sqrt(1 + slope * slope);
                normals.push_back(-slope / length);
                normals.push_back(0.0);
                normals.push_back(1.0 / length);
            }
        }
    }
    std::vector<std::int32_t> uvIndex(polygons.size());
    for (std::size_t i = 0; i < polygons.size(); ++i)
        uvIndex[i] = polygons[i] < 0 ? ~polygons[i] : polygons[i];

    fbx::Document document(format, version);
    auto leaf = [](fbx::Node& parent, const char* name, fbx::Property value) -> fbx::Node& {
        fbx::Node& node = parent.addChild(fbx::Node(name));
        node.addProperty(std::move(value));
        return node;
    };
    fbx::Node& header = document.root().addChild(fbx::Node("FBXHeaderExtension"));
    leaf(header, "FBXHeaderVersion", fbx::Property::fromInt32(1003));
    leaf(header, "FBXVersion", fbx::Property::fromInt32(7400));
    leaf(header, "Creator", fbx::Property::fromString("Vellumix3D fbx_roundtrip generator"));
    fbx::Node& objects = document.root().addChild(fbx::Node("Objects"));
    fbx::Node geometry("Geometry");
    geometry.addProperty(fbx::Property::fromInt64(1000));
    geometry.addProperty(fbx::Property::fromString(format == fbx::Document::Format::Binary
                                                       ? std::string("Grid\x00\x01Geometry", 14)
                                                       : std::string("Geometry::Grid")));
    geometry.addProperty(fbx::Property::fromString("Mesh"));
    leaf(geometry, "Vertices", fbx::Property::fromDoubles(vertices));
    leaf(geometry, "PolygonVertexIndex", fbx::Property::fromInt32s(polygons));
    leaf(geometry, "GeometryVersion", fbx::Property::fromInt32(124));
    fbx::Node normal("LayerElementNormal");
    normal.addProperty(fbx::Property::fromInt32(0));
    leaf(normal, "MappingInformationType", fbx::Property::fromString("ByPolygonVertex"));
    leaf(normal, "ReferenceInformationType", fbx::Property::fromString("Direct"));
    leaf(normal, "Normals", fbx::Property::fromDoubles(normals));
    geometry.addChild(std::move(normal));
    fbx::Node layerUv("LayerElementUV");
    layerUv.addProperty(fbx::Property::fromInt32(0));
    leaf(layerUv, "Name", fbx::Property::fromString("UVMap"));
    leaf(layerUv, "MappingInformationType", fbx::Property::fromString("ByPolygonVertex"));
    leaf(layerUv, "ReferenceInformationType", fbx::Property::fromString("IndexToDirect"));
    leaf(layerUv, "UV", fbx::Property::fromDoubles(uv));
    leaf(layerUv, "UVIndex", fbx::Property::fromInt32s(uvIndex));
    geometry.addChild(std::move(layerUv));
    objects.addChild(std::move(geometry));
    fbx::Node& connections = document.root().addChild(fbx::Node("Connections"));
    fbx::Node& link = leaf(connections, "C", fbx::Property::fromString("OO"));
    link.addProperty(fbx::Property::fromInt64(1000));
    link.addProperty(fbx::Property::fromInt64(0));
    return document;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    std::string outputFolder;
    long long triangles = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--generate" && i + 1 < argc)
            triangles = std::atoll(argv[++i]);
        else if (outputFolder.empty())
            outputFolder = arg;
        else
            files.push_back(arg);
    }
    if (outputFolder.empty() || (files.empty() && triangles <= 0)) {
        std::fprintf(stderr, "usage: %s [--generate TRIANGLES] OUTPUT_FOLDER FILE...\n", argv[0]);
        return 2;
    }
    if (triangles > 0) {
        // Sources go to a folder of their own so that their copies can be compared with them.
        const std::string folder = outputFolder + "/generated";
        mkdir(folder.c_str(), 0755);
        const std::string stem = folder + "/generated_" + std::to_string(triangles);
        const pid_t child = fork();
        if (child == 0) {
            generate(fbx::Document::Format::Binary, 7400, triangles).save(stem + ".fbx");
            generate(fbx::Document::Format::Ascii, 7400, triangles).save(stem + "_ascii.fbx");
            generate(fbx::Document::Format::Ascii, 6100, triangles).save(stem + "_ascii61.fbx");
            std::_Exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        files.push_back(stem + ".fbx");
        files.push_back(stem + "_ascii.fbx");
        files.push_back(stem + "_ascii61.fbx");
    }
    for (const std::string& file : files) {
        const pid_t child = fork();
        if (child == 0) {
            run(file, outputFolder);
            std::_Exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("%-44s crashed\n", baseName(file).c_str());
    }
    return 0;
}
