// Layer names: the built-in ones, names a host adds, and what is refused.

#include "engine/Layers.h"

#include <gtest/gtest.h>

namespace {

TEST(Layers, BuiltInNamesAndHostNamesMapBothWays) {
    // Layer names are global, so names left by another test have to be dropped first.
    engine::ResetLayerNames();
    EXPECT_EQ(engine::NameToLayer("Default"), 0);
    EXPECT_EQ(engine::NameToLayer("Ignore Raycast"), 2);
    EXPECT_EQ(engine::LayerToName(5), "UI");
    // A valid layer without a name gives an empty string, not an error.
    EXPECT_EQ(engine::LayerToName(3), "");
    EXPECT_EQ(engine::NameToLayer(""), -1) << "unnamed layers do not answer to the empty name";
    EXPECT_TRUE(engine::SetLayerName(8, "Table"));
    EXPECT_EQ(engine::NameToLayer("Table"), 8);
    EXPECT_EQ(engine::LayerToName(8), "Table");
    engine::ResetLayerNames();
    EXPECT_EQ(engine::NameToLayer("Table"), -1);
}

TEST(Layers, BuiltInLayersAndNumbersOutsideTheRangeAreRefused) {
    engine::ResetLayerNames();
    // -1 and 32 lie just outside the valid range of 0 to 31, while 0, 2 and 5 already carry
    // built-in names that a host may not replace.
    for (int layer : {-1, 0, 2, 5, 32})
        EXPECT_FALSE(engine::SetLayerName(layer, "Mine")) << layer;
    EXPECT_EQ(engine::NameToLayer("Mine"), -1);
    EXPECT_EQ(engine::LayerToName(0), "Default");
    EXPECT_EQ(engine::LayerToName(32), "");
    EXPECT_EQ(engine::LayerToName(-1), "");
}

} // namespace
