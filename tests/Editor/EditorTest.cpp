// The editor end to end, in the real web view: the page loads from the
// resource table, a parameter moved on the page reaches the processor, one
// changed natively reaches the page, and a reopened editor loads the page
// again. The web view needs an X display, so the Editor tests run the
// EditorPage tests of every file once more under a private Xvfb (xvfb-run)
// and skip when there is none.
#include "EditorHarness.h"
#include "Parameters/ParameterLayout.h"
#include "TestHelpers.h"

using namespace morkhaal::test;

namespace
{
/** How many EditorPage tests this program holds, in every file. */
int numEditorPageTests()
{
    const auto& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i)
        if (juce::String (unit.GetTestSuite (i)->name()) == "EditorPage")
            return unit.GetTestSuite (i)->total_test_count();
    return 0;
}
} // namespace

/** The tests that start the page test under their own Xvfb. */
class Editor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (isEditorPageChild())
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
    const auto expected = numEditorPageTests();
    EXPECT_FALSE (output.startsWith ("exit code")) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] " + juce::String (expected) + (expected == 1 ? " test." : " tests."))) << output;
}

TEST_F (Editor, WebEngineIsOpenedByItsVersionedLibraryNames)
{
    // The dynamic loader's own account of what every process of the run
    // opened: users without the -dev packages only have the versioned files.
    const juce::TemporaryFile logFolder;
    ASSERT_TRUE (logFolder.getFile().createDirectory());
    const auto output = runPageTestUnderXvfb (xvfbRun, { "LD_DEBUG=libs,files",
                                                         "LD_DEBUG_OUTPUT=" + logFolder.getFile().getChildFile ("ld").getFullPathName() },
                                              "EditorPage.FollowsTheProcessorBothWaysAndReloads");
    EXPECT_FALSE (output.startsWith ("exit code")) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test.")) << output;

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
    MORKHAAL_EDITOR_PAGE_ONLY();
    const NoApplicationScope noApplication;

    MorkhaalAudioProcessor p { createMorkhaalEditor };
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

    const auto& loaded = pageVersionScript;
    const juce::String importBridge = "(window.__juceModule ? 'yes' : (import('./juce/index.js').then(m => { window.__juceModule = m; }), 'no'))";
    const juce::String pageCeiling = "String(window.__juceModule.getSliderState('ceiling').getScaledValue())";
    auto* ceiling = p.parameters.getParameter ("ceiling");

    Script script ({
        { "open", open },
        { "sizes", [&]
          {
              EXPECT_EQ (editor->getWidth(), 930);
              EXPECT_EQ (editor->getHeight(), 675);
              // One relay per parameter, in the lists the page's contract carries.
              EXPECT_EQ (editor->getSliderRelays().size(), (size_t) skarn::pid::sliderParams().size());
              EXPECT_EQ (editor->getComboRelays().size(), (size_t) skarn::pid::comboParams().size());
              EXPECT_EQ (editor->getToggleRelays().size(), (size_t) skarn::pid::toggleParams().size());
              EXPECT_EQ (editor->getNumAttachments(), (size_t) skarn::pid::numParameters);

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
}
