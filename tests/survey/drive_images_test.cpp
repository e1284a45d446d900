#include "platform/volumes.h"
#include "survey/morvane_doc.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(DriveImages, EachTypeHasItsPicture)
{
    const struct {
        DriveType type;
        int tree;   // in the folder tree and folder list
        int volume; // on a drive button
    } cases[] = {
        {DriveType::Unknown, 0, 3},
        {DriveType::Removable, 2, 2},
        {DriveType::Fixed, 3, 3},
        {DriveType::Remote, 4, 4},
        {DriveType::CdRom, 5, 5},
        {DriveType::RamDisk, 6, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(int(ImageForDriveType(c.type)), c.tree) << int(c.type);
        EXPECT_EQ(int(ImageForVolumeType(c.type)), c.volume) << int(c.type);
    }
}

} // namespace
} // namespace morvane
