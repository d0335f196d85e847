// Snapshots of the virtual PC's screen: a PNG of the scanout at the mode's
// own resolution (640x400 in text mode) when the name ends in ".png", the
// 80x25 characters of the text screen as UTF-8 lines when it ends in ".txt".
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "pc/video/scanout.h"

namespace host {

// False (with a message in `error`) when the file cannot be written, the
// name has another ending, or a ".txt" snapshot is asked for while a
// graphics mode is on. A failed write leaves no partial file.
bool write_snapshot(const std::filesystem::path& path, std::string& error);
bool write_snapshot(const std::filesystem::path& path);

// Parts, for tests and other writers.
bool write_png(const std::filesystem::path& path, const pc::Frame& frame, std::string& error);
std::string text_screen_utf8();     // 25 lines of 80 characters, each ending in "\n"
char32_t cp437_to_unicode(uint8_t code);

}  // namespace host
