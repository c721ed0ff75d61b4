#pragma once

#include "Engine/Setting.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace morkhaal::test
{
/** Two settings sound the same: every parameter within a rounding step of
    its normalised range, the same chain and the same preset name. */
inline void expectSameSetting (const skarn::Setting& actual, const skarn::Setting& expected, const juce::String& what)
{
    ASSERT_EQ (actual.values.size(), expected.values.size()) << what;
    int differing = 0;
    for (size_t i = 0; i < actual.values.size(); ++i)
        if (std::abs (actual.values[i] - expected.values[i]) > 1.0e-5f && differing++ < 5)
            ADD_FAILURE() << what << ": parameter " << i << " is " << actual.values[i] << ", not " << expected.values[i];
    EXPECT_EQ (differing, 0) << what << ": parameters differ";
    EXPECT_EQ (actual.chain, expected.chain) << what;
    EXPECT_EQ (actual.presetName, expected.presetName) << what;
}
} // namespace morkhaal::test
