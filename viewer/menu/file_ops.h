// The menu's file commands: copy or move the tagged files (or the cursor
// file) to another directory, delete them, rename the cursor file. All
// questions and results use the message line; a failure message stays there
// after the list is read again and the menu drawn anew (keep_message).
//
// Files are copied through the DOS file calls, never through a command line:
// each copy is written to a temporary beside its target and put in place
// only when complete, so a failed copy leaves the target as it was. A move
// deletes a source only after its copy is in place and as long as it.
#pragma once
#include <cstdint>
#include <string>

namespace kavo {

// Checks that `path` names a ready drive and an existing directory, and
// drops a final "\" unless it stands alone or follows the drive's ':'.
// 0, or -1 with "Floppy drive open.", "Invalid drive spec." or
// "Path not found." on the message line. The current drive and the
// current directories are as they were afterwards.
int16_t check_destination(std::string& path);

// Copies (move = 0) or moves (move = 1) the tagged files, last tagged
// first, or the cursor file when none is tagged, into `path` (already upper
// case). 0, or -1 when the destination is unusable. A move of tagged files
// empties the tag list.
int16_t copy_or_move_files(std::string path, int16_t move);

// Alt+C and Alt+M: asks for the destination and copies or moves. After a
// move the list is read again with the cursor at the top.
void copy_or_move_command(int16_t move);

// Alt+X: asks before deleting each tagged file (in tag order) or the cursor
// file. The list is read again with the cursor at the top; when tagged
// files were deleted the tag list is emptied.
void delete_files();

// Alt+R: renames the cursor file to a name typed after work_dir, keeping
// the old extension when the answer has none. The list is read again.
void rename_file();

}  // namespace kavo
