// The one rule that tells what a recording path holds, for every tool that reads or writes
// one: by content for an input (whatever its name), by name for an output.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/ScratchDirectory.h"
#include "tools/common/RecordingFileKind.h"
#include "tools/common/ToolError.h"

namespace {

using wenlox::tools::RecordingKind;

const std::string kMagic(reinterpret_cast<const char*>(wenlox::tools::kMcapMagic),
                         sizeof wenlox::tools::kMcapMagic);

TEST(RecordingFileKind, TellsTheKindByContent) {
    struct Case {
        const char* name;
        std::string bytes;
        RecordingKind kind;
        std::string unlike;
    };
    wenlox::test::ScratchDirectory folder;
    for (const Case& c : {
             Case{"named.rec", kMagic + "rest", RecordingKind::mcap, ""},
             Case{"empty.mcap", "", RecordingKind::rec, ""},
             Case{"cut.mcap", kMagic.substr(0, 4), RecordingKind::rec,
                  "starts with the byte 0x89, which is no record type: no recording of the "
                  "stream"},
             Case{"model.json", "{}", RecordingKind::rec,
                  "starts with '{': a model file? run it with wenlox-sim"},
             Case{"run.rec", std::string(1, '\x01'), RecordingKind::rec, ""},
         }) {
        std::ofstream(folder.file(c.name), std::ios::binary) << c.bytes;
        const wenlox::tools::RecordingFileKind file =
            wenlox::tools::recordingFileKindOf(folder.file(c.name));
        EXPECT_EQ(file.kind, c.kind) << c.name;
        EXPECT_EQ(file.unlike, c.unlike) << c.name;
    }
    EXPECT_EQ(wenlox::tools::recordingFileKindOf(folder.file("missing.mcap")).kind,
              RecordingKind::rec);
    try {
        wenlox::tools::recordingFileKindOf(folder.path.string());
        ADD_FAILURE() << "a folder was taken for a recording";
    } catch (const wenlox::tools::ToolError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot open recording " + folder.path.string() +
                      ": it is a folder, not a recording (a regular file or a FIFO)");
    }
}

TEST(RecordingFileKind, TellsTheKindAnOutputAsksForByName) {
    EXPECT_EQ(wenlox::tools::recordingKindByName("out/Run.MCAP"), RecordingKind::mcap);
    EXPECT_EQ(wenlox::tools::recordingKindByName("run.rec"), RecordingKind::rec);
    EXPECT_EQ(wenlox::tools::recordingKindByName("run.mcap.txt"), std::nullopt);
    EXPECT_EQ(wenlox::tools::recordingKindByName("mcap"), std::nullopt);
}

}  // namespace
