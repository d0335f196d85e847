// The fuzz entry of the slide file parser: the bytes are a slide file. The
// corpus replay calls the same entry for every file of tests/corpus/slides.
// Besides not crashing, the list must hold what the player relies on.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "tests/fuzz/reader_fuzz.h"
#include "viewer/slides/slide_file.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "slide list: %s\n", what);
    std::abort();
}

void check(const kavo::SlideList& list) {
    if (list.count > kavo::SLIDE_LIST_LENGTH) broken("more entries than the list holds");
    for (uint16_t i = 0; i < list.count; ++i) {
        const auto& name = list.entries[i].name;
        const std::size_t length = strnlen(name.data(), name.size());
        if (length == 0 || length > kavo::SLIDE_NAME_LENGTH) broken("a name that is empty or too long");
    }
    if (list.dir_given) {
        const std::size_t length = strnlen(list.picture_dir.data(), list.picture_dir.size());
        if (length == 0 || length == list.picture_dir.size() || list.picture_dir[length - 1] != '\\') {
            broken("a directory without its backslash and zero");
        }
    }
}

}  // namespace

int16_t kavo_fuzz_one(const uint8_t* data, std::size_t size) {
    kavo::SlideList list;
    const kavo::SlideParse status = kavo::parse_slide_text(std::span<const uint8_t>(data, size), list);
    check(list);
    return static_cast<int16_t>(status);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    kavo_fuzz_one(data, size);
    return 0;
}
