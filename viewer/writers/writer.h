// The save flow that every writer shares: the naming dialog and its
// questions, the message areas drawn over the picture, the output buffer and
// buffered writing, the outcome messages and the clean-up of a failed save.
//
// Order of a save: release what the reader left; take private memory;
// writer_begin (buffer, naming dialog); the writer's own questions;
// stand_by_notice; create_output; write; writer_end.
//
// Saves never lose data: create_output writes the new file as a temporary
// beside the chosen one (pc::dos::replace_begin) and writer_end puts it in
// place only after it has been written completely; a failed save removes
// only the file it made.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "pc/services/dos.h"
#include "viewer/runtime/little_endian.h"

namespace kavo {

// Writer results.
constexpr int16_t WRITE_SAVED = 0;
constexpr int16_t WRITE_CANCELLED = 27;
constexpr int16_t WRITE_DISK_FULL = -3;   // "File error, disk probably full"
constexpr int16_t WRITE_CANT_OPEN = -4;   // "Can't open " + name
constexpr int16_t WRITE_NO_MEMORY = -5;   // "Not enough memory"
constexpr int16_t WRITE_REFUSED = -7;     // the screen layout cannot be written

constexpr std::size_t kMinOutputBuffer = 5000;  // less free heap: "Not enough memory"
constexpr int16_t kMessageAreas = 10;
constexpr std::size_t kOutputNameSize = 80;     // output path with its terminating zero
constexpr int16_t kNewNameLength = 12;          // characters typed at "New filename ?"

// Default extensions of the writers.
constexpr std::string_view EXT_GIF = "GIF";
constexpr std::string_view EXT_PIC = "PIC";
constexpr std::string_view EXT_CUT = "CUT";
constexpr std::string_view EXT_PCX = "PCX";
constexpr std::string_view EXT_LBM = "LBM";
constexpr std::string_view EXT_TGA = "TGA";
constexpr std::string_view EXT_BMP = "BMP";
constexpr std::string_view EXT_TIF = "TIF";
constexpr std::string_view EXT_PAL = "PAL";

// A saved screen rectangle under a message. Pixels: x in bytes of the
// screen row (column * 8 * bytes per pixel), y in scan lines.
struct MessageArea {
    uint16_t segment = 0;  // DOS block holding the saved pixels
    int16_t in_use = 0;
    uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct WriterState {
    // Output buffer, reserved from the program's near heap while held.
    std::vector<uint8_t> buffer;
    uint16_t fill = 0;        // bytes waiting in the buffer
    int16_t fresh = 0;        // the next buffered_write starts with an empty buffer
    // Output file.
    uint16_t handle = 0;
    int16_t file_open = 0;
    // Message areas, numbered 1..10 (index + 1).
    std::array<MessageArea, kMessageAreas> areas{};
    int16_t areas_in_use = 0;  // tells the viewing loop to restore them
    // The Targa reader's expand command runs the dialog: source and target
    // share the name, so the first name must be changed.
    int16_t expand_dialog = 0;
};

extern WriterState writer;

// Set when a save may have changed the directory: the file menu reads it again.
extern int16_t file_list_changed;

// Releases what the reader and a previous save left: work buffers, the open
// picture file, the output buffer and file.
void writer_release();

// Takes the output buffer (the request, or all free heap when less is free;
// -5 below 5000 bytes), then runs ask_output_name. 0, 27 or -5.
int16_t writer_begin(std::span<char> name, std::string_view extension, uint16_t buffer_request);

// The naming dialog. `name` holds the picture's path without extension on
// entry and the output path on return. 0 to go on, 27 when cancelled.
int16_t ask_output_name(std::span<char> name, std::string_view extension);

struct YesNo {
    int16_t key = 0;   // 'Y', 'N' or 27
    int16_t area = 0;  // message area used (0: none could be saved)
};
// Shows `text` at (row, column) over a saved area and reads keys until Y, N
// or Esc; each key is shown after the text. The area stays on the screen.
YesNo ask_yes_no(int16_t row, int16_t column, std::string_view text);

// Saves the area under `text` and draws it; 0 (nothing drawn) when no area
// could be saved.
int16_t show_area_message(int16_t row, int16_t column, std::string_view text);

// Saves the text rows row0..row1, columns column0..column1 of the picture.
// Area number 1..10, or 0 when all are in use or memory is short.
int16_t save_screen_area(int16_t row0, int16_t column0, int16_t row1, int16_t column1);
void restore_screen_area(int16_t number);
void restore_all_areas();  // 10 down to 1

// "Packing data into <format> format" / "Please stand by." for a second,
// then the screen is clean again.
void stand_by_notice(std::string_view format_name);

// Creates the output file. Handle, or 0 when it cannot be created.
uint16_t create_output(const char* name);

// Appends n bytes to the output buffer; writes the buffer first when flush
// is set or the bytes would pass `limit` (never more than the buffer). Bytes
// written to the file by this call, or -3 on a short write.
int16_t buffered_write(std::span<const uint8_t> data, int16_t flush, uint16_t limit);

// Writes bytes straight to the output file: 0, or -3 on a short write.
int16_t write_output(std::span<const uint8_t> data);

// Shows the outcome of a save, waits for a key after failures, releases the
// buffer, closes the file (removing it after a failure, putting it in place
// after a success). Returns the final result (a success can still fail when
// the new file cannot be put in place).
int16_t writer_end(int16_t result, const char* name);


// A writer's private work memory: `count` values of T, counted against the
// program's near heap while held (as `charged` bytes when given: the size of
// the block a structure stands for). Empty (get() is null) when the heap
// cannot take it.
template <class T>
class WorkArea {
public:
    explicit WorkArea(std::size_t count) : WorkArea(count, count * sizeof(T)) {}
    WorkArea(std::size_t count, std::size_t charged) : bytes_(charged) {
        if (count != 0 && pc::dos::near_reserve(bytes_)) {
            block_ = std::make_unique<T[]>(count);
            count_ = count;
        }
    }
    ~WorkArea() {
        if (block_) pc::dos::near_release(bytes_);
    }
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;
    T* get() const { return block_.get(); }
    std::span<T> span() const { return {block_.get(), count_}; }

private:
    std::size_t bytes_;
    std::size_t count_ = 0;
    std::unique_ptr<T[]> block_;
};

// writer_begin, and writer_end with its result when it did not give 0
// (cancelled, or no memory). True when the save goes on.
bool begin_save(std::span<char> name, std::string_view extension, uint16_t buffer_request);

// The end of every save once its questions are answered: stand_by_notice
// (notice; none when it is empty), create_output (-4 when it fails), `write` for the file's bytes,
// writer_end with the outcome. Returns writer_end's result.
int16_t write_and_end(const char* name, std::string_view notice, const std::function<int16_t()>& write);

// A save the screen layout cannot give: a beep and writer_end (-7), before
// anything is asked or created.
void refuse_save(const char* name);

// The start of a save of palette indices: writer_release, and a hi-colour
// screen refused (refuse_save). True when the save goes on.
bool begin_palette_save(const char* name);

// The text row where the writers' messages go (the viewing loop's prompt
// base row).
int16_t message_row();

}  // namespace kavo
