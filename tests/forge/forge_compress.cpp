// UCL's own compressors: only the tests link them.
#include <ucl/ucl.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "forge.h"

namespace kestrelon::forge {

namespace {

using Compressor = int (*)(const ucl_bytep, ucl_uint, ucl_bytep, ucl_uintp, ucl_progress_callback_p,
                           int, const struct ucl_compress_config_p, ucl_uintp);

struct MethodSpec {
  Compressor compressor;
  int bitBufferBits;
};

MethodSpec specFor(int method) {
  switch (method) {
    case 2: return {ucl_nrv2b_99_compress, 32};
    case 3: return {ucl_nrv2b_99_compress, 8};
    case 4: return {ucl_nrv2b_99_compress, 16};
    case 5: return {ucl_nrv2d_99_compress, 32};
    case 6: return {ucl_nrv2d_99_compress, 8};
    case 7: return {ucl_nrv2d_99_compress, 16};
    case 8: return {ucl_nrv2e_99_compress, 32};
    case 9: return {ucl_nrv2e_99_compress, 8};
    case 10: return {ucl_nrv2e_99_compress, 16};
    default: throw std::invalid_argument("forge: no such method");
  }
}

// Every call of UCL's compressors allocates its work memory afresh: some 800 KB in six blocks
// for a few KB of input, most of it zeroed again. Under AddressSanitizer each such block is
// mapped, its shadow poisoned, held in quarantine and unmapped: 6 ms a call, where the
// compression itself takes 50 us, and the fuzz targets that forge every input spent most of
// their time there. So the blocks are kept and handed out again; UCL initialises what it uses.
class WorkMemory {
 public:
  static void* Allocate(ucl_uint size) {
    WorkMemory& pool = Instance();
    const std::lock_guard<std::mutex> lock(pool.mutex_);
    Block* fit = nullptr;
    for (Block& block : pool.blocks_)
      if (!block.inUse && block.size >= size && (fit == nullptr || block.size < fit->size))
        fit = &block;
    if (fit != nullptr) {
      fit->inUse = true;
      return fit->memory;
    }
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) return nullptr;
    if (pool.blocks_.size() < MaxBlocks) {
      pool.blocks_.push_back(Block{memory, size, true});
    } else if (Block* spare = pool.SmallestSpare()) {
      std::free(spare->memory);  // a larger input came: its block takes the smallest one's place
      *spare = Block{memory, size, true};
    }  // else every kept block is in use, and this one is not kept
    return memory;
  }

  static void Release(void* memory) {
    if (memory == nullptr) return;
    WorkMemory& pool = Instance();
    const std::lock_guard<std::mutex> lock(pool.mutex_);
    for (Block& block : pool.blocks_) {
      if (block.memory != memory) continue;
      block.inUse = false;
      return;
    }
    std::free(memory);
  }

 private:
  struct Block {
    void* memory;
    ucl_uint size;
    bool inUse;
  };
  // One compression holds six blocks at once; inputs of other sizes add a few more.
  static constexpr size_t MaxBlocks = 32;

  Block* SmallestSpare() {
    Block* smallest = nullptr;
    for (Block& block : blocks_)
      if (!block.inUse && (smallest == nullptr || block.size < smallest->size)) smallest = &block;
    return smallest;
  }

  static WorkMemory& Instance() {
    static WorkMemory* const pool = new WorkMemory;  // never destroyed: kept to the process's end
    return *pool;
  }

  std::mutex mutex_;
  std::vector<Block> blocks_;
};

}  // namespace

Bytes compress(int method, const Bytes& data, int level) {
  static const bool ready = [] {
    if (ucl_init() != UCL_E_OK) return false;
    ucl_set_malloc_hooks(WorkMemory::Allocate, WorkMemory::Release);
    return true;
  }();
  if (!ready) throw std::runtime_error("forge: ucl_init failed");
  const MethodSpec spec = specFor(method);
  ucl_compress_config_t config;
  std::memset(&config, 0xFF, sizeof config);
  config.bb_endian = 0;
  config.bb_size = spec.bitBufferBits;
  Bytes out(data.size() + data.size() / 8 + 256);
  ucl_uint outLength = static_cast<ucl_uint>(out.size());
  const int r = spec.compressor(data.data(), static_cast<ucl_uint>(data.size()), out.data(),
                                &outLength, nullptr, level, &config, nullptr);
  if (r != UCL_E_OK) throw std::runtime_error("forge: compression failed");
  out.resize(outLength);
  return out;
}

}  // namespace kestrelon::forge
