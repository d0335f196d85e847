// The reader kit: runs a reader on the bytes of a picture file held in
// memory, in-process and in milliseconds. No host is involved and the
// picture is no file (files the reader looks for beside it, such as a
// palette file, can be given in Options::files): the kit starts a small virtual PC of its own for every run (the
// records reset, a fresh display board, DOS memory) and hands the reader a
// DecodeContext over the bytes.
//
// Three calls, from the lightest:
//   read_header  phase 0 alone: the status and image_header as the reader
//                left it.
//   decode       phase 0 and phase 1 with the rows going to a row sink
//                instead of the screen (show_file's preload path: no mode
//                is set, nothing is drawn; rows hold the file's own indices,
//                with put_row's translate flag beside them). A reader whose
//                traits say draws_on_screen is shown on the screen instead,
//                as `show` does, and its rows are recorded on the way.
//   show         the whole show_file flow on the screen of the kit's PC,
//                with the rows recorded on their way to put_line; read the
//                screen back with the scanout afterwards.
// `run` is what the fuzz targets and the corpus replay call; run_phase runs
// any code on a context over the bytes (read_header is one such phase).
//
// Keys: ctx.poll() gives Options::polls one a poll, then nothing. A reader
// that waits for a key (get_input in a waiting mode) gets Enter; after
// kKeyWaitLimit waits the run ends with KIT_STALLED.
//
// A kit run replaces the virtual PC (and resets the records): in a test that
// also uses a booted fixture, boot again after it.
//
// Adding a reader's tests: call kit::decode("BMP", bytes) and compare
// Result::picture() with the pixels you expect, and the status of broken
// files with what the reader must return; use show() where the mode, the
// palette or the screen layout matter.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "viewer/readers/show_file.h"

namespace kavo::kit {

// The status of a run that kept waiting for keys (a hang in a reader).
constexpr int16_t KIT_STALLED = INT16_MIN;
constexpr int kKeyWaitLimit = 100000;

// `status`, or an abort when it is KIT_STALLED: in a fuzz target a run that
// kept waiting for keys is a hang.
int16_t abort_if_stalled(int16_t status);

struct Row {
    uint16_t x = 0, y = 0;  // as put_row got them (x in bytes)
    int16_t translate = 0;
    std::vector<uint8_t> bytes;
};

struct Options {
    std::string board = "default";  // the display board of the kit's PC
    int16_t color256 = 1;           // 256-colour (1) or 16-colour (0) modes
    std::vector<int16_t> polls;     // what ctx.poll() returns, one a poll; then 0
    // Runs after the reset and start-up checks, before the reader: changes
    // to settings, the mode block, ...
    std::function<void()> before;
    // Files beside the picture (PICTURE.<ext>) on the kit PC's drive, such
    // as a palette file: name and bytes.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};

struct Result {
    int16_t status = 0;       // of the last phase that ran
    ImageHeader header;       // image_header at the end of the run
    std::vector<Row> rows;    // every row the reader put, in order
    int polls = 0;            // ctx.poll() calls

    // The picture the rows make: `width` x `height` bytes, row y at y * width
    // (x as given, rows outside left out), later rows over earlier ones,
    // `fill` where no row came.
    std::vector<uint8_t> picture(uint16_t width, uint16_t height, uint8_t fill = 0) const;
};

Result read_header(std::string_view extension, std::span<const uint8_t> bytes, const Options& options = {});
Result decode(std::string_view extension, std::span<const uint8_t> bytes, const Options& options = {});
Result show(std::string_view extension, std::span<const uint8_t> bytes, int16_t how = SHOW_ON_SCREEN,
            const Options& options = {});

// `phase` on a DecodeContext over the bytes, in a kit run for the reader of
// `extension` (its start-up checks done, the options applied; no mode set,
// rows go to the screen): for the pieces that readers share. Returns the
// phase's status and image_header at its end.
Result run_phase(std::string_view extension, std::span<const uint8_t> bytes,
                 const std::function<int16_t(DecodeContext&)>& phase, const Options& options = {});

// The fuzz targets' and the corpus replay's run: decode(extension, bytes)
// in 256 colours when the input's size is even, in 16 colours when it is
// odd (so that both screen layouts are reached), with `files` beside the
// picture. Returns the status.
int16_t run(std::string_view extension, std::span<const uint8_t> bytes,
            std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {});

}  // namespace kavo::kit
