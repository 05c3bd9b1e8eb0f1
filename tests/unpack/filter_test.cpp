// The restoring call-trick filters and the relocation stream, on hand-assembled vectors.
#include "Engine/Unpack/upx/filter.h"

#include <gtest/gtest.h>

#include "Engine/Unpack/upx/exceptions.h"
#include "Engine/Unpack/upx/packer.h"
#include "tests/forge/forge.h"

namespace kestrelon::upx {
namespace {

using forge::hex;

// One hand-assembled vector: the filter id and add value given to init, the cto byte set
// afterwards, the bytes before and after unfilter, and the counters unfilter must leave.
struct FilterCase {
  int id;
  uint32_t addValue;
  uint8_t cto;
  const char* before;
  const char* after;
  uint32_t calls;
  uint32_t lastCall;
  uint32_t nonCalls;
};

TEST(Unfilter, WorkedExamples) {
  // Traces: id 0x11 turns the little-endian operand 5 at position 1 into 5 - 1 = 4, and lastcall
  // is the E8 position plus 5. Id 0x01 with add value 0x100 turns the 16-bit 0x0010 into 0x0010 -
  // 0x101 = 0xFF0F. Id 0x24 finds its first operand byte equal to cto 0x7f, reads 00 00 10 as 0x10
  // and writes 0x0f little-endian. With 00 there instead, the call is left alone and counted in
  // noncalls. Id 0x14 reads big-endian and 0x17 writes big-endian. Id 0x02 changes only the E9: 8
  // - 4 = 4, lastcall 3 + 3. Id 0x00 changes nothing.
  const FilterCase cases[] = {
      {0x11, 0, 0, "e8 05 00 00 00 90", "e8 04 00 00 00 90", 1, 5, 0},
      {0x01, 0x100, 0, "e8 10 00 90", "e8 0f ff 90", 1, 3, 0},
      {0x24, 0, 0x7f, "e8 7f 00 00 10 90", "e8 0f 00 00 00 90", 1, 5, 0},
      {0x24, 0, 0x7f, "e8 00 00 00 10 90", "e8 00 00 00 10 90", 0, 0, 1},
      // An E8 at the last examined position (length - 6) is restored, one further on is not.
      {0x11, 0, 0, "90 e8 06 00 00 00 90", "90 e8 04 00 00 00 90", 1, 6, 0},
      {0x11, 0, 0, "90 90 e8 06 00 00 00", "90 90 e8 06 00 00 00", 0, 0, 0},
      {0x14, 0, 0, "e8 00 00 00 05 90", "e8 04 00 00 00 90", 1, 5, 0},
      {0x17, 0, 0, "e8 05 00 00 00 90", "e8 00 00 00 04 90", 1, 5, 0},
      {0x02, 0, 0, "e8 04 00 e9 08 00 90", "e8 04 00 e9 04 00 90", 1, 6, 0},
      {0x00, 0, 0, "e8 05 00 00 00 90", "e8 05 00 00 00 90", 0, 0, 0},
  };
  for (const FilterCase& c : cases) {
    forge::Bytes data = hex(c.before);
    Filter f(8);
    f.init(c.id, c.addValue);
    f.cto = c.cto;
    EXPECT_TRUE(f.unfilter(data.data(), static_cast<uint32_t>(data.size())));
    EXPECT_EQ(data, hex(c.after)) << c.before;
    EXPECT_EQ(f.calls, c.calls) << c.before;
    EXPECT_EQ(f.lastcall, c.lastCall) << c.before;
    EXPECT_EQ(f.noncalls, c.nonCalls) << c.before;
  }
}

// A 5-byte buffer makes unfilter return false with the bytes untouched, while ids 0x21 and 0x27
// throw InternalError on six bytes.
TEST(Unfilter, ShortBuffersAndUnknownIds) {
  forge::Bytes five = hex("e8 05 00 00 00");
  Filter f(8);
  f.init(0x11, 0);
  EXPECT_FALSE(f.unfilter(five.data(), 5));
  EXPECT_EQ(five, hex("e8 05 00 00 00"));
  for (int id : {0x21, 0x27}) {
    f.init(id, 0);
    forge::Bytes six(6, 0);
    EXPECT_THROW(f.unfilter(six.data(), 6), InternalError) << id;
  }
  // Id 0x0A throws "unfilter-1" even on the 5-byte buffer for which id 0x11 only returned false.
  f.init(0x0A, 0);
  try {
    f.unfilter(five.data(), 5);
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "unfilter-1");
  }
}

// Round trip over 21 ids: the forge filters the sample forward with add value 0x400 and cto 0x21,
// and unfilter with the same two values must give back the original bytes exactly.
TEST(Unfilter, UndoesTheForgeOnEveryFilterId) {
  const forge::Bytes original = forge::sampleBytes(3000, 3, true);
  for (int id : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x11, 0x12,
                 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x24, 0x25, 0x26}) {
    forge::Bytes data = original;
    ASSERT_TRUE(forge::forwardFilter(id, data, 0x400, 0x21)) << id;
    Filter f(8);
    f.init(id, 0x400);
    f.cto = 0x21;
    ASSERT_TRUE(f.unfilter(data.data(), static_cast<uint32_t>(data.size())));
    EXPECT_EQ(data, original) << std::hex << id;
  }
}

// A handler with nothing of its own, for the base operations.
class BarePacker : public Packer {
 public:
  // The relocation tests below never read a file, so no input is handed to the base.
  BarePacker() : Packer(nullptr) {}
  int getFormatId() const override { return 0; }
  const char* getName() const override { return "bare"; }
  bool probeUnpack() override { return false; }
  void unpackInto(OutputFile*) override {}
};

// Positions start 4 below zero, and each byte adds its value: "04 04" gives 0 and then 4. The
// sequence "f0 00 00" takes a following 32-bit delta of 0x10, giving 12. "f1 00 00" adds 0x10000,
// giving 0x10000 - 4. A 00 ends the stream and is counted in the bytes consumed.
TEST(Relocations, StreamsDecodeToPositions) {
  const struct {
    const char* stream;
    std::vector<uint32_t> positions;
    size_t consumed;
  } cases[] = {
      {"04 04 00", {0, 4}, 3},
      {"f0 00 00 10 00 00 00 00", {12}, 8},
      {"f1 00 00 00", {0x10000 - 4}, 4},
      {"00", {}, 1},
  };
  for (const auto& c : cases) {
    const forge::Bytes stream = hex(c.stream);
    BarePacker p;
    const uint8_t* at = stream.data();
    // With no image and no swap, positions are only decoded, counted and bounded by the 0x20000
    // size.
    EXPECT_EQ(p.decodeRelocations(&at, stream.data() + stream.size(), nullptr, 0x20000, false),
              c.positions.size());
    EXPECT_EQ(p.relocationTable(), c.positions) << c.stream;
    EXPECT_EQ(static_cast<size_t>(at - stream.data()), c.consumed);
  }
}

// "08" gives position -4 + 8 = 4, so the four bytes from offset 4 are reversed, from 55 66 77 88
// to 88 77 66 55.
TEST(Relocations, SwapReversesTheValuesInTheImage) {
  forge::Bytes image = hex("11 22 33 44 55 66 77 88");
  const forge::Bytes stream = hex("08 00");
  BarePacker p;
  const uint8_t* at = stream.data();
  p.decodeRelocations(&at, stream.data() + stream.size(), image.data(), image.size(), true);
  EXPECT_EQ(image, hex("11 22 33 44 88 77 66 55"));
}

// Each stream must end in CantUnpackException instead of reading past the stream or swapping bytes
// outside the 8-byte image, in which position 4 is the last that holds a 32-bit value.
TEST(Relocations, PositionsAndReadsStayInsideTheirBuffers) {
  const char* const hostile[] = {
      "04",                       // no end mark
      "f0 00",                    // cut 16-bit delta
      "f0 00 00 10 00",           // cut 32-bit delta
      "0c 00",                    // position 8: no 4 bytes left in an 8-byte image
      "f0 00 00 fc ff ff ff 00",  // a delta that wraps below zero
      "01 00",                    // position -3
  };
  for (const char* text : hostile) {
    const forge::Bytes stream = hex(text);
    forge::Bytes image(8, 0);
    BarePacker p;
    const uint8_t* at = stream.data();
    EXPECT_THROW(
        p.decodeRelocations(&at, stream.data() + stream.size(), image.data(), image.size(), true),
        CantUnpackException)
        << text;
  }
}

}  // namespace
}  // namespace kestrelon::upx
