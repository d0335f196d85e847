// The board profiles and the active board. The profiles themselves live
// with their chips in pc/video/chips/.
#include "pc/video/board.h"

#include <array>
#include <vector>

#include "pc/video/chips/chips.h"

namespace pc {
namespace {

// In --help order: the first boards, then the chip boards by name.
constexpr std::array<const BoardProfile*, 30> kProfiles{
    &chips::kDefaultBoard,  &chips::kEt4000Board,    &chips::kVgaBoard,      &chips::kEgaBoard,
    &chips::kVesaBoard,     &chips::k8514Board,      &chips::kAcumosBoard,   &chips::kAheadABoard,
    &chips::kAheadBBoard,   &chips::kAtiNewBoard,    &chips::kAtiOldBoard,   &chips::kChipsTechBoard,
    &chips::kEverexBoard,   &chips::kGenoaBoard,     &chips::kHeadlandBoard, &chips::kHgsBoard,
    &chips::kNcrBoard,      &chips::kOakBoard,       &chips::kParadiseBoard, &chips::kPrimusBoard,
    &chips::kQVisionBoard,  &chips::kRealtekBoard,   &chips::kS3Board,       &chips::kTri88brBoard,
    &chips::kTri88csBoard,  &chips::kTri89Board,     &chips::kTs3000Board,   &chips::kVideo7Board,
    &chips::kWd90cBoard,    &chips::kZymosBoard,
};

// The list is built on the first call, so a profile can be added even during another source file's
// static initialisation.
std::vector<const BoardProfile*>& extra_profiles() {
    static std::vector<const BoardProfile*> list;
    return list;
}

// Never null: it starts at a built-in profile and select_board() stores only a successful lookup,
// so board() and board_name() dereference it unchecked.
const BoardProfile* g_board = &chips::kDefaultBoard;

}  // namespace

std::span<const BoardProfile* const> board_profiles() { return kProfiles; }

const BoardProfile* find_board(std::string_view name) {
    // Built-in profiles are searched first, so an extra profile named "vga" would be stored but
    // never found.
    for (const BoardProfile* p : board_profiles())
        if (p->name == name) return p;
    for (const BoardProfile* p : extra_profiles())
        if (p->name == name) return p;
    return nullptr;
}

void add_board_profile(const BoardProfile& profile) {
    // The reference to the pointer lets the assignment below replace the list's own entry. Adding
    // two profiles under one name leaves one entry, the later. If the earlier one is active,
    // g_board still points to it until select_board() runs again.
    for (const BoardProfile*& p : extra_profiles()) {
        if (p->name == profile.name) {
            p = &profile;
            return;
        }
    }
    extra_profiles().push_back(&profile);
}

const BoardProfile& board() { return *g_board; }
std::string_view board_name() { return g_board->name; }

bool select_board(std::string_view name) {
    const BoardProfile* p = find_board(name);
    if (!p) return false;
    g_board = p;
    return true;
}

}  // namespace pc
