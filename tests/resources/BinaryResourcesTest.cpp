// The capture module builds are carried by the program itself and found by type and id.

#include "BinaryResources.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

TEST(BinaryResources, EveryProcessorIdHoldsTheModuleBuild)
{
    const QByteArray module = ReadFileBytes(QStringLiteral(GD_CAPTURE_MODULE));
    ASSERT_FALSE(module.isEmpty());
    for (const int id : { 131, 133, 135, 137, 138, 142 }) {
        const QByteArrayView bytes = gd::resources::FindBinaryResource("BINARY", id);
        ASSERT_NE(bytes.data(), nullptr) << id;
        EXPECT_TRUE(bytes == module) << id;
    }
}

TEST(BinaryResources, OtherIdsAndTypesAreNotFound)
{
    for (const int id : { 0, -1, 132, 139, 140, 141 })
        EXPECT_EQ(gd::resources::FindBinaryResource("BINARY", id).data(), nullptr) << id;
    EXPECT_EQ(gd::resources::FindBinaryResource("STRING", 131).data(), nullptr);
    EXPECT_EQ(gd::resources::FindBinaryResource(nullptr, 131).data(), nullptr);
}
