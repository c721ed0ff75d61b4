#pragma once

// What the editor's tests in the real web view share. The web view needs an
// X display, so the tests of the suite EditorPage run in a second copy of the
// test program under a private Xvfb, started by the Editor tests; in every
// other run they skip.
#include "Editor/PluginEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace morkhaal::test
{
/** True in the copy of the program that runs under the private Xvfb. */
bool isEditorPageChild();

/** Skips the calling EditorPage test unless it runs under the private Xvfb. */
#define MORKHAAL_EDITOR_PAGE_ONLY()                                                                  \
    if (! morkhaal::test::isEditorPageChild())                                                       \
        GTEST_SKIP() << "runs only under the Xvfb started by Editor.PageRunsInTheWebViewUnderXvfb"

juce::File findOnPath (const juce::String& program);

/** Runs the EditorPage tests matching `filter` in a second copy of this
    program under a private Xvfb, with extra environment variables; answers
    what it printed, or "exit code N" followed by it when it failed. */
juce::String runPageTestUnderXvfb (const juce::File& xvfbRun, const juce::StringArray& environment,
                                   const juce::String& filter = "EditorPage.*");

/** Kills this process's web engine children, as a crash of the engine would
    end them, and returns how many there were. */
int killOwnWebEngineChildren();

/** Lets a test create editors without an application object. */
struct NoApplicationScope
{
    NoApplicationScope();
    ~NoApplicationScope();
    juce::JUCEApplicationBase::CreateInstanceFunction previous;
};

/** Runs a list of steps on the message thread, each retried every 50 ms until
    it reports done, under one overall limit that only guards against a hang. */
class Script : private juce::Timer
{
public:
    using Step = std::function<bool()>;

    explicit Script (std::vector<std::pair<juce::String, Step>> stepsIn) : steps (std::move (stepsIn)) {}

    /** Returns the name of the step that never finished, or empty. */
    juce::String run();

private:
    void timerCallback() override;
    void finish (const juce::String& failed);

    std::vector<std::pair<juce::String, Step>> steps;
    size_t index = 0;
    juce::uint32 started = 0;
    bool finished = false;
    juce::String failedStep;
};

/** Evaluates a script in the page and keeps its latest answer as text. */
class PageQuery
{
public:
    explicit PageQuery (std::function<MorkhaalAudioProcessorEditor*()> editorIn) : editor (std::move (editorIn)) {}

    /** Sends the script unless an answer is still outstanding; true once an
        answer equal to `expected` has arrived. */
    bool answers (const juce::String& script, const juce::String& expected);

    /** The latest answer to the last script sent, or empty while none came. */
    juce::String latestAnswer() const { return latest; }

    /** Forgets answers and outstanding queries, for a new page. */
    void reset();

private:
    std::function<MorkhaalAudioProcessorEditor*()> editor;
    int generation = 0;
    bool pending = false;
    juce::String latest, lastScript;
};

/** The script that reads the version line: the page has loaded and taken its
    settings once it reads "v" followed by the version. */
inline const juce::String pageVersionScript =
    "document.getElementById('version') ? document.getElementById('version').textContent : ''";
} // namespace morkhaal::test
