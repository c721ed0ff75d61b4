/*
 * Answers the web view's resource requests. provideResource strips any query, maps "/" to
 * index.html and drops the leading slash. It then tries the development folder named at build time
 * and falls back to the table compiled into the program. A file from the folder is served only if
 * its link-resolved path lies below the link-resolved folder. Both sources copy the bytes into the
 * answer, with a MIME type taken from the extension.
 */
#include "Editor/ResourceProvider.h"

#include "BinaryData.h"

#include <filesystem>
#include <map>

#ifndef MORKHAAL_WEBUI_DEV_ROOT
 // Left empty, developmentRoot() returns an invalid File, and only the compiled table is used.
 #define MORKHAAL_WEBUI_DEV_ROOT ""
#endif

namespace skarn::web
{
namespace
{
// The bytes are copied into a vector the resource owns, so the answer outlives the source buffer
// (the local MemoryBlock in serveFromFolder).
Resource makeResource (const void* data, size_t size, const juce::String& extension)
{
    const auto* bytes = static_cast<const std::byte*> (data);
    return { std::vector<std::byte> (bytes, bytes + size), mimeForExtension (extension) };
}

// Lexical checks alone would let a symbolic link inside the folder point
// anywhere, so both sides are compared with every link resolved.
bool liesInside (const juce::File& root, const juce::File& file)
{
    std::error_code error;
    const auto canonicalRoot = std::filesystem::canonical (root.getFullPathName().toStdString(), error);
    if (error)
        return false;
    const auto canonicalFile = std::filesystem::canonical (file.getFullPathName().toStdString(), error);
    if (error)
        return false;

    // Every root component must equal the file's component at the same position, and the file
    // needs at least one more. With root /a/b, /a/b/c.js passes; /a/bc fails on "b" vs "bc", and
    // /a/b itself fails.
    auto r = canonicalRoot.begin();
    auto f = canonicalFile.begin();
    for (; r != canonicalRoot.end(); ++r, ++f)
        if (f == canonicalFile.end() || *r != *f)
            return false;

    return f != canonicalFile.end();
}
} // namespace

// The lookup is done on the lower-cased extension, so "PNG" gives image/png.
const char* mimeForExtension (const juce::String& extension)
{
    static const std::map<juce::String, const char*> mimeMap {
        { "html", "text/html" },
        { "htm", "text/html" },
        { "css", "text/css" },
        { "js", "text/javascript" },
        { "png", "image/png" },
        { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" },
        { "svg", "image/svg+xml" },
        { "ttf", "font/ttf" },
        { "woff", "font/woff" },
        { "woff2", "font/woff2" },
        { "json", "application/json" },
    };

    const auto found = mimeMap.find (extension.toLowerCase());
    return found != mimeMap.end() ? found->second : "application/octet-stream";
}

juce::File developmentRoot()
{
    const juce::String configured (MORKHAAL_WEBUI_DEV_ROOT);
    // A relative or non-existent path means no development folder.
    if (configured.isEmpty() || ! juce::File::isAbsolutePath (configured))
        return {};

    const juce::File root (configured);
    return root.isDirectory() ? root : juce::File();
}

std::optional<Resource> serveFromFolder (const juce::File& root, const juce::String& relativeName)
{
    if (root == juce::File() || ! root.isDirectory() || relativeName.isEmpty())
        return std::nullopt;

    // getChildFile resolves ".." and takes an absolute or "~" name as it is;
    // the containment test below turns all of those away.
    const auto file = root.getChildFile (relativeName);
    if (! file.existsAsFile() || ! liesInside (root, file))
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return std::nullopt;

    // getFileExtension includes the dot, so the first character is dropped. A file with no
    // extension gets application/octet-stream.
    return makeResource (bytes.getData(), bytes.getSize(), file.getFileExtension().substring (1));
}

// The folder part is ignored: "img/knob.png" and "knob.png" find the same entry. A name ending in
// '/' is empty and finds nothing.
std::optional<Resource> serveEmbedded (const juce::String& relativeName)
{
    const auto name = relativeName.fromLastOccurrenceOf ("/", false, false);
    if (name.isEmpty())
        return std::nullopt;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (name != juce::String (BinaryData::originalFilenames[i]))
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        // An entry with no data is skipped, and the search goes on.
        if (data == nullptr)
            continue;

        // A name with no dot passes the whole name as its extension, which usually maps to
        // application/octet-stream.
        return makeResource (data, (size_t) size, name.fromLastOccurrenceOf (".", false, false));
    }

    return std::nullopt;
}

// For example, "/img/knob.png?v=2" becomes "img/knob.png", and "/?x" becomes index.html. A path
// with no '/' gives an empty name, so no resource is found.
std::optional<Resource> provideResource (const juce::String& path, const juce::File& devRoot)
{
    const auto withoutQuery = path.upToFirstOccurrenceOf ("?", false, false);
    const auto relativeName = withoutQuery == "/" ? juce::String ("index.html")
                                                  : withoutQuery.fromFirstOccurrenceOf ("/", false, false);

    if (auto fromDisk = serveFromFolder (devRoot, relativeName))
        return fromDisk;

    return serveEmbedded (relativeName);
}

std::optional<Resource> provideResource (const juce::String& path)
{
    // The folder is looked up again on every request.
    return provideResource (path, developmentRoot());
}
} // namespace skarn::web
