// The editor end to end, in the real web view: the page loads from the
// resource table, a parameter moved on the page reaches the processor, one
// changed natively reaches the page, and a reopened editor loads the page
// again. The web view needs an X display, so the test runs this same program
// once more under a private Xvfb (xvfb-run) and skips when there is none.
#include "PluginEditor.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace morkhaal::test;

extern "C" int juce_gtkWebkitMain (int argc, const char* const* argv);

namespace
{
constexpr const char* childVariable = "MORKHAAL_EDITOR_TEST_CHILD";

// The web view runs the web engine in a child process. A plug-in binary is
// loaded into it as a library, which an executable such as this one cannot
// be; a standalone application is started again with a marker argument
// instead. The page test therefore poses as a standalone application, and
// this program answers that marker by becoming the web engine's process.
juce::StringArray ownArguments()
{
    juce::MemoryBlock raw;
    juce::File ("/proc/self/cmdline").loadFileAsData (raw);
    juce::StringArray args;
    const auto* text = static_cast<const char*> (raw.getData());
    for (size_t start = 0, i = 0; i < raw.getSize(); ++i)
    {
        if (text[i] == 0)
        {
            args.add (juce::String::fromUTF8 (text + start, (int) (i - start)));
            start = i + 1;
        }
    }
    return args;
}

class WebEngineChild : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const auto args = ownArguments();
        if (args.size() < 2 || args[1] != "--juce-gtkwebkitfork-child")
            return;

        std::vector<std::string> storage;
        for (const auto& a : args)
            storage.push_back (a.toStdString());
        std::vector<const char*> argv;
        for (const auto& a : storage)
            argv.push_back (a.c_str());
        std::_Exit (juce_gtkWebkitMain ((int) argv.size(), argv.data()));
    }
};

[[maybe_unused]] auto* const webEngineChild = ::testing::AddGlobalTestEnvironment (new WebEngineChild);

juce::JUCEApplicationBase* noApplication() { return nullptr; }

bool isChild()
{
    return std::getenv (childVariable) != nullptr;
}

juce::File findOnPath (const juce::String& program)
{
    for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
    {
        const auto candidate = juce::File::isAbsolutePath (dir) ? juce::File (dir).getChildFile (program) : juce::File();
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}

/** Runs a list of steps on the message thread, each retried every 50 ms until
    it reports done, under one overall limit that only guards against a hang. */
class Script : private juce::Timer
{
public:
    using Step = std::function<bool()>;

    Script (std::vector<std::pair<juce::String, Step>> stepsIn) : steps (std::move (stepsIn)) {}

    /** Returns the name of the step that never finished, or empty. */
    juce::String run()
    {
        started = juce::Time::getMillisecondCounter();
        startTimer (50);
        juce::MessageManager::getInstance()->runDispatchLoop();
        return failedStep;
    }

private:
    void timerCallback() override
    {
        if (index >= steps.size())
            return finish ({});

        if (juce::Time::getMillisecondCounter() - started > 120000)
            return finish (steps[index].first);

        if (steps[index].second())
            ++index;
    }

    void finish (const juce::String& failed)
    {
        stopTimer();
        failedStep = failed;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    std::vector<std::pair<juce::String, Step>> steps;
    size_t index = 0;
    juce::uint32 started = 0;
    juce::String failedStep;
};

/** Kills this process's web engine children, as a crash of the engine would
    end them, and returns how many there were. */
int killOwnWebEngineChildren()
{
    // Files under /proc report a size of 0, so they are read as streams.
    const auto read = [] (const juce::File& f)
    {
        std::ifstream in (f.getFullPathName().toStdString(), std::ios::binary);
        std::string text { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
        std::replace (text.begin(), text.end(), '\0', ' ');
        return juce::String (text);
    };

    int killed = 0;
    for (const auto& dir : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        if (! dir.getFileName().containsOnly ("0123456789"))
            continue;

        const auto stat = read (dir.getChildFile ("stat"));
        const auto parent = stat.fromLastOccurrenceOf (")", false, false).trim()
                                .fromFirstOccurrenceOf (" ", false, false).getIntValue();
        if (parent != (int) getpid() || ! read (dir.getChildFile ("cmdline")).contains ("--juce-gtkwebkitfork-child"))
            continue;

        if (kill ((pid_t) dir.getFileName().getIntValue(), SIGKILL) == 0)
            ++killed;
    }
    return killed;
}

/** Evaluates a script in the page and keeps its latest answer as text. */
class PageQuery
{
public:
    explicit PageQuery (std::function<MorkhaalAudioProcessorEditor*()> editorIn) : editor (std::move (editorIn)) {}

    /** Sends the script unless an answer is still outstanding; true once an
        answer equal to `expected` has arrived. */
    bool answers (const juce::String& script, const juce::String& expected)
    {
        if (latest == expected && lastScript == script)
            return true;

        if (! pending)
        {
            pending = true;
            lastScript = script;
            editor()->getWebView().evaluateJavascript (script, [this, script, sentIn = generation] (juce::WebBrowserComponent::EvaluationResult r)
            {
                if (sentIn != generation)
                    return;
                pending = false;
                latest = r.getResult() != nullptr ? r.getResult()->toString() : juce::String ("<error>");
                lastScript = script;
            });
        }

        return false;
    }

    /** Forgets answers and outstanding queries, for a new page. */
    void reset()
    {
        ++generation;
        pending = false;
        latest = {};
        lastScript = {};
    }

private:
    std::function<MorkhaalAudioProcessorEditor*()> editor;
    int generation = 0;
    bool pending = false;
    juce::String latest, lastScript;
};
} // namespace

namespace
{
// Runs the page test in a second copy of this program under a private Xvfb,
// with extra environment variables, and returns what it printed.
juce::String runPageTestUnderXvfb (const juce::File& xvfbRun, const juce::StringArray& environment)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::StringArray command { "timeout", "600", "env", juce::String (childVariable) + "=1" };
    command.addArray (environment);
    command.addArray ({ xvfbRun.getFullPathName(), "-a", "-s", "-screen 0 1600x1200x24",
                        self.getFullPathName(), "--gtest_filter=EditorPage.*" });

    // The outer time limit only keeps a wedged web engine from hanging the run.
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "could not start " + command.joinIntoString (" ");

    const auto output = child.readAllProcessOutput();
    return child.getExitCode() == 0 ? output : "exit code " + juce::String (child.getExitCode()) + "\n" + output;
}
} // namespace

/** The tests that start the page test under their own Xvfb. */
class Editor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (isChild())
            GTEST_SKIP() << "the page test itself runs in this process";

       #if defined (__SANITIZE_THREAD__)
        // The web engine runs inside this program, uninstrumented, and trips the
        // race detector with its own lock-free code; the regular build runs this.
        GTEST_SKIP() << "not under ThreadSanitizer";
       #endif

        xvfbRun = findOnPath ("xvfb-run");
        if (xvfbRun == juce::File())
            GTEST_SKIP() << "xvfb-run is not installed";
    }

    juce::File xvfbRun;
};

TEST_F (Editor, PageRunsInTheWebViewUnderXvfb)
{
    const auto output = runPageTestUnderXvfb (xvfbRun, {});
    EXPECT_FALSE (output.startsWith ("exit code")) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

TEST_F (Editor, WebEngineIsOpenedByItsVersionedLibraryNames)
{
    // The dynamic loader's own account of what every process of the run
    // opened: users without the -dev packages only have the versioned files.
    const juce::TemporaryFile logFolder;
    ASSERT_TRUE (logFolder.getFile().createDirectory());
    const auto output = runPageTestUnderXvfb (xvfbRun, { "LD_DEBUG=libs,files",
                                                         "LD_DEBUG_OUTPUT=" + logFolder.getFile().getChildFile ("ld").getFullPathName() });
    EXPECT_FALSE (output.startsWith ("exit code")) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;

    juce::StringArray opened;
    for (const auto& log : logFolder.getFile().findChildFiles (juce::File::findFiles, false, "ld*"))
        for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
            if (line.contains ("dynamically loaded by"))
                opened.add (line.fromFirstOccurrenceOf ("file=", false, false).upToFirstOccurrenceOf (" ", false, false));

    // The engine library is opened by name; the other two are already loaded
    // as its dependencies by then, so the loader only reports a wrong name.
    EXPECT_TRUE (opened.contains ("libwebkit2gtk-4.1.so.0")) << "opened: " << opened.joinIntoString (", ");
    for (const auto* name : { "libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so", "libsoup-3.0.so", "libgtk-3.so", "libglib-2.0.so" })
        EXPECT_FALSE (opened.contains (name)) << name << " opened by its unversioned name";
    logFolder.getFile().deleteRecursively();
}

TEST (EditorPage, FollowsTheProcessorBothWaysAndReloads)
{
    if (! isChild())
        GTEST_SKIP() << "runs only under the Xvfb started by Editor.PageRunsInTheWebViewUnderXvfb";

    const auto previousFactory = juce::JUCEApplicationBase::createInstance;
    juce::JUCEApplicationBase::createInstance = noApplication;

    MorkhaalAudioProcessor p;
    p.uiScale = 75;
    std::unique_ptr<MorkhaalAudioProcessorEditor> editor;
    PageQuery page ([&] { return editor.get(); });

    auto open = [&]
    {
        editor.reset (dynamic_cast<MorkhaalAudioProcessorEditor*> (p.createEditor()));
        editor->addToDesktop (0);
        editor->setVisible (true);
        page.reset();
        return true;
    };

    const juce::String loaded = "document.getElementById('version') ? document.getElementById('version').textContent : ''";
    const juce::String importBridge = "(window.__juceModule ? 'yes' : (import('./juce/index.js').then(m => { window.__juceModule = m; }), 'no'))";
    const juce::String pageCeiling = "String(window.__juceModule.getSliderState('ceiling').getScaledValue())";
    auto* ceiling = p.parameters.getParameter ("ceiling");

    Script script ({
        { "open", open },
        { "sizes", [&]
          {
              EXPECT_EQ (editor->getWidth(), 930);
              EXPECT_EQ (editor->getHeight(), 675);
              EXPECT_EQ (editor->getSliderRelays().size(), 348u);
              EXPECT_EQ (editor->getComboRelays().size(), 83u);
              EXPECT_EQ (editor->getToggleRelays().size(), 97u);
              EXPECT_EQ (editor->getNumAttachments(), 528u);

              // The host asks for more than the limit; the height follows the width.
              editor->setBoundsConstrained ({ 0, 0, 3000, 900 });
              EXPECT_EQ (editor->getWidth(), 2480);
              EXPECT_EQ (editor->getHeight(), 1800);
              editor->setSize (1240, 900);
              return true;
          } },
        { "page loaded with its settings", [&] { return page.answers (loaded, "v0.1.9"); } },
        { "bridge module", [&] { return page.answers (importBridge, "yes"); } },
        { "page moves a parameter", [&]
          {
              page.answers ("(window.__juceModule.getSliderState('ceiling').setNormalisedValue(0.25), 'sent')", "sent");
              return std::abs (ceiling->getValue() - 0.25f) < 1.0e-4f;
          } },
        { "native change reaches the page", [&]
          {
              if (std::abs (ceiling->getValue() - ceiling->convertTo0to1 (-3.0f)) > 1.0e-6f)
                  setParam (p, "ceiling", -3.0f);
              return page.answers (pageCeiling, "-3");
          } },
        { "page resizes the editor", [&]
          {
              page.answers ("(window.__juceModule.getNativeFunction('setUIScale')(120), 'asked')", "asked");
              return editor->getWidth() == 1488 && editor->getHeight() == 1080;
          } },
        { "close and reopen", [&] { editor.reset(); return open(); } },
        { "page loaded again", [&] { return page.answers (loaded, "v0.1.9"); } },
        { "bridge module again", [&] { return page.answers (importBridge, "yes"); } },
        { "reopened page has the value", [&] { return page.answers (pageCeiling, "-3"); } },
        // A crashed engine must neither hang the editor's closing nor keep
        // a reopened editor from starting a new one.
        { "web engine dies", [&] { return killOwnWebEngineChildren() == 1; } },
        { "close after the engine died", [&] { editor.reset(); return true; } },
        { "reopen after the engine died", open },
        { "page loaded by a new engine", [&] { return page.answers (loaded, "v0.1.9"); } },
        { "close", [&] { editor.reset(); return true; } },
    });

    EXPECT_EQ (script.run(), "") << "this step never finished";
    EXPECT_EQ (p.uiScale.load(), 120);
    editor.reset();
    juce::JUCEApplicationBase::createInstance = previousFactory;
}
