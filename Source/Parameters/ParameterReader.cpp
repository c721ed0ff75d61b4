/*
 * Binds a parameter: an empty lookup gives a null value, so readers use the table default.
 */
#include "Parameters/ParameterReader.h"

#include "Parameters/ParameterLayout.h"

namespace skarn::dsp
{
BoundParameter ParameterLookup::operator() (const juce::String& id) const
{
    return { find ? find (id) : nullptr, pid::defaultValueOf (id) };
}
} // namespace skarn::dsp
