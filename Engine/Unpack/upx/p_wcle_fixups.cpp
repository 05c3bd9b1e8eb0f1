// Rebuilds the LE fixup records, page by page, from the compact fixup lists that follow the
// flat image in the decompressed block.
#include <vector>

#include "byte_order.h"
#include "exceptions.h"
#include "p_wcle.h"

namespace kestrelon::upx {

namespace {

constexpr uint8_t kSourceSelector16 = 0x02;
constexpr uint8_t kSourceOffset32 = 0x07;
constexpr uint8_t kSourceSelfRelative32 = 0x08;
constexpr uint8_t kTarget32BitOffset = 0x10;
constexpr uint8_t kSelectorListEnd = 0xC3;
constexpr uint64_t kSelectorRecordSize = 9;
constexpr uint8_t kStackSegmentAbove = 0xD0;
constexpr uint32_t kWorkListEnd = 0xFFFFFFFF;

class FixupRecordWriter {
 public:
  void offset(uint8_t sourceType, uint32_t sourceOffset, uint32_t object, uint32_t target) {
    const bool wide = target > 0xFFFF;
    out_.push_back(sourceType);
    out_.push_back(wide ? kTarget32BitOffset : 0);
    le16(sourceOffset);
    out_.push_back(static_cast<uint8_t>(object));
    le16(target);
    if (wide) le16(target >> 16);
  }
  void selector(uint32_t sourceOffset, uint32_t object) {
    out_.push_back(kSourceSelector16);
    out_.push_back(0);
    le16(sourceOffset);
    out_.push_back(static_cast<uint8_t>(object));
  }
  uint64_t size() const { return out_.size(); }
  std::vector<uint8_t> finish() {
    out_.insert(out_.end(), 3, 0);
    return std::move(out_);
  }

 private:
  void le16(uint32_t v) {
    out_.push_back(static_cast<uint8_t>(v));
    out_.push_back(static_cast<uint8_t>(v >> 8));
  }
  std::vector<uint8_t> out_;
};

struct WorkEntry {
  uint32_t position;
  uint32_t targetBase;
};

}  // namespace

void PackWcle::restoreFixups() {
  iimage.free();
  relocs.clear();
  uint8_t* block = oimage.getData();
  const uint8_t* blockEnd = block + ph.u_len;
  const uint64_t imageEnd = flatImageLength_;
  const uint8_t* cursor = block + imageEnd;
  auto need = [&](const uint8_t* at, uint64_t bytes) {
    if (static_cast<uint64_t>(blockEnd - at) < bytes) raiseCantUnpack("fixup data damaged");
  };

  // 32-bit offsets: the words hold flat addresses, big-endian; they get their target offsets.
  decodeRelocations(&cursor, blockEnd, block, imageEnd, true);
  std::vector<WorkEntry> work;
  work.reserve(relocs.size() + 1);
  for (uint32_t position : relocs) {
    const ObjectAddress target =
        objectOfAddress(oobject_table, soobject_table, get_le32(block + position));
    work.push_back({position, flatBase(target.object)});
    set_le32(block + position, target.offset);
  }
  work.push_back({kWorkListEnd, 0});

  const uint8_t* selectors = cursor;
  uint64_t selectorCount = 0;
  for (;;) {
    need(cursor, 1);
    if (*cursor == kSelectorListEnd) break;
    need(cursor, kSelectorRecordSize);
    cursor += kSelectorRecordSize;
    ++selectorCount;
  }
  const uint8_t* selfRelative = cursor + 1;
  auto nextSelfRelative = [&] {
    need(selfRelative, 4);
    return get_le32(selfRelative);
  };

  const uint64_t pageSize = oh.memory_page_size;
  FixupRecordWriter records;
  size_t next = 0;
  uint64_t selector = 0;
  for (uint64_t q = 1; q <= oh.memory_pages; ++q) {
    for (uint32_t r = nextSelfRelative(); r / pageSize == q - 1; r = nextSelfRelative()) {
      checkRange(imageEnd, r, 4);
      const uint32_t targetAddress = r + 4 + get_le32(block + r);
      set_le32(block + r, 0);
      const ObjectAddress target = objectOfAddress(oobject_table, soobject_table, targetAddress);
      records.offset(kSourceSelfRelative32, static_cast<uint32_t>(r % pageSize), target.object,
                     target.offset);
      selfRelative += 4;
    }
    for (; selector < selectorCount; ++selector) {
      const uint8_t* record = selectors + selector * kSelectorRecordSize;
      const uint32_t offset = get_le32(record + 5);
      if (offset / pageSize != q - 1) break;
      records.selector(static_cast<uint32_t>(offset % pageSize),
                       record[1] > kStackSegmentAbove ? oh.init_ss_object : oh.init_cs_object);
    }
    // A word that straddles the page boundary is fixed up from both pages; on the second its
    // source offset is negative. It is written even when the page has no fixup of its own.
    auto writeOffsetRecord = [&](const WorkEntry& e, uint32_t sourceOffset) {
      const ObjectAddress target = objectOfAddress(oobject_table, soobject_table, e.targetBase);
      records.offset(kSourceOffset32, sourceOffset, target.object, get_le32(block + e.position));
    };
    if (q > 1 && next > 0) {
      const WorkEntry& earlier = work[next - 1];
      if (earlier.position / pageSize == q - 2 && (earlier.position + 3) % pageSize < 3)
        writeOffsetRecord(earlier, earlier.position | 0xFFFFFFFCu);
    }
    for (; work[next].position != kWorkListEnd && work[next].position < q * pageSize; ++next)
      writeOffsetRecord(work[next], static_cast<uint32_t>(work[next].position % pageSize));
    setTableLe32(ofpage_table, q * 4, static_cast<uint32_t>(records.size()));
  }
  ofixups = records.finish();
  sofixups = static_cast<uint32_t>(ofixups.size());
}

}  // namespace kestrelon::upx
