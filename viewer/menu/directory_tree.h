// The directory tree (Alt+F9 in the menu): every directory of one drive as an
// indented list in the menu's four-column layout, a bar moved as in the
// menu, drive letters to switch drives, Alt+S to scan again; Enter makes the
// directory under the bar the new work_dir, Escape keeps the old one.
//
// A scan is kept in a tree file per drive, program_dir + "$$DRIVE" + the
// letter: 14-byte records (a NUL-terminated name of 13 bytes and a level),
// no header, in depth-first order: the drive ("C:") at level 0, then each
// directory of the root in byte order of the names, each followed at once by
// its own subtree. The file is checked whole when read; one that fails the
// check, or holds no record, is treated as missing: the drive is scanned
// and the file written again.
//
// Screen rows: 0 "Directory Tree", 1 the drive names, 2-21 the tree lines,
// 23-24 the key lines.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kavo {

struct TreeRecord {
    std::array<char, 13> name;  // NUL-terminated, NUL-padded
    uint8_t level;              // 0 for the drive, 1 for a directory in its root, ...
};
static_assert(sizeof(TreeRecord) == 14 && alignof(TreeRecord) == 1);

constexpr int16_t kMaxTreeRecords = 1428;   // a 20000-byte block of records
constexpr std::size_t kTreeBlockBytes = 20000;
constexpr std::size_t kTreeLineBytes = 19;  // one display line slot
constexpr std::size_t kTreeLineShown = 18;
constexpr std::size_t kRootSlots = 300;     // subdirectories taken from the root
constexpr std::size_t kDirSlots = 50;       // and from any other directory
// The longest path a DOS directory can have as work_dir: the drive, a
// directory path of 63 characters and the final "\". Deeper records are
// neither scanned nor accepted from a tree file.
constexpr std::size_t kMaxTreePath = 66;
// The longest work_dir that Enter hands to the menu.
constexpr std::size_t kMaxChosenPath = 63;

// Runs the tree from the drive of work_dir: 0 when left with Enter or
// Escape (work_dir is the chosen directory, with drive and final "\", or
// what it was), -5 when memory for the tree or its lines was lacking.
int16_t directory_tree();

// "A:" for drive 0 and so on.
std::string drive_name(uint8_t drive);

// The subdirectories matching `pattern` (not "." and ".."), each copied
// into the next 13-byte slot. Returns how many were copied, at most
// names.size().
int16_t list_subdirectories(const std::string& pattern, std::span<std::array<char, 13>> names);

// Appends the record of directory `name` (the drive name for the root,
// level 0) under `dir` (the parent's path ending in "\", "" for the root)
// at tree[out], then the records of its subdirectories, depth first in
// byte order of their names. Returns the position after the last record.
std::size_t scan_directory(std::string_view name, std::string_view dir, std::span<TreeRecord> tree,
                           std::size_t out, uint8_t level);

// Checks the bytes of a tree file of `drive` and copies its records into
// `tree`: the number of records, or -1 when the file is not a tree of that
// drive (no whole record, a partial record, more than the tree holds, a
// first record that is not the drive at level 0, a level more than one
// deeper than the one before or 0 after the first, a name that is no DOS
// name ending in NUL, or a path longer than kMaxTreePath).
int16_t load_tree(std::span<const uint8_t> bytes, uint8_t drive, std::span<TreeRecord> tree);

// The path of record `index`, from the drive down, ending in "\"
// ("C:\PICS\GIF\").
std::string tree_path(std::span<const TreeRecord> tree, int16_t index);

// The display line of a record: for level L >= 1, L - 1 times 0xB3 and a
// blank, then 0xC3 and a blank, then the name; the drive's line is its
// name; cut to 18 characters.
std::string tree_line(const TreeRecord& record);

// The name of the tree file of `drive`.
std::string tree_file_name(uint8_t drive);

}  // namespace kavo
