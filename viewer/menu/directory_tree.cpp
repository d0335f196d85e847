// The directory tree, its scan and its tree files.
#include "viewer/menu/directory_tree.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "pc/core/address_space.h"
#include "pc/services/dos.h"
#include "pc/services/dos_names.h"
#include "viewer/menu/file_menu.h"
#include "viewer/readers/show_file.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/pointer.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/startup/startup_checks.h"

namespace kavo {

namespace {

constexpr uint8_t kScanned = 2;  // drive table mark: its tree file was written by a scan

using LineSlot = std::array<char, kTreeLineBytes>;

// Where the bar was at the last Enter; offered again on the next first
// drive shown.
struct TreePosition {
    int16_t cursor = 0;
    int16_t drawn_cursor = 0;
    int16_t page_top = 0;
};
TreePosition remembered;

// Views a far block as `count` items of T. The span is empty when there is no block, the
// allocation gave segment 0, the count is 0 or the memory cannot be mapped, so callers test for
// emptiness to detect a lack of memory.
template <typename T>
std::span<T> far_span(const std::optional<FarBlock>& block, std::size_t count) {
    if (!block || block->segment() == 0 || count == 0) return {};
    uint8_t* bytes = pc::host_pointer(pc::linear(block->segment(), 0), count * sizeof(T));
    if (bytes == nullptr) return {};
    return {reinterpret_cast<T*>(bytes), count};
}

// The tree of the drive being shown: its records and display lines in far
// memory.
struct TreeView {
    uint8_t drive = 0;
    // Number of records in use. It must not exceed the size of block(), because records() takes
    // that many from its front.
    int16_t count = 0;
    std::optional<FarBlock> records_block;
    std::optional<FarBlock> lines_block;

    std::span<TreeRecord> block() const { return far_span<TreeRecord>(records_block, kMaxTreeRecords); }
    std::span<TreeRecord> records() const { return block().first(static_cast<std::size_t>(count)); }
    std::span<LineSlot> lines() const { return far_span<LineSlot>(lines_block, static_cast<std::size_t>(count)); }
    // Resetting count together with the blocks keeps records() valid: it then takes zero items
    // from an empty span.
    void release() {
        lines_block.reset();
        records_block.reset();
        count = 0;
    }
};
TreeView view;

bool is_letter(int16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// An 8.3 name: one to eight name characters, then optionally '.' and one
// to three more.
bool is_dos_name(std::string_view name) {
    // Without a dot, find gives npos and the whole name becomes the base. "UTILS.OLD" passes; "A."
    // fails for its empty extension, and "A.B.C" fails because the extension "B.C" still contains
    // a dot.
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
    const auto ok = [](char c) { return c != '.' && pc::dos::is_name_char(static_cast<unsigned char>(c)); };
    return std::all_of(base.begin(), base.end(), ok) && std::all_of(ext.begin(), ext.end(), ok);
}

// The record starts as zeros and the name is cut one short of its field, so name_of finds a
// terminator inside it.
TreeRecord make_record(std::string_view name, uint8_t level) {
    TreeRecord r{};
    std::copy_n(name.begin(), std::min(name.size(), r.name.size() - 1), r.name.begin());
    r.level = level;
    return r;
}

// The result points into `r` and is valid only as long as that record is.
std::string_view name_of(const TreeRecord& r) {
    return {r.name.data(), static_cast<std::size_t>(std::find(r.name.begin(), r.name.end(), '\0') - r.name.begin())};
}

// Gives an empty text for an index outside the tree or when the lines are not allocated. The
// result refers to far memory, so it must not be kept past view.release().
std::string_view line_of(int16_t index) {
    const std::span<LineSlot> lines = view.lines();
    if (index < 0 || static_cast<std::size_t>(index) >= lines.size()) return {};
    return text_of(std::span<const char>(lines[static_cast<std::size_t>(index)]));
}

// `bottom` is inclusive and may lie beyond the tree; the loop stops at the last record. The whole
// screen is cleared, which also wipes the selection bar, so load draws the bar again afterwards.
void draw_tree(int16_t top, int16_t bottom) {
    pointer_off();
    screen_context.menu_active = 1;
    screen_context.page_top = top;
    clear_text_screen(text_attribute());
    put_text(0, 33, message_attribute(), "Directory Tree");
    // Names stand three columns apart, so C: (index 2) starts at column 6.
    for (uint8_t d = 0; d < drive_table.size() && drive_table[d] != 0; ++d) {
        put_text(1, static_cast<int16_t>(3 * d), d == view.drive ? current_slot_attribute() : slot_attribute(),
                 drive_name(d));
    }
    for (int16_t i = top; i <= bottom && i < view.count; ++i) {
        const Cell cell = entry_cell(i, top);
        put_text(cell.row, cell.col, text_attribute(), line_of(i));
    }
    put_text(23, 0, text_attribute(), "ENTER to Select");
    put_text(23, 74, text_attribute(), "<-  ->");
    put_text(24, 0, text_attribute(), "Alt_S Scan Drive");
    put_text(24, 71, text_attribute(), "PgUp/PgDn");
    hide_cursor(1);
    pointer_on();
}

// The bytes of the tree file of `drive`, at most one record more than a
// tree holds (so that a longer file is seen to be one); empty when it
// cannot be opened.
std::vector<uint8_t> read_tree_file(uint8_t drive) {
    std::vector<uint8_t> bytes;
    uint16_t handle = 0;
    if (pc::dos::open(tree_file_name(drive).c_str(), pc::dos::kOpenRead, handle) != pc::dos::kOk) return bytes;
    bytes.resize(kTreeBlockBytes + sizeof(TreeRecord));
    std::size_t got = 0;
    while (got < bytes.size()) {
        uint16_t count = 0;
        // A read may deliver less than was asked for, so the loop goes on until the buffer is
        // full, a read gives nothing or one fails. The bytes read before a failure are kept, and
        // load_tree judges them.
        if (pc::dos::read(handle, std::span(bytes).subspan(got), count) != pc::dos::kOk || count == 0) break;
        got += count;
    }
    pc::dos::close(handle);
    bytes.resize(got);
    return bytes;
}

// Writes the tree file through a temporary, so that a failed write leaves
// the old file whole; the drive is marked only when the new one is in place.
void write_tree_file(uint8_t drive, std::span<const TreeRecord> tree) {
    uint16_t handle = 0;
    if (pc::dos::replace_begin(tree_file_name(drive).c_str(), handle) != pc::dos::kOk) return;
    // The file is the plain image of the records in tree order, without a header; load_tree relies
    // on the same layout.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(tree.data()), tree.size_bytes());
    uint16_t written = 0;
    // DOS reports a full disk as a successful write with a smaller count, so the count has to be
    // compared as well.
    if (pc::dos::write(handle, bytes, written) != pc::dos::kOk || written != bytes.size()) {
        pc::dos::replace_abandon(handle);
        return;
    }
    if (pc::dos::replace_commit(handle) == pc::dos::kOk) drive_table[drive] = kScanned;
}

void scan_drive() {
    menu_message("Scanning Drive " + drive_name(view.drive));
    const std::span<TreeRecord> block = view.block();
    std::fill(block.begin(), block.end(), TreeRecord{});
    // count must be set before records() is used on the next line. With a block that is not empty
    // it is at least 1, since the drive itself takes the first record. If the file cannot be
    // written, the tree in memory still serves.
    view.count = static_cast<int16_t>(scan_directory(drive_name(view.drive), "", block, 0, 0));
    write_tree_file(view.drive, view.records());
}

// Takes the blocks and fills the tree of view.drive from its file or a
// scan; then the cursor and page, and the screen. 0, or NO_MEMORY.
int16_t load(bool first_visit, bool rescan) {
    // The old tree is given back first, so two trees are not held at once when the drive changes
    // or is scanned again.
    view.release();
    view.records_block.emplace(kTreeBlockBytes);
    if (view.block().empty()) return NO_MEMORY;
    const std::span<TreeRecord> block = view.block();
    std::fill(block.begin(), block.end(), TreeRecord{});

    MenuState& m = menu_state;
    m.cursor = m.drawn_cursor = m.page_top = 0;
    // A rescan skips the file by pretending it was refused. load_tree may have filled some records
    // before refusing; scan_drive clears the block again before it starts.
    const int16_t read = rescan ? -1 : load_tree(read_tree_file(view.drive), view.drive, block);
    if (read > 0) {
        view.count = read;
        // The remembered position may come from another drive or a longer tree, so it is used only
        // when all three indexes lie inside this one.
        if (first_visit && remembered.cursor < read && remembered.drawn_cursor < read && remembered.page_top < read) {
            m.cursor = remembered.cursor;
            m.drawn_cursor = remembered.drawn_cursor;
            m.page_top = remembered.page_top;
        }
    } else {
        scan_drive();
    }

    view.lines_block.emplace(static_cast<std::size_t>(view.count) * kTreeLineBytes);
    const std::span<LineSlot> lines = view.lines();
    // The records are still held on this return; directory_tree releases them on its way out.
    if (lines.empty()) return NO_MEMORY;
    const std::span<TreeRecord> records = view.records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        lines[i].fill('\0');
        set_text_cut(lines[i], tree_line(records[i]));
    }

    m.last = static_cast<int16_t>(view.count - 1);
    // page_bottom is inclusive: a tree that ends within the page gets its last record here instead
    // of a full page.
    m.page_bottom = static_cast<int16_t>(std::min<int>(m.page_top + kPageEntries - 1, m.last));
    draw_tree(m.page_top, m.page_bottom);
    m.drawn_cursor = m.cursor;
    toggle_bar(m.cursor, m.page_top, 0);
    m.bar_shown = 1;
    return 0;
}

// A drive the tree can show: in the drive table and ready now (a floppy
// drive without its disk is passed over rather than failing the scan).
bool drive_usable(uint8_t drive) { return drive < drive_table.size() && drive_table[drive] != 0 && test_drive(drive) == 0; }

}  // namespace

std::string drive_name(uint8_t drive) { return std::string(1, static_cast<char>('A' + drive)) + ":"; }

// No separator is added, so program_dir has to end in a backslash: "C:\VIEW\" and drive 2 give
// "C:\VIEW\$$DRIVEC".
std::string tree_file_name(uint8_t drive) {
    return std::string(text_of(std::span<const char>(settings.program_dir))) + "$$DRIVE" +
           static_cast<char>('A' + drive);
}

int16_t list_subdirectories(const std::string& pattern, std::span<std::array<char, 13>> names) {
    std::size_t count = 0;
    pc::dos::FindData found;
    for (int16_t error = pc::dos::find_first(pattern.c_str(), pc::dos::kDirectory, found);
         error == pc::dos::kOk && count < names.size(); error = pc::dos::find_next(found)) {
        // A DOS search with the directory attribute returns ordinary files as well, hence the
        // attribute test. Names starting with a dot are "." and "..", which would lead the
        // recursive scan back to the same directory or its parent.
        if (!(found.attr & pc::dos::kDirectory) || found.name[0] == '.') continue;
        std::copy_n(found.name, names[count].size(), names[count].begin());
        ++count;
    }
    return static_cast<int16_t>(count);
}

// Writes the directory and then everything below it, and returns the next free index. A drive with
// A (holding B) and D gives C: at level 0, A at 1, B at 2 and D at 1. load_tree and tree_path both
// depend on this order of parents before children. A full tree ends the scan quietly with what it
// holds.
std::size_t scan_directory(std::string_view name, std::string_view dir, std::span<TreeRecord> tree,
                           std::size_t out, uint8_t level) {
    if (out >= tree.size()) return out;
    tree[out++] = make_record(name, level);
    // `dir` is empty or ends in a backslash, so "" and "C:" give "C:\", then "C:\" and "DOS" give
    // "C:\DOS\".
    const std::string path = std::string(dir) + std::string(name) + "\\";

    // The names of one directory are gathered completely before any of them is entered, so no DOS
    // search is left half done while a deeper one runs. Subdirectories beyond the number of slots
    // are left out.
    std::vector<std::array<char, 13>> names(level == 0 ? kRootSlots : kDirSlots);
    const auto n = static_cast<std::size_t>(list_subdirectories(path + "*.*", names));
    const auto found = std::span(names).first(n);
    const auto text = [](const std::array<char, 13>& slot) {
        return std::string_view(slot.data(), static_cast<std::size_t>(std::find(slot.begin(), slot.end(), '\0') - slot.begin()));
    };
    // Byte order of the names (char_traits compares as unsigned char).
    std::sort(found.begin(), found.end(), [&](const auto& a, const auto& b) { return text(a) < text(b); });
    for (const auto& slot : found) {
        if (out >= tree.size()) break;
        // A directory deeper than DOS paths reach is left out.
        if (path.size() + text(slot).size() + 1 > kMaxTreePath) continue;
        out = scan_directory(text(slot), path, tree, out, static_cast<uint8_t>(level + 1));
    }
    return out;
}

// Rebuilds the tree from file bytes and returns its record count, or -1 at the first thing that
// does not fit, which makes load scan the drive. After -1 the tree may be partly filled. Each
// record is written again through make_record, so stray bytes after a name are not carried over.
int16_t load_tree(std::span<const uint8_t> bytes, uint8_t drive, std::span<TreeRecord> tree) {
    constexpr std::size_t kRecord = sizeof(TreeRecord);
    const std::size_t count = bytes.size() / kRecord;
    // An empty file, a broken last record and too many records are all refused; read_tree_file
    // reads one record beyond the limit so that the last case shows up here.
    if (count == 0 || bytes.size() % kRecord != 0 || count > tree.size() || count > kMaxTreeRecords) return -1;
    // Path length of the last record seen at each level ("C:\" at level 0).
    std::array<std::size_t, kMaxTreePath> path_length{};
    uint8_t previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::span<const uint8_t> raw = bytes.subspan(i * kRecord, kRecord);
        const auto name_end = std::find(raw.begin(), raw.begin() + 13, 0);
        // Without a terminator in its 13 bytes the name would run on into the level byte.
        if (name_end == raw.begin() + 13) return -1;
        const std::string_view name(reinterpret_cast<const char*>(raw.data()),
                                    static_cast<std::size_t>(name_end - raw.begin()));
        const uint8_t level = raw[13];
        if (i == 0) {
            // The first record must be the requested drive at level 0, so a tree file copied from
            // another drive is refused.
            if (level != 0 || name != drive_name(drive)) return -1;
            path_length[0] = name.size() + 1;
        } else {
            // Level 0 belongs to the first record alone. A level may fall by any amount but rise
            // by only one: after level 1, level 2 is accepted and level 3 is not, since it would
            // have no parent.
            if (level == 0 || level > previous + 1 || level >= path_length.size() || !is_dos_name(name)) return -1;
            // The entry one level up belongs to the current parent, because levels never skip on
            // the way down. With "C:\" as 3, DOS at level 1 gives 3 + 3 + 1 = 7.
            path_length[level] = path_length[level - 1] + name.size() + 1;
            if (path_length[level] > kMaxTreePath) return -1;
        }
        previous = level;
        tree[i] = make_record(name, level);
    }
    return static_cast<int16_t>(count);
}

// Builds the full path with a closing backslash, or an empty string for an index outside the tree.
// With the levels C: 0, A 1, B 2, D 1, index 2 collects B, A and C: and gives "C:\A\B\"; index 3
// steps back over B and A, whose levels are not smaller, and gives "C:\D\".
std::string tree_path(std::span<const TreeRecord> tree, int16_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= tree.size()) return {};
    // The chain of parents, from the record up to the drive: the parent is
    // the nearest earlier record with a smaller level.
    std::vector<std::size_t> chain;
    auto at = static_cast<std::size_t>(index);
    for (;;) {
        chain.push_back(at);
        const uint8_t level = tree[at].level;
        if (level == 0 || at == 0) break;
        while (at > 0 && tree[at].level >= level) --at;
    }
    std::string path;
    // The chain was collected from the bottom up, so it is read backwards to start with the drive.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const TreeRecord& r = tree[*it];
        if (r.level == 0) {
            path = name_of(r);
        } else {
            path += name_of(r);
        }
        path += '\\';
    }
    return path;
}

// Draws one vertical bar for each level between the drive and the parent, then a branch sign and
// the name: level 1 has no bar, level 3 has two. The drive itself is plain. The bytes B3h and C3h
// are the line-drawing characters of the PC's text character set.
std::string tree_line(const TreeRecord& record) {
    std::string line;
    if (record.level >= 1) {
        // The length test stops very deep levels from adding bars that the cut below would only
        // remove.
        for (int i = 1; i < record.level && line.size() < kTreeLineShown; ++i) line += "\xB3 ";
        line += "\xC3 ";
    }
    line += name_of(record);
    if (line.size() > kTreeLineShown) line.resize(kTreeLineShown);
    return line;
}

int16_t directory_tree() {
    // Memory held by the file list and other resources is given up before the tree takes its own
    // blocks.
    release_list();
    release_resources(RELEASE_ALL);
    // A copy, because Enter overwrites work_dir; Escape and a lack of memory put this text back.
    const std::string kept(text_of(std::span<const char>(settings.work_dir)));
    // Clearing bit 20h turns a small letter into a capital: 'c' (63h) becomes 'C' (43h), which
    // gives drive 2. A directory without a drive letter falls back to the current drive.
    view.drive = is_letter(kept.empty() ? 0 : kept[0]) ? static_cast<uint8_t>((kept[0] & ~0x20) - 'A')
                                                        : pc::dos::current_drive();
    tree_screen = {draw_tree, line_of};
    MenuState& m = menu_state;

    bool first_visit = true;
    bool rescan = false;
    int16_t status = 0;
    // Leaving the inner loop while loading is still set means load again, for a new drive or a
    // rescan; Enter and Escape clear it first.
    for (bool loading = true; loading;) {
        if (load(first_visit, rescan) != 0) {
            status = NO_MEMORY;
            break;
        }
        rescan = false;
        for (;;) {
            int16_t key = get_input(INPUT_TREE);
            if (key >= KEY_ENTRY_CLICK) {
                if (!(input_state.mouse_buttons & MOUSE_LEFT)) continue;
                // The key carries the clicked entry's index, and move_cursor takes a distance: a
                // click on entry 8 with the bar on 3 moves it by 5. The key then becomes Enter, so
                // a single click both moves to the directory and chooses it.
                move_cursor(static_cast<int16_t>(key - KEY_ENTRY_CLICK - m.drawn_cursor), 1);
                key = KEY_ENTER;
            }
            if (key == 0) {
                // A zero byte announces an extended key. Its second byte is read even when it
                // matches nothing below, or it would turn up as the next key.
                const int16_t scan = read_key_byte();
                if (scan == SCAN_ALT_S) {
                    rescan = true;
                    break;
                }
                if (scan == SCAN_UP) move_cursor(-1, 1);
                if (scan == SCAN_DOWN) move_cursor(1, 1);
                if (scan == SCAN_LEFT) move_cursor(-kPageRows, 1);
                if (scan == SCAN_RIGHT) move_cursor(kPageRows, 1);
                if (scan == SCAN_PGUP) move_cursor(-kPageEntries, 1);
                if (scan == SCAN_PGDN) move_cursor(kPageEntries, 1);
            } else if (key == KEY_ENTER) {
                // A path longer than DOS takes as a directory is not chosen.
                const std::string path = tree_path(view.records(), m.cursor);
                // Either refusal leaves the tree open with the cursor where it is, so another
                // directory can be chosen.
                if (path.size() > kMaxChosenPath || !set_text(settings.work_dir, path)) continue;
                remembered = {m.cursor, m.drawn_cursor, m.page_top};
                loading = false;
                break;
            } else if (key == KEY_ESCAPE) {
                set_text(settings.work_dir, kept);
                loading = false;
                break;
            } else if (is_letter(key)) {
                const auto drive = static_cast<uint8_t>((key & ~0x20) - 'A');
                // An unusable drive leaves the present tree on the screen, as view.drive has not
                // been changed yet.
                if (!drive_usable(drive)) continue;
                view.drive = drive;
                // From here on trees open at their top; the remembered position is offered only
                // for the drive shown first.
                first_visit = false;
                break;
            }
        }
    }
    view.release();
    // The hooks refer to the tree just released, so they are cleared before control goes back to
    // the caller.
    tree_screen = {};
    if (status != 0) set_text(settings.work_dir, kept);
    return status;
}

}  // namespace kavo
