// The fuzz entry of the directory tree's file reader: the bytes are a tree
// file of drive C:. A file that is taken must give a tree whose every path
// fits work_dir and whose every display line fits its slot. The corpus
// replay calls the same entry for every file of tests/corpus/tree_file.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "tests/fuzz/reader_fuzz.h"
#include "viewer/menu/directory_tree.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "tree file: %s\n", what);
    std::abort();
}

}  // namespace

int16_t kavo_fuzz_one(const uint8_t* data, std::size_t size) {
    static std::array<kavo::TreeRecord, kavo::kMaxTreeRecords> tree;
    const int16_t count = kavo::load_tree(std::span<const uint8_t>(data, size), 2, tree);
    if (count == 0 || count > kavo::kMaxTreeRecords) broken("a count that is neither a tree nor a refusal");
    if (count < 0) return count;
    const std::span<const kavo::TreeRecord> taken = std::span(tree).first(static_cast<std::size_t>(count));
    if (taken[0].level != 0 || kavo::tree_path(taken, 0) != "C:\\") broken("a first record that is not the drive");
    for (int16_t i = 0; i < count; ++i) {
        const std::string path = kavo::tree_path(taken, i);
        if (path.size() > kavo::kMaxTreePath || path.rfind("C:\\", 0) != 0) broken("a path beyond DOS's reach");
        if (kavo::tree_line(taken[static_cast<std::size_t>(i)]).size() > kavo::kTreeLineShown) {
            broken("a line longer than its slot");
        }
    }
    return count;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    kavo_fuzz_one(data, size);
    return 0;
}
