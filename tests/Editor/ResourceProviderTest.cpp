// How the editor serves the page: the table compiled into the program, the
// optional development folder, MIME types, and paths that try to climb out.
#include "Editor/ResourceProvider.h"

#include <gtest/gtest.h>

namespace
{
using skarn::web::provideResource;

// Going three parents up from this file passes tests/Editor and tests and reaches the repository
// root. The WebUI folder and the dependency scripts are looked up from there.
const juce::File repository = juce::File (__FILE__).getParentDirectory().getParentDirectory().getParentDirectory();

juce::String textOf (const skarn::web::Resource& r)
{
    // Reads the served bytes as UTF-8 text, using the byte count rather than a terminator.
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (r.data.data()), (int) r.data.size());
}

bool sameBytes (const skarn::web::Resource& r, const juce::File& file)
{
    juce::MemoryBlock expected;
    // Gives false when the file can't be read or its size differs, so a missing source file fails
    // the comparison.
    return file.loadFileAsData (expected) && expected.getSize() == r.data.size()
           && std::memcmp (expected.getData(), r.data.data(), r.data.size()) == 0;
}

/** A development folder next to a file it must never serve. */
class DevelopmentFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The temporary name is used as a directory. It holds the WebUI root and, beside that
        // root, two files that a path escaping the root would reach.
        base = juce::File::createTempFile ("webui");
        ASSERT_TRUE (base.createDirectory());
        root = base.getChildFile ("WebUI");
        write ("index.html", "<p>from disk</p>");
        write ("IMG/KNOB.PNG", "png bytes");
        write ("img/photo.webp", "webp bytes");
        write ("fonts/digital-7.ttf", "disk font");
        ASSERT_TRUE (base.getChildFile ("secret.txt").replaceWithText ("secret"));
        // index.css is also a name in the table, so its text shows whether a request reached disk
        // or fell back to the table.
        ASSERT_TRUE (base.getChildFile ("index.css").replaceWithText ("outside"));
    }

    void TearDown() override { base.deleteRecursively(); }

    void write (const juce::String& relative, const juce::String& text)
    {
        const auto f = root.getChildFile (relative);
        // The subfolder is created first, so nested paths such as IMG/KNOB.PNG can be written.
        ASSERT_TRUE (f.getParentDirectory().createDirectory());
        ASSERT_TRUE (f.replaceWithText (text));
    }

    juce::File base, root;
};
} // namespace

TEST (MimeTypes, FollowTheTableInAnyCase)
{
    struct Case { const char* extension; const char* mime; };
    // Extensions are given without a dot and matched ignoring case. Anything not in the table
    // falls back to application/octet-stream, including webp, the empty text and a dotted ".png".
    const Case cases[] = {
        { "html", "text/html" }, { "htm", "text/html" }, { "css", "text/css" }, { "js", "text/javascript" },
        { "png", "image/png" }, { "PNG", "image/png" }, { "jpg", "image/jpeg" }, { "jpeg", "image/jpeg" },
        { "svg", "image/svg+xml" }, { "ttf", "font/ttf" }, { "woff", "font/woff" }, { "woff2", "font/woff2" },
        { "json", "application/json" }, { "webp", "application/octet-stream" }, { "", "application/octet-stream" },
        { ".png", "application/octet-stream" },
    };

    for (const auto& c : cases)
        EXPECT_STREQ (skarn::web::mimeForExtension (c.extension), c.mime) << c.extension;
}

TEST (EmbeddedPage, ServesTheBuildTimeFilesUnderThePagesPaths)
{
    const auto scripts = repository.getChildFile (".deps/juce-8.0.6/modules/juce_gui_extra/native/javascript");

    struct Case { const char* path; const char* mime; juce::File source; };
    const Case cases[] = {
        { "/", "text/html", repository.getChildFile ("WebUI/index.html") },
        { "/index.html?reload=1", "text/html", repository.getChildFile ("WebUI/index.html") },
        { "/juce/index.js", "text/javascript", scripts.getChildFile ("index.js") },
        { "/juce/check_native_interop.js", "text/javascript", scripts.getChildFile ("check_native_interop.js") },
        { "/fonts/digital-7.ttf", "font/ttf", {} },
    };

    for (const auto& c : cases)
    {
        // An empty File means no development folder, so each answer comes from the table. "/" maps
        // to index.html, and a query string is dropped before lookup.
        const auto r = provideResource (c.path, juce::File());
        ASSERT_TRUE (r.has_value()) << c.path;
        EXPECT_EQ (r->mimeType, c.mime) << c.path;
        // The font has no source file to compare against, so here only its type is checked, and
        // its header is checked below.
        if (c.source != juce::File())
        {
            EXPECT_TRUE (sameBytes (*r, c.source)) << c.path;
        }
    }

    // The face is a TrueType file, whatever it was called on the system.
    const auto font = provideResource ("/fonts/digital-7.ttf", juce::File());
    ASSERT_TRUE (font.has_value());
    ASSERT_GT (font->data.size(), 4u);
    EXPECT_EQ (std::memcmp (font->data.data(), "\0\1\0\0", 4), 0);
}

TEST (EmbeddedPage, HoldsEveryFileThePageAsksFor)
{
    struct Case { const char* path; const char* mime; };
    const Case cases[] = {
        { "/ui.js", "text/javascript" },
        { "/juce-bridge.js", "text/javascript" },
        { "/style.css", "text/css" },
        { "/skarn-ui.css", "text/css" },
        { "/_shot.html", "text/html" },
        { "/img/knob.png?v=2", "image/png" },
        { "/img/background.jpg", "image/jpeg" },
        { "/img/logo.png", "image/png" },
        { "/img/credit.png", "image/png" },
        { "/img/plate.png", "image/png" },
        { "/img/screw.png", "image/png" },
    };

    for (const auto& c : cases)
    {
        const auto r = provideResource (c.path, juce::File());
        ASSERT_TRUE (r.has_value()) << c.path;
        EXPECT_EQ (r->mimeType, c.mime) << c.path;
        EXPECT_FALSE (r->data.empty()) << c.path;
    }
}

// What a plain browser opens from the folder, the plug-in serves from its
// table: the contract the build checks included.
TEST (EmbeddedPage, IsThePageFolderByteForByte)
{
    const auto folder = repository.getChildFile ("WebUI");
    int compared = 0;

    // Walks every script, page and style file recursively, and the bytes served for each relative
    // path must equal that file.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.js;*.html;*.css"))
    {
        const auto relative = entry.getFile().getRelativePathFrom (folder).replaceCharacter ('\\', '/');
        const auto r = provideResource ("/" + relative, juce::File());
        ASSERT_TRUE (r.has_value()) << relative;
        EXPECT_TRUE (sameBytes (*r, entry.getFile())) << relative;
        ++compared;
    }

    // Requires a real number of files, so a walk that finds nothing can't pass without comparing
    // anything.
    EXPECT_GT (compared, 20);
}

TEST (EmbeddedPage, MatchesOnlyExactFileNames)
{
    // The table is case-sensitive and needs a full file name. Capitals, a missing file, folder
    // paths with or without a trailing slash, and an empty path all give nothing.
    for (const char* path : { "/IMG/KNOB.PNG", "/INDEX.HTML", "/missing.js", "/img/", "", "/img/knob.png/", "/juce/" })
        EXPECT_FALSE (provideResource (path, juce::File()).has_value()) << path;

    // Only the last component counts, so a climbing path still finds the
    // table's file of that name, never anything on disk.
    const auto climbing = provideResource ("/../../juce/index.js", juce::File());
    ASSERT_TRUE (climbing.has_value());
    EXPECT_EQ (climbing->mimeType, "text/javascript");
}

TEST_F (DevelopmentFolder, ComesBeforeTheTable)
{
    // With a folder given, disk comes first, so "/" returns the folder's own index.html.
    const auto index = provideResource ("/", root);
    ASSERT_TRUE (index.has_value());
    EXPECT_EQ (textOf (*index), "<p>from disk</p>");
    EXPECT_EQ (index->mimeType, "text/html");

    // Capitals: found on disk as named, typed by the extension.
    const auto knob = provideResource ("/IMG/KNOB.PNG?v=2", root);
    ASSERT_TRUE (knob.has_value());
    EXPECT_EQ (textOf (*knob), "png bytes");
    EXPECT_EQ (knob->mimeType, "image/png");

    const auto webp = provideResource ("/img/photo.webp", root);
    ASSERT_TRUE (webp.has_value());
    EXPECT_EQ (webp->mimeType, "application/octet-stream");

    // What the folder lacks still comes from the table.
    const auto script = provideResource ("/juce/index.js", root);
    ASSERT_TRUE (script.has_value());
    EXPECT_EQ (script->mimeType, "text/javascript");

    // A name found in neither the folder nor the table gives no answer.
    EXPECT_FALSE (provideResource ("/nowhere.txt", root).has_value());
}

TEST_F (DevelopmentFolder, NeverServesAFileOutsideIt)
{
    const auto secret = base.getChildFile ("secret.txt").getFullPathName();
    // Each of these tries to reach secret.txt beside the root. They use plain and nested "..", dot
    // segments, percent-encoded dots and slashes, the file's absolute path with and without a
    // leading slash, and a home-folder prefix.
    const juce::String escapes[] = {
        "/../secret.txt",
        "/img/../../secret.txt",
        "/./../secret.txt",
        "/%2e%2e/secret.txt",
        "/..%2fsecret.txt",
        "/" + secret,
        secret,
        "/~/../../" + secret.fromFirstOccurrenceOf ("/", false, false),
    };

    for (const auto& path : escapes)
    {
        const auto r = provideResource (path, root);
        // A table answer is allowed here; only the secret's own text counts as an escape.
        EXPECT_FALSE (r.has_value() && textOf (*r) == "secret") << path;
        // serveFromFolder reads disk only and must give nothing at all. Everything up to the first
        // "/" is cut off first, so the absolute path arrives without its leading slash.
        EXPECT_FALSE (skarn::web::serveFromFolder (root, path.fromFirstOccurrenceOf ("/", false, false)).has_value()) << path;
    }

    // A name the table also holds falls through to the table, not to disk.
    const auto outside = provideResource ("/../index.css", root);
    EXPECT_FALSE (outside.has_value() && textOf (*outside) == "outside");

    // A link inside the folder pointing out of it is refused as well.
    const auto link = root.getChildFile ("link.txt");
    // The link lies inside the root, so only a check of where it resolves can refuse it.
    ASSERT_TRUE (base.getChildFile ("secret.txt").createSymbolicLink (link, true));
    EXPECT_FALSE (provideResource ("/link.txt", root).has_value());
}

TEST_F (DevelopmentFolder, AMissingFolderMeansTheTableAlone)
{
    const auto gone = base.getChildFile ("not-there");
    const auto index = provideResource ("/", gone);
    ASSERT_TRUE (index.has_value());
    // A folder that does not exist is not an error: the table's index.html is served instead.
    EXPECT_NE (textOf (*index), "<p>from disk</p>");
}
