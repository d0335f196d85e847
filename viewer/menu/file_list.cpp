// The menu's file list: directory searches into 19-byte entries, sorted
// and kept in one far memory block, and the tag list.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pc/core/address_space.h"
#include "pc/services/dos.h"
#include "viewer/menu/file_menu.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/startup/command_line.h"
#include "viewer/startup/startup_checks.h"

namespace kavo {

// Builds the menu's list of files from DOS searches and carries the tags over from one list to the
// next. build_list gathers the entries in a work block big enough for kMaxFiles, sorts them and
// moves them to a block of the size needed, whose segment goes into work_areas.far_block_segment;
// entry_at reads them there by index. The count, cursor, page and tags are shared through
// menu_state, and the indexes in it hold only for the list last built. release_list gives the
// memory back at the end.
MenuState menu_state;

namespace {

constexpr std::size_t kNameBytes = 13;  // bytes 0-12: the name, blank padded
constexpr std::size_t kSizeEnd = 16;    // last digit of the size
constexpr std::size_t kReaderWorkBytes = 4096;


// Rounds up to whole 16-byte paragraphs: 3 entries of 19 bytes are 57 bytes, and (57 + 15) / 16
// gives 4 paragraphs.
constexpr uint16_t paragraphs_for(std::size_t entries) {
    return static_cast<uint16_t>((entries * sizeof(FileEntry) + 15) / 16);
}

// `count` entries at the start of a far block (plain memory, so the host
// sees it as one run).
std::span<FileEntry> far_entries(uint16_t segment, std::size_t count) {
    if (segment == 0 || count == 0) return {};
    uint8_t* bytes = pc::host_pointer(pc::linear(segment, 0), count * sizeof(FileEntry));
    if (bytes == nullptr) return {};
    return {reinterpret_cast<FileEntry*>(bytes), count};
}

[[noreturn]] void out_of_memory() {
    console_line("Not enough memory");
    exit_program(255);
}

bool text_less(const FileEntry& a, const FileEntry& b) {
    return std::memcmp(a.text.data(), b.text.data(), a.text.size()) < 0;
}

// Leaves the size out, so a file keeps its tag when its size has changed. The name comes first in
// the text, so a list sorted by text_less is in this order too, as the binary search in retag
// needs.
bool name_less(const FileEntry& a, const FileEntry& b) {
    return std::memcmp(a.text.data(), b.text.data(), kNameBytes) < 0;
}

// The names of the tagged entries, in tag order.
std::vector<FileEntry> tagged_names() {
    // Holds copies, because build_list releases the block the entries lie in before retag looks
    // for them.
    std::vector<FileEntry> names;
    for (int16_t i = 0; i < menu_state.tag_count; ++i) names.push_back(entry_at(menu_state.tags[static_cast<std::size_t>(i)]));
    return names;
}

// After a rebuild the indexes have moved: the tags follow their files, and
// files that are gone lose theirs.
void retag(const std::vector<FileEntry>& names) {
    menu_state.tag_count = 0;
    menu_state.tagged.fill(0);
    const std::span<FileEntry> list = far_entries(work_areas.far_block_segment,
                                                  static_cast<std::size_t>(menu_state.count));
    for (const FileEntry& name : names) {
        const auto it = std::lower_bound(list.begin(), list.end(), name, name_less);
        // lower_bound stops at the first name not below the wanted one; if that name is greater,
        // the file is no longer in the list.
        if (it == list.end() || name_less(name, *it)) continue;
        tag_entry(static_cast<int16_t>(it - list.begin()));
    }
}

void fit_page() {
    MenuState& m = menu_state;
    m.cursor = std::min(m.cursor, m.last);
    m.drawn_cursor = std::min(m.drawn_cursor, m.last);
    if (m.reset_cursor) {
        m.cursor = m.drawn_cursor = m.page_top = 0;
        m.reset_cursor = 0;
    }
    if (m.page_top > m.cursor || m.cursor > m.page_top + kPageEntries - 1) {
        // The page starts at the head of a column: with 20 rows to a column, cursor 47 would give
        // 20 * (47 / 20) = 40.
        m.page_top = static_cast<int16_t>(kPageRows * (m.cursor / kPageRows));
    }
    m.page_bottom = static_cast<int16_t>(std::min<int>(m.page_top + kPageEntries - 1, m.last));
}

}  // namespace

FileEntry make_entry(std::string_view name, uint32_t size) {
    FileEntry e;
    e.text.fill(' ');
    std::copy_n(name.begin(), std::min(name.size(), kNameBytes - 1), e.text.begin());
    // Rounds to the nearest 1000 bytes: 1499 shows as 1K, 1500 as 2K. The sum is taken in 64 bits
    // so that a size near 4 GB does not wrap to a small one.
    uint32_t k = static_cast<uint32_t>((uint64_t{size} + 500) / 1000);
    k = std::min(k, kLargestShownK);
    std::size_t pos = kSizeEnd;
    // Digits go in from the right, ending at byte 16. The test comes last so that a size of 0
    // still gets its "0".
    do {
        e.text[pos--] = static_cast<char>('0' + k % 10);
        k /= 10;
    } while (k != 0);
    e.text[17] = 'K';
    e.text[18] = '\0';
    return e;
}

std::string_view entry_name(const FileEntry& entry) {
    const std::string_view text(entry.text.data(), kNameBytes);
    return text.substr(0, text.find(' '));
}

// Appends after the `count` entries already in dest and returns the new total, so several searches
// can fill one list. A full dest ends the search quietly.
int16_t list_files(const char* spec, std::span<FileEntry> dest, int16_t count) {
    const uint8_t attrs = settings.show_hidden ? pc::dos::kHidden : 0;
    pc::dos::FindData found;
    for (int16_t error = pc::dos::find_first(spec, attrs, found);
         error == pc::dos::kOk && static_cast<std::size_t>(count) < dest.size();
         error = pc::dos::find_next(found)) {
        if (found.attr & (pc::dos::kDirectory | pc::dos::kVolume)) continue;
        dest[static_cast<std::size_t>(count++)] = make_entry(found.name, found.size);
    }
    return count;
}

void build_list() {
    MenuState& m = menu_state;
    // Must come before the release: the tags are indexes into the old block.
    const std::vector<FileEntry> names = tagged_names();
    release_resources(RELEASE_FAR_BLOCK);

    const uint16_t work = alloc_paragraphs(paragraphs_for(kMaxFiles));
    if (work == 0) out_of_memory();
    const std::span<FileEntry> dest = far_entries(work, kMaxFiles);

    const std::string spec(text_of(std::span<const char>(m.menu_spec)));
    int16_t count = 0;
    // The "*" is dropped and each extension put in its place: "C:\PICS\*.*" searches
    // "C:\PICS\*.GIF" for the extension "GIF".
    if (spec.size() >= 2 && spec.ends_with(".*")) {
        const std::string base = spec.substr(0, spec.size() - 1);
        // The extensions that stand for "*" in a ".*" pattern: the picture files.
        for (std::string_view ext : picture_extensions()) {
            count = list_files((base + std::string(ext)).c_str(), dest, count);
        }
    } else {
        count = list_files(spec.c_str(), dest, count);
    }
    m.count = count;
    // An empty list has last 0, not -1, so that the cursor and page limits stay at 0.
    m.last = count > 0 ? static_cast<int16_t>(count - 1) : 0;

    // Sorted by the whole text, then moved to a block of just the size
    // needed; the work list goes back first, so the smaller block fits
    // wherever the work list did.
    const auto used = dest.first(static_cast<std::size_t>(count));
    std::sort(used.begin(), used.end(), text_less);
    // `used` points into the work block, so the sorted entries are copied out before that block is
    // freed.
    const std::vector<FileEntry> sorted(used.begin(), used.end());
    free_paragraphs(work);
    if (count > 0) {
        const uint16_t block = alloc_paragraphs(paragraphs_for(static_cast<std::size_t>(count)));
        if (block == 0) out_of_memory();
        std::ranges::copy(sorted, far_entries(block, sorted.size()).begin());
        work_areas.far_block_segment = block;
    }

    // The reservation is made once and kept over rebuilds; release_list gives it back.
    if (!m.work_buffer_held) {
        if (!pc::dos::near_reserve(kReaderWorkBytes)) out_of_memory();
        m.work_buffer_held = 1;
    }
    fit_page();
    retag(names);
    m.list_changed = 0;
}

void release_list() {
    release_resources(RELEASE_FAR_BLOCK);
    if (menu_state.work_buffer_held) {
        pc::dos::near_release(kReaderWorkBytes);
        menu_state.work_buffer_held = 0;
    }
}

// An index outside the list, or a list without a block, gives a blank entry. A reference into the
// list is good only until the block is released.
const FileEntry& entry_at(int16_t index) {
    static const FileEntry blank = make_entry("", 0);
    if (index < 0 || index >= menu_state.count) return blank;
    const std::span<FileEntry> list = far_entries(work_areas.far_block_segment,
                                                  static_cast<std::size_t>(menu_state.count));
    if (list.empty()) return blank;
    return list[static_cast<std::size_t>(index)];
}

std::string entry_path(int16_t index) {
    return std::string(text_of(std::span<const char>(settings.work_dir))) +
           std::string(entry_name(entry_at(index)));
}

// Tagging twice changes nothing, so an index stands in `tags` at most once.
void tag_entry(int16_t index) {
    MenuState& m = menu_state;
    if (index < 0 || index >= m.count || m.tagged[static_cast<std::size_t>(index)]) return;
    m.tags[static_cast<std::size_t>(m.tag_count++)] = index;
    m.tagged[static_cast<std::size_t>(index)] = 1;
}

// `position` is the place in tag order at which `index` stands; the later tags move up one, so
// their order is kept.
void untag_entry(int16_t index, int16_t position) {
    MenuState& m = menu_state;
    if (position < 0 || position >= m.tag_count) return;
    const auto first = m.tags.begin() + position;
    std::copy(first + 1, m.tags.begin() + m.tag_count, first);
    --m.tag_count;
    if (index >= 0 && index < kMaxFiles) m.tagged[static_cast<std::size_t>(index)] = 0;
}

}  // namespace kavo
