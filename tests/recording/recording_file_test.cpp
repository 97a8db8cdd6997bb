#include "recording/recording_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/screen_session.h"
#include "support/file_size_limit.h"
#include "support/temp_directory.h"

namespace {

// An image that differs from offset to offset, so that a shifted or partial copy shows.
std::vector<uint8_t> Pattern(uint8_t seed) {
  std::vector<uint8_t> image(kRecordingImageBytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
  return image;
}

std::vector<uint8_t> Header(uint8_t marker, uint16_t segment, uint16_t length) {
  return {marker, static_cast<uint8_t>(segment), static_cast<uint8_t>(segment >> 8), 0, 0,
          static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
}

// The analyser's memory with the byte-access segment on the image, as the renderer leaves it, in a
// fresh current directory.
class RecordingFileTest : public ::testing::Test {
 protected:
  void SetUp() override { memory.SetByteAccessSegment(session.analyzer.captureBufferSegment); }
  std::vector<uint8_t> Image() {
    const uint8_t* p = session.analyzer.CaptureImage();
    return std::vector<uint8_t>(p, p + kRecordingImageBytes);
  }
  void SetImage(const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), session.analyzer.CaptureImage());
  }
  TempDirectory dir;
  ScreenSession session;
  Analyzer& a = session.analyzer;
  ConventionalMemory& memory = session.pc.memory;
  std::optional<std::string> shortfall;  // what a load says the file lacked
};

TEST_F(RecordingFileTest, SavedFileHoldsHeaderImageAndEndMarker) {
  const std::vector<uint8_t> image = Pattern(3);
  SetImage(image);
  ASSERT_EQ(WriteRecording(a, "test.log"), 0);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"test.log"});  // the case as given
  const std::vector<uint8_t> file = ReadWholeFile("test.log");
  ASSERT_EQ(file.size(), 65008u);
  const uint16_t segment = a.captureBufferSegment;
  EXPECT_EQ(file[0], 0xFD);
  EXPECT_EQ(file[1], segment & 0xFF);
  EXPECT_EQ(file[2], segment >> 8);
  EXPECT_EQ(file[3], 0);
  EXPECT_EQ(file[4], 0);
  EXPECT_EQ(file[5], 0xE8);
  EXPECT_EQ(file[6], 0xFD);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), file.begin() + 7));
  EXPECT_EQ(file[65007], 0x1A);
}

TEST_F(RecordingFileTest, SavingTwiceLeavesOneFileWithTheSecondImage) {
  SetImage(Pattern(1));
  ASSERT_EQ(WriteRecording(a, "test.log"), 0);
  const std::vector<uint8_t> second = Pattern(2);
  SetImage(second);
  ASSERT_EQ(WriteRecording(a, "TEST.LOG"), 0);  // the same file on a DOS disk
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"test.log"});
  const std::vector<uint8_t> file = ReadWholeFile("test.log");
  ASSERT_EQ(file.size(), 65008u);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), file.begin() + 7));
}

TEST_F(RecordingFileTest, FileSavedAtAnotherSegmentLoadsTheSame) {
  const std::vector<uint8_t> image = Pattern(9);
  WriteWholeFile("OTHER.LOG", EncodeRecording(image.data(), 0x1234));
  ASSERT_EQ(ReadRecording(a, "OTHER.LOG", shortfall), 0);
  EXPECT_EQ(Image(), image);
}

struct PartialCase {
  const char* what;
  uint16_t lengthField;
  size_t dataBytes;  // data bytes present in the file
  size_t loaded;     // image offsets 0..loaded-1 replaced
  const char* shortfall;  // what the load says the file lacked; "" for a whole recording
};

void PrintTo(const PartialCase& c, std::ostream* os) { *os << c.what; }

class PartialLoadTest : public RecordingFileTest, public ::testing::WithParamInterface<PartialCase> {};

// The bytes that the length field and the file allow are loaded from offset 0 on; the rest of the
// image is zero, as --vcd converts the file, never what the capture before it left there.
TEST_P(PartialLoadTest, LoadsWhatTheLengthAndFileAllowAndZeroesTheRest) {
  const PartialCase c = GetParam();
  const std::vector<uint8_t> data = Pattern(77);
  SetImage(Pattern(1));
  std::vector<uint8_t> file = Header(0xFD, 0x0BAD, c.lengthField);
  file.insert(file.end(), data.begin(), data.begin() + static_cast<ptrdiff_t>(c.dataBytes));
  WriteWholeFile("PART.LOG", file);
  ASSERT_EQ(ReadRecording(a, "PART.LOG", shortfall), 0);
  std::vector<uint8_t> expected(kRecordingImageBytes, 0);
  std::copy(data.begin(), data.begin() + static_cast<ptrdiff_t>(c.loaded), expected.begin());
  EXPECT_EQ(Image(), expected);
  EXPECT_EQ(shortfall.value_or(""), c.shortfall);
}

INSTANTIATE_TEST_SUITE_P(
    , PartialLoadTest,
    ::testing::Values(
        PartialCase{"length100", 100, 300, 100,
                    "laut Kopf nur 100 Bytes lang, 84 von 64.896 Abtastwerten in der Datei; die übrigen sind 0"},
        PartialCase{"shorterThanItsLength", 65000, 1234, 1234,
                    "kürzer als sein Kopf angibt, 1.241 von 65.007 Bytes; die fehlenden Abtastwerte sind 0"},
        PartialCase{"headerOnly", 65000, 0, 0,
                    "kürzer als sein Kopf angibt, 7 von 65.007 Bytes; die fehlenden Abtastwerte sind 0"},
        PartialCase{"lengthZero", 0, 500, 0,
                    "laut Kopf nur 0 Bytes lang, 0 von 64.896 Abtastwerten in der Datei; die übrigen sind 0"},
        PartialCase{"fullWithoutEndMarker", 65000, 65000, 65000, ""}),
    NameFrom<&PartialCase::what>{});

struct RefusedCase {
  const char* what;
  std::vector<uint8_t> bytes;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

class RefusedFileTest : public RecordingFileTest, public ::testing::WithParamInterface<RefusedCase> {};

// Not a recording: refused, and the image is left as it was.
TEST_P(RefusedFileTest, IsRefusedAndTheImageStays) {
  const std::vector<uint8_t> before = Pattern(5);
  SetImage(before);
  WriteWholeFile("BAD.LOG", GetParam().bytes);
  EXPECT_EQ(ReadRecording(a, "BAD.LOG", shortfall), 54);
  EXPECT_EQ(Image(), before);
}

std::vector<uint8_t> WithData(std::vector<uint8_t> header) {
  header.resize(header.size() + 65001, 0xAA);
  return header;
}

INSTANTIATE_TEST_SUITE_P(
    , RefusedFileTest,
    ::testing::Values(RefusedCase{"wrongMarker", WithData(Header(0xFE, 0, 65000))},
                      RefusedCase{"lengthAbove65000", WithData(Header(0xFD, 0, 65001))},
                      RefusedCase{"lengthFFFF", WithData(Header(0xFD, 0, 0xFFFF))},
                      RefusedCase{"threeBytes", {0xFD, 0x00, 0x10}},
                      RefusedCase{"sixBytes", {0xFD, 0, 0, 0, 0, 0xE8}},
                      RefusedCase{"empty", {}}),
    NameFrom<&RefusedCase::what>{});

TEST_F(RecordingFileTest, MissingFileOrDirectoryGivesTheirNumbers) {
  const std::vector<uint8_t> before = Pattern(4);
  SetImage(before);
  EXPECT_EQ(ReadRecording(a, "NONE.LOG", shortfall), 53);
  EXPECT_EQ(ReadRecording(a, "nodir/NONE.LOG", shortfall), 76);
  EXPECT_EQ(WriteRecording(a, "nodir/NEW.LOG"), 76);
  EXPECT_EQ(Image(), before);
}

TEST_F(RecordingFileTest, ANameThatIsNoOrdinaryFileIsRefusedWithoutWaiting) {
  // A FIFO (no writer: an ordinary open would wait for one for ever) and a directory under the
  // name LOAD asks for, as after a swap of the name between the listing and the open.
  const std::vector<uint8_t> before = Pattern(5);
  SetImage(before);
  ASSERT_EQ(mkfifo("PIPE.LOG", 0644), 0);
  ASSERT_EQ(mkdir("DIR.LOG", 0755), 0);
  EXPECT_EQ(ReadRecording(a, "PIPE.LOG", shortfall), 68);  // device unavailable
  EXPECT_EQ(ReadRecording(a, "DIR.LOG", shortfall), 75);   // access denied, as DOS answers for a directory
  EXPECT_EQ(Image(), before);
}

TEST_F(RecordingFileTest, WriteThatFailsPartWayLeavesTheOldRecordingIntact) {
  SetImage(Pattern(1));
  ASSERT_EQ(WriteRecording(a, "keep.log"), 0);
  const std::vector<uint8_t> old = ReadWholeFile("keep.log");
  SetImage(Pattern(2));
  {
    FileSizeLimit limit(30000);
    EXPECT_EQ(WriteRecording(a, "KEEP.LOG"), 61);
  }
  EXPECT_EQ(ReadWholeFile("keep.log"), old);
  EXPECT_EQ(DirectoryNames(), std::vector<std::string>{"keep.log"});  // no temporary file left
}

}  // namespace
