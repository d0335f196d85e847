// Copy, move, delete and rename from the file menu.
#include "viewer/menu/file_ops.h"

#include <algorithm>
#include <array>
#include <vector>

#include "pc/services/dos.h"
#include "pc/services/dos_stream.h"
#include "viewer/menu/file_menu.h"
#include "viewer/menu/menu_screen.h"
#include "viewer/runtime/fixed_text.h"
#include "viewer/runtime/input.h"
#include "viewer/runtime/settings.h"
#include "viewer/runtime/text_screen.h"
#include "viewer/startup/startup_checks.h"

namespace kavo {

namespace {

constexpr std::string_view kDiskFull = "File error; disk probably full";
constexpr std::size_t kCopyBuffer = 0x8000;

// One key from the keyboard, letters in upper case; an extended key reads
// as its 0 byte (and is no answer to any question here).
int16_t read_answer() {
    int16_t key = read_key_byte();
    if (key == 0) {
        read_key_byte();
        return 0;
    }
    if (key >= 'a' && key <= 'z') key = static_cast<int16_t>(key - ('a' - 'A'));
    return key;
}

// Shows a question and takes the answer; the line is blanked afterwards.
int16_t ask_key(const std::string& question) {
    show_message(question);
    const int16_t key = read_answer();
    blank_message(kTextColumns);
    return key;
}

bool has_drive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// A drive's current directory as an absolute path on that drive.
struct KeptDirectory {
    uint8_t drive = 0;
    std::string path;  // "X:\DIR\SUB", "" when it could not be read
};

KeptDirectory keep_directory(uint8_t drive) {
    char dir[64] = {};
    KeptDirectory kept{drive, {}};
    if (pc::dos::current_directory(static_cast<uint8_t>(drive + 1), dir) == pc::dos::kOk) {
        kept.path = std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir;
    }
    return kept;
}

void put_back(const KeptDirectory& kept) {
    if (!kept.path.empty()) pc::dos::change_directory(kept.path.c_str());
}

// The file `name` in the destination directory `path`.
std::string target_of(const std::string& path, std::string_view name) {
    if (path.empty() || path.back() == '\\' || path.back() == ':') return path + std::string(name);
    return path + "\\" + std::string(name);
}

bool file_size(const std::string& path, uint32_t& size) {
    pc::dos::FindData found;
    if (pc::dos::find_first(path.c_str(), pc::dos::kHidden, found) != pc::dos::kOk) return false;
    size = found.size;
    return true;
}

// Copies `source` over or into `target` through a temporary beside the
// target: 0, or the DOS error that stopped it (the target is then as it
// was and no temporary is left).
int16_t copy_file(const std::string& source, const std::string& target) {
    uint16_t in = 0;
    if (const int16_t err = pc::dos::open(source.c_str(), pc::dos::kOpenRead, in); err != pc::dos::kOk) return err;
    std::vector<uint8_t> buffer(kCopyBuffer);
    const int16_t err = pc::dos::replace_patched(target.c_str(), in, 0, {}, buffer);
    pc::dos::close(in);
    return err;
}

// The entries a copy, move or delete works on: the tagged ones in tag
// order, or the cursor entry.
std::vector<int16_t> chosen_entries() {
    const MenuState& m = menu_state;
    if (m.count == 0) return {};
    if (m.tag_count == 0) return {m.cursor};
    return {m.tags.begin(), m.tags.begin() + m.tag_count};
}

}  // namespace

int16_t check_destination(std::string& path) {
    const uint8_t first_drive = pc::dos::current_drive();
    const KeptDirectory first_dir = keep_directory(first_drive);
    KeptDirectory dest_dir{first_drive, {}};

    if (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':') path.pop_back();

    std::string rest = path;
    if (has_drive(path)) {
        const auto drive = static_cast<uint8_t>((path[0] & ~0x20) - 'A');
        switch (test_drive(drive)) {
        case 0:
            dest_dir = keep_directory(drive);
            pc::dos::set_current_drive(drive);
            rest = path.substr(2);
            break;
        case 1:
            keep_message("Floppy drive open.");
            return -1;
        case 2:
            keep_message("Invalid drive spec.");
            return -1;
        default:
            break;
        }
    }
    int16_t result = 0;
    if (!rest.empty() && pc::dos::change_directory(rest.c_str()) != pc::dos::kOk) {
        keep_message("Path not found.");
        result = -1;
    }
    // Both the destination drive's and the starting drive's current
    // directories go back, so a later "D:" means what it meant before.
    if (dest_dir.drive != first_drive) put_back(dest_dir);
    pc::dos::set_current_drive(first_drive);
    put_back(first_dir);
    return result;
}

int16_t copy_or_move_files(std::string path, int16_t move) {
    if (check_destination(path) != 0) return -1;
    MenuState& m = menu_state;
    const bool tagged = m.tag_count > 0;
    std::vector<int16_t> entries = chosen_entries();
    std::reverse(entries.begin(), entries.end());

    int16_t done = 0;
    std::string failure;
    for (const int16_t index : entries) {
        const std::string name(entry_name(entry_at(index)));
        const std::string source = entry_path(index);
        const std::string target = target_of(path, name);
        uint32_t source_size = 0;
        if (!file_size(source, source_size)) {
            failure = "Can't open " + source;
            break;
        }
        uint32_t target_size = 0;
        if (file_size(target, target_size)) {
            if (pc::dos::same_file(source.c_str(), target.c_str())) {
                failure = "File cannot be copied onto itself";
                break;
            }
            // Escape keeps the file as 'N' does.
            const int16_t key = ask_key(target + " exists. Overwrite? ");
            if (key == 'N' || key == KEY_ESCAPE) {
                if (!tagged) break;
                continue;
            }
        }
        show_message("COPY " + source + " " + path);
        if (copy_file(source, target) != pc::dos::kOk || !file_size(target, target_size) ||
            target_size != source_size) {
            failure = std::string(kDiskFull);
            break;
        }
        if (move && pc::dos::remove(source.c_str()) != pc::dos::kOk) {
            failure = "Can't delete " + source;
            break;
        }
        ++done;
    }
    if (move && tagged) clear_tags();
    blank_message(kTextColumns);
    if (!failure.empty()) {
        keep_message(failure);
    } else if (done > 0) {
        keep_message(std::to_string(done) + " files " + (move ? "moved" : "copied") + " successfully.");
    }
    return 0;
}

void copy_or_move_command(int16_t move) {
    MenuState& m = menu_state;
    if (m.count == 0) return;
    std::array<char, 80> answer{};
    blank_message(kTextColumns);
    const bool given =
        prompt_line(move ? "Move file(s) to path: " : "Copy file(s) to path: ", kMessageRow, answer, 79) == 0;
    blank_message(kTextColumns);
    if (!given) return;
    if (copy_or_move_files(upper_text(answer.data()), move) == 0 && move) {
        m.list_changed = 1;
        m.reset_cursor = 1;
        m.redraw = 1;
    }
}

void delete_files() {
    MenuState& m = menu_state;
    const std::vector<int16_t> entries = chosen_entries();
    int16_t deleted = 0;
    for (const int16_t index : entries) {
        const std::string source = entry_path(index);
        const int16_t key = ask_key("Delete " + source + "? ");
        if (key == KEY_ESCAPE) break;
        if (key != 'Y') continue;
        if (pc::dos::remove(source.c_str()) != pc::dos::kOk) {
            keep_message("Can't delete " + source);
            break;
        }
        ++deleted;
    }
    // The indexes of the tags that are left change when the list is read
    // again; the tags go with the deleted files.
    if (deleted > 0 && m.tag_count > 0) clear_tags();
    m.list_changed = 1;
    m.reset_cursor = 1;
}

void rename_file() {
    MenuState& m = menu_state;
    if (m.count == 0) return;
    const std::string source = entry_path(m.cursor);
    const std::string_view name = entry_name(entry_at(m.cursor));
    std::string_view extension;
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && name.size() - dot - 1 <= 3) {
        extension = name.substr(dot + 1);
    }
    const std::string work_dir(text_of(std::span<const char>(settings.work_dir)));
    std::array<char, 13> answer{};
    blank_message(kTextColumns);
    const bool given = prompt_line("New filename? " + work_dir, kMessageRow, answer, 12) == 0;
    blank_message(kTextColumns);
    // An empty answer names nothing: it changes nothing, as Escape.
    if (!given || answer[0] == '\0') return;
    std::string new_name = answer.data();
    if (new_name.find('.') == std::string::npos) new_name += "." + std::string(extension);
    if (pc::dos::rename(source.c_str(), (work_dir + new_name).c_str()) != pc::dos::kOk) {
        keep_message("Can't rename " + source);
    }
    m.list_changed = 1;
}

}  // namespace kavo
