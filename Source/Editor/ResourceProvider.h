#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

/** Serves the page to the web view: from the page's source folder when the
    build enables that, otherwise from the resource table compiled into the
    program. Message thread. */
namespace skarn::web
{
using Resource = juce::WebBrowserComponent::Resource;

/** MIME type for a file extension given without the dot, in any case;
    "application/octet-stream" for anything unknown. */
const char* mimeForExtension (const juce::String& extension);

/** The page's source folder, when this build serves from it and the folder
    exists on this machine; otherwise an invalid File. */
juce::File developmentRoot();

/** The answer for a path as the web view asks for it ("/", "/ui.js",
    "/img/knob.png?v=2"), from developmentRoot() first, then from the table. */
std::optional<Resource> provideResource (const juce::String& path);

/** The same with an explicit development folder (an invalid File for none). */
std::optional<Resource> provideResource (const juce::String& path, const juce::File& devRoot);

/** A file of `root` named by a relative path, only if it lies inside `root`
    (also after following symbolic links). */
std::optional<Resource> serveFromFolder (const juce::File& root, const juce::String& relativeName);

/** A table entry matched by the last path component of the name, exactly. */
std::optional<Resource> serveEmbedded (const juce::String& relativeName);
} // namespace skarn::web
