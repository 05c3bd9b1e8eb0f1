// Rebuilds the LE fixup records, page by page, from the compact fixup lists that follow the
// flat image in the decompressed block.
#include <vector>

#include "byte_order.h"
#include "exceptions.h"
#include "p_wcle.h"

namespace kestrelon::upx {

namespace {

constexpr uint8_t SourceSelector16 = 0x02;
constexpr uint8_t SourceOffset32 = 0x07;
constexpr uint8_t SourceSelfRelative32 = 0x08;
constexpr uint8_t Target32BitOffset = 0x10;
constexpr uint8_t SelectorListEnd = 0xC3;
constexpr uint64_t SelectorRecordSize = 9;
constexpr uint8_t StackSegmentAbove = 0xD0;
constexpr uint32_t WorkListEnd = 0xFFFFFFFF;

class FixupRecordWriter {
 public:
  void offset(uint8_t sourceType, uint32_t sourceOffset, uint32_t object, uint32_t target) {
    const bool wide = target > 0xFFFF;
    out_.push_back(sourceType);
    out_.push_back(wide ? Target32BitOffset : 0);
    le16(sourceOffset);
    out_.push_back(static_cast<uint8_t>(object));
    le16(target);
    if (wide) le16(target >> 16);
  }
  void selector(uint32_t sourceOffset, uint32_t object) {
    out_.push_back(SourceSelector16);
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

// The other two lists behind the image and the LE records that all three become, one page at a
// time: self-relative fixups, selector fixups, then offset fixups.
class PageRecords {
 public:
  struct Lists {
    uint8_t* block;
    const uint8_t* blockEnd;
    uint64_t imageEnd;
    uint64_t pageSize;
    const std::vector<uint8_t>& objects;
    uint32_t objectCount;
    uint32_t stackObject;
    uint32_t codeObject;
  };

  // `cursor` is where the selector list starts; `offsets` ends with a WorkListEnd entry.
  PageRecords(const Lists& lists, const uint8_t* cursor, std::vector<OffsetFixup> offsets)
      : lists_(lists), selectors_(cursor), offsets_(std::move(offsets)) {
    for (;;) {
      need(cursor, 1);
      if (*cursor == SelectorListEnd) break;
      need(cursor, SelectorRecordSize);
      cursor += SelectorRecordSize;
      ++selectorCount_;
    }
    selfRelative_ = cursor + 1;
  }

  // The records of page q (from 1); returns the size of all records so far.
  uint64_t writePage(uint64_t q) {
    writeSelfRelative(q);
    writeSelectors(q);
    writeOffsets(q);
    return records_.size();
  }
  std::vector<uint8_t> finish() { return records_.finish(); }

 private:
  void need(const uint8_t* at, uint64_t bytes) const {
    if (static_cast<uint64_t>(lists_.blockEnd - at) < bytes) raiseCantUnpack("fixup data damaged");
  }
  ObjectAddress objectOf(uint32_t address) const {
    return PackWcle::objectOfAddress(lists_.objects, lists_.objectCount, address);
  }
  uint32_t nextSelfRelative() const {
    need(selfRelative_, 4);
    return get_le32(selfRelative_);
  }

  void writeSelfRelative(uint64_t q) {
    const uint64_t pageSize = lists_.pageSize;
    for (uint32_t r = nextSelfRelative(); r / pageSize == q - 1; r = nextSelfRelative()) {
      checkRange(lists_.imageEnd, r, 4);
      const uint32_t targetAddress = r + 4 + get_le32(lists_.block + r);
      set_le32(lists_.block + r, 0);
      const ObjectAddress target = objectOf(targetAddress);
      records_.offset(SourceSelfRelative32, static_cast<uint32_t>(r % pageSize), target.object,
                      target.offset);
      selfRelative_ += 4;
    }
  }

  void writeSelectors(uint64_t q) {
    for (; selector_ < selectorCount_; ++selector_) {
      const uint8_t* record = selectors_ + selector_ * SelectorRecordSize;
      const uint32_t offset = get_le32(record + 5);
      if (offset / lists_.pageSize != q - 1) break;
      records_.selector(static_cast<uint32_t>(offset % lists_.pageSize),
                        record[1] > StackSegmentAbove ? lists_.stackObject : lists_.codeObject);
    }
  }

  // A word that straddles the page boundary is fixed up from both pages; on the second its
  // source offset is negative. It is written even when the page has no fixup of its own.
  void writeOffsets(uint64_t q) {
    const uint64_t pageSize = lists_.pageSize;
    if (q > 1 && next_ > 0) {
      const OffsetFixup& earlier = offsets_[next_ - 1];
      if (earlier.position / pageSize == q - 2 && (earlier.position + 3) % pageSize < 3)
        writeOffset(earlier, earlier.position | 0xFFFFFFFCu);
    }
    for (; offsets_[next_].position != WorkListEnd && offsets_[next_].position < q * pageSize;
         ++next_)
      writeOffset(offsets_[next_], static_cast<uint32_t>(offsets_[next_].position % pageSize));
  }
  void writeOffset(const OffsetFixup& fixup, uint32_t sourceOffset) {
    const ObjectAddress target = objectOf(fixup.targetBase);
    records_.offset(SourceOffset32, sourceOffset, target.object,
                    get_le32(lists_.block + fixup.position));
  }

  const Lists& lists_;
  const uint8_t* selectors_;
  uint64_t selectorCount_ = 0;
  uint64_t selector_ = 0;
  const uint8_t* selfRelative_ = nullptr;
  std::vector<OffsetFixup> offsets_;
  size_t next_ = 0;
  FixupRecordWriter records_;
};

}  // namespace

std::vector<OffsetFixup> PackWcle::takeOffsetFixups(const uint8_t** cursor,
                                                    const uint8_t* blockEnd) {
  // The words hold flat addresses, big-endian; they get their target offsets.
  uint8_t* block = oimage.getData();
  decodeRelocations(cursor, blockEnd, block, flatImageLength_, true);
  std::vector<OffsetFixup> fixups;
  fixups.reserve(relocs.size() + 1);
  for (uint32_t position : relocs) {
    const ObjectAddress target =
        objectOfAddress(oobject_table, soobject_table, get_le32(block + position));
    fixups.push_back({position, flatBase(target.object)});
    set_le32(block + position, target.offset);
  }
  fixups.push_back({WorkListEnd, 0});
  return fixups;
}

void PackWcle::restoreFixups() {
  iimage.free();
  relocs.clear();
  uint8_t* block = oimage.getData();
  const uint8_t* blockEnd = block + ph.u_len;
  const uint8_t* cursor = block + flatImageLength_;
  std::vector<OffsetFixup> offsets = takeOffsetFixups(&cursor, blockEnd);

  const PageRecords::Lists lists{
      block,         blockEnd,       flatImageLength_,  oh.memory_page_size,
      oobject_table, soobject_table, oh.init_ss_object, oh.init_cs_object};
  PageRecords pages(lists, cursor, std::move(offsets));
  for (uint64_t q = 1; q <= oh.memory_pages; ++q)
    setTableLe32(ofpage_table, q * 4, static_cast<uint32_t>(pages.writePage(q)));
  ofixups = pages.finish();
  sofixups = static_cast<uint32_t>(ofixups.size());
}

}  // namespace kestrelon::upx
