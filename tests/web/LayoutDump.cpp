// Writes the native parameter layout and the three relay lists as JSON on
// standard output. The page repeats every range, default and skew in its own
// table; its tests read this file so that the two can never drift apart.

#include "Parameters/ParameterLayout.h"
#include "HostlessProcessor.h"

#include <iostream>

using morkhaal::test::HostlessProcessor;

namespace
{
juce::var toArray (const juce::StringArray& items)
{
    juce::Array<juce::var> out;
    for (const auto& s : items)
        out.add (s);
    return out;
}

juce::var describe (juce::AudioProcessorParameter& parameter)
{
    // The subclasses hide the default behind the base class's interface.
    const float defaultNormalised = parameter.getDefaultValue();
    auto* entry = new juce::DynamicObject();
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter);
    entry->setProperty ("id", ranged != nullptr ? ranged->getParameterID() : juce::String());

    if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (&parameter))
    {
        const auto& range = f->getNormalisableRange();
        entry->setProperty ("type", "float");
        entry->setProperty ("min", range.start);
        entry->setProperty ("max", range.end);
        entry->setProperty ("skew", range.skew);
        entry->setProperty ("default", range.convertFrom0to1 (defaultNormalised));
        entry->setProperty ("label", f->getLabel());
    }
    else if (auto* c = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        entry->setProperty ("type", "choice");
        entry->setProperty ("choices", toArray (c->choices));
        entry->setProperty ("default", juce::roundToInt (defaultNormalised * (float) (c->choices.size() - 1)));
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        entry->setProperty ("type", "bool");
        entry->setProperty ("default", defaultNormalised >= 0.5f);
    }
    else
    {
        entry->setProperty ("type", "unknown");
    }
    return entry;
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    HostlessProcessor processor;
    juce::AudioProcessorValueTreeState tree (processor, nullptr, "MORKHAAL", skarn::createParameterLayout());

    juce::Array<juce::var> parameters;
    for (auto* parameter : processor.getParameters())
        parameters.add (describe (*parameter));

    auto* root = new juce::DynamicObject();
    root->setProperty ("parameters", parameters);
    root->setProperty ("sliderParams", toArray (skarn::pid::sliderParams()));
    root->setProperty ("comboParams", toArray (skarn::pid::comboParams()));
    root->setProperty ("toggleParams", toArray (skarn::pid::toggleParams()));

    std::cout << juce::JSON::toString (juce::var (root)) << std::endl;
    return 0;
}
