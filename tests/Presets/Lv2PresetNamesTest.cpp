// The LV2 bundle lists each factory preset by name in its Turtle files. A
// name is written between double quotes, so one holding a double quote, a
// backslash or a line break must be escaped or the host cannot read the
// bundle at all. Checked with Debian's Turtle reader on such names.

#include <juce_audio_plugin_client/LV2/juce_LV2TurtleText.h>

#include <gtest/gtest.h>

namespace
{
struct Parsed
{
    bool ok = false;
    juce::String triples;
};

/** A preset description with this label text, read back by `sordi`. */
Parsed readPresetLabel (const juce::String& labelText)
{
    const juce::TemporaryFile ttl (".ttl");
    ttl.getFile().replaceWithText ("@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                   "<urn:morkhaal:test:preset>\n"
                                   "\trdfs:label \"" + labelText + "\" .\n");

    juce::ChildProcess reader;
    Parsed parsed;
    if (! reader.start (juce::StringArray { "sordi", ttl.getFile().getFullPathName() },
                        juce::ChildProcess::wantStdOut))
        return parsed;
    parsed.triples = reader.readAllProcessOutput();
    parsed.ok = reader.waitForProcessToFinish (10000) && reader.getExitCode() == 0;
    return parsed;
}
} // namespace

TEST (Lv2PresetNames, NamesWithQuotesBackslashesAndBreaksStayReadable)
{
    ASSERT_TRUE (readPresetLabel ("Plain").ok) << "sordi (Debian's package of that name) is needed";

    // The fixture shows the fault: written as they are, these break the file.
    EXPECT_FALSE (readPresetLabel ("Kick \"Boom\"").ok);
    EXPECT_FALSE (readPresetLabel ("Ends in \\").ok);

    struct Case
    {
        juce::String name, asTriple;
    };
    const Case cases[] = {
        { "Kick \"Boom\"", "\"Kick \\\"Boom\\\"\"" },
        { "Ends in \\", "\"Ends in \\\\\"" },
        { "C:\\Kicks\\\"Hard\"", "\"C:\\\\Kicks\\\\\\\"Hard\\\"\"" },
        { "Two\nlines\tand a tab", "\"Two\\nlines\\tand a tab\"" },
        { juce::String::fromUTF8 ("\xc3\x9c" "berkick \xe2\x9c\x93"), {} },
    };

    for (const auto& c : cases)
    {
        const auto parsed = readPresetLabel (juce::escapeTurtleString (c.name));
        EXPECT_TRUE (parsed.ok) << c.name;
        EXPECT_EQ (parsed.triples.trim().upToFirstOccurrenceOf ("\n", false, false),
                   parsed.triples.trim()) << c.name << ": one statement only";
        if (c.asTriple.isNotEmpty())
        {
            EXPECT_TRUE (parsed.triples.contains ("<http://www.w3.org/2000/01/rdf-schema#label> " + c.asTriple + " ."))
                << c.name << " was read as: " << parsed.triples;
        }
    }
}
