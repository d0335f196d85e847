// The chip-set descriptors and board profiles, one file per chip family in
// this folder. chipset.cpp tables the chips by ChipKind, board.cpp lists the
// profiles in --help order.
#pragma once
#include <cstdint>

#include "pc/video/board.h"
#include "pc/video/chipset.h"

namespace pc::chips {

// ModeSpec shorthands for the boards' mode tables.
constexpr ModeSpec bios_mode(uint16_t number, uint16_t width, uint16_t height, Layout layout, uint16_t pitch) {
    return ModeSpec{number, 0, width, height, layout, pitch};
}
// A mode set through the chip's own call (Everex AX=0070h, Video 7 AX=6F05h).
constexpr ModeSpec chip_mode(uint8_t number, uint16_t width, uint16_t height, Layout layout, uint16_t pitch) {
    ModeSpec m{0, 0, width, height, layout, pitch};
    m.ext = number;
    return m;
}

// Window A, readable and writable: what a VESA BIOS reports for one window.
constexpr uint8_t kWindowReadWrite = 0x07;

extern const ChipSet kGeneric, kTseng4000, kTseng3000, kAtiOld, kAtiNew, kEverex, kQVision, kVideo7, kHeadland,
    kChipsTech, kTrident88br, kTrident88cs, kTrident89, kZymos, kParadise, kWd90c, kAheadA, kAheadB, kOak, kGenoa,
    kS3, kNcr, kHgs, kRealtek, kPrimus, kAcumos;

extern const BoardProfile kDefaultBoard, kEt4000Board, kVgaBoard, kEgaBoard, kVesaBoard, k8514Board;
extern const BoardProfile kTs3000Board, kAtiOldBoard, kAtiNewBoard, kEverexBoard, kQVisionBoard, kVideo7Board,
    kHeadlandBoard, kChipsTechBoard, kTri88brBoard, kTri88csBoard, kTri89Board, kZymosBoard, kParadiseBoard,
    kWd90cBoard, kAheadABoard, kAheadBBoard, kOakBoard, kGenoaBoard, kS3Board, kNcrBoard, kHgsBoard, kRealtekBoard,
    kPrimusBoard, kAcumosBoard;

}  // namespace pc::chips
