// Median cut. Counting and shrinking work on the 32 KB colour table only,
// never on the picture, so the cost of cutting does not depend on the
// picture's size; the picture is read once, for the histogram.
#include "viewer/color/median_cut.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/core/address_space.h"
#include "pc/services/dos.h"
#include "viewer/color/convert.h"
#include "viewer/display/palette.h"
#include "viewer/display/surface.h"
#include "viewer/runtime/image_header.h"
#include "viewer/runtime/memory.h"
#include "viewer/runtime/status.h"

namespace kavo {

QuantizerState quantizer;

namespace {

constexpr int kSlices = 32;  // 5-bit steps per component

// The colour table in its DOS block.
class ColorTable {
public:
    // Takes the block; empty() when the memory is not there.
    ColorTable() {
        segment_ = alloc_paragraphs(kColorTableParagraphs);
        if (segment_ != 0) data_ = pc::host_pointer(pc::linear(segment_, 0), kColorTableBytes);
        if (data_ == nullptr) release();
    }
    bool empty() const { return data_ == nullptr; }
    uint8_t* data() { return data_; }
    uint8_t& at(int r, int g, int b) { return data_[r << 10 | g << 5 | b]; }
    void clear() { std::memset(data_, 0, kColorTableBytes); }

    // Hands the block on (it is no longer given back here).
    uint16_t keep() {
        const uint16_t segment = segment_;
        segment_ = 0;
        data_ = nullptr;
        return segment;
    }
    void release() {
        if (segment_ != 0) free_paragraphs(segment_);
        segment_ = 0;
        data_ = nullptr;
    }
    ~ColorTable() { release(); }
    ColorTable(const ColorTable&) = delete;
    ColorTable& operator=(const ColorTable&) = delete;

private:
    uint16_t segment_ = 0;
    uint8_t* data_ = nullptr;
};

// The boxes, taken from the near heap for one call.
class Boxes {
public:
    explicit Boxes(uint16_t wanted) {
        const std::size_t bytes = std::size_t{wanted} * sizeof(ColorBox);
        if (pc::dos::near_reserve(bytes)) boxes_.resize(wanted);
    }
    ~Boxes() { pc::dos::near_release(boxes_.size() * sizeof(ColorBox)); }
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
    bool empty() const { return boxes_.empty(); }
    ColorBox& operator[](std::size_t i) { return boxes_[i]; }
    std::span<ColorBox> first(std::size_t n) { return std::span<ColorBox>(boxes_).first(n); }

private:
    std::vector<ColorBox> boxes_;
};

// A box's bounds in 5-bit steps, per axis (0 red, 1 green, 2 blue).
struct Bounds {
    std::array<int, 3> low, high;
};

Bounds bounds_of(const ColorBox& box) {
    Bounds b;
    for (int a = 0; a < 3; ++a) {
        b.low[a] = box.low[a] / 8;
        b.high[a] = box.high[a] / 8;
    }
    return b;
}

// Whether any entry of slice `s` of axis `a` inside the bounds is marked.
// Blue runs are contiguous in the table and are looked at as one run.
bool slice_marked(ColorTable& table, const Bounds& b, int a, int s) {
    Bounds slice = b;
    slice.low[a] = slice.high[a] = s;
    const auto blues = static_cast<std::size_t>(slice.high[2] - slice.low[2] + 1);
    for (int r = slice.low[0]; r <= slice.high[0]; ++r) {
        for (int g = slice.low[1]; g <= slice.high[1]; ++g) {
            const uint8_t* run = &table.at(r, g, slice.low[2]);
            if (std::any_of(run, run + blues, [](uint8_t v) { return v != 0; })) return true;
        }
    }
    return false;
}

int count_marked(ColorTable& table, const Bounds& b) {
    int count = 0;
    for (int r = b.low[0]; r <= b.high[0]; ++r) {
        for (int g = b.low[1]; g <= b.high[1]; ++g) {
            const uint8_t* run = &table.at(r, g, b.low[2]);
            count += static_cast<int>(
                std::count_if(run, run + (b.high[2] - b.low[2] + 1), [](uint8_t v) { return v != 0; }));
        }
    }
    return count;
}

// Pulls every side of the box in to the colours that occur inside it, then
// sets its count, the axis to cut next and its colour.
void shrink(ColorTable& table, ColorBox& box) {
    Bounds b = bounds_of(box);
    for (int a = 0; a < 3; ++a) {
        if (b.low[a] == b.high[a]) continue;
        int low = b.low[a];
        while (low <= b.high[a] && !slice_marked(table, b, a, low)) ++low;
        if (low > b.high[a]) continue;  // nothing marked: the bounds stay
        b.low[a] = low;
        int high = b.high[a];
        while (!slice_marked(table, b, a, high)) --high;
        b.high[a] = high;
    }
    box.count = static_cast<uint16_t>(count_marked(table, b));
    int longest = -1;
    for (int a = 0; a < 3; ++a) {
        box.low[a] = static_cast<uint8_t>(b.low[a] * 8);
        box.high[a] = static_cast<uint8_t>(b.high[a] * 8);
        box.color[a] = static_cast<uint8_t>((box.low[a] + box.high[a]) / 2);
        const int extent = b.high[a] - b.low[a] + 1;
        if (extent > longest) {
            longest = extent;
            box.axis = static_cast<uint8_t>(a);
        }
    }
}

// Box b keeps the slices up to the middle of its axis, box `into` the rest.
void cut(ColorBox& b, ColorBox& into) {
    into = b;
    const int a = b.axis;
    const int middle = (b.low[a] + b.high[a]) / 2;
    b.high[a] = static_cast<uint8_t>(middle);
    into.low[a] = static_cast<uint8_t>(middle + 8);
}

// The box with the most colours among the first n; the earliest of equals.
std::size_t pick(std::span<const ColorBox> boxes) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < boxes.size(); ++i)
        if (boxes[i].count > boxes[best].count) best = i;
    return best;
}

bool color_before(const ColorBox& x, const ColorBox& y) { return x.color < y.color; }

void fill_box(ColorTable& table, const ColorBox& box, uint8_t index) {
    const Bounds b = bounds_of(box);
    for (int r = b.low[0]; r <= b.high[0]; ++r)
        for (int g = b.low[1]; g <= b.high[1]; ++g)
            std::memset(&table.at(r, g, b.low[2]), index, static_cast<std::size_t>(b.high[2] - b.low[2] + 1));
}

bool inside(const ColorBox& box, Rgb c) {
    const std::array<uint8_t, 3> v{static_cast<uint8_t>(c.red & 0xF8), static_cast<uint8_t>(c.green & 0xF8),
                                   static_cast<uint8_t>(c.blue & 0xF8)};
    for (int a = 0; a < 3; ++a)
        if (v[a] < box.low[a] || v[a] > box.high[a]) return false;
    return true;
}

// Marks one colour; true when it was not marked yet.
bool mark(ColorTable& table, uint16_t color) {
    uint8_t& entry = table.data()[color & 0x7FFF];
    const bool fresh = entry == 0;
    entry = 1;
    return fresh;
}

// The histogram of the picture's 15-bit rows: the number of distinct
// colours, or a negative code when a row could not be had.
int32_t picture_histogram(ColorTable& table, const PictureRows& picture) {
    int32_t distinct = 0;
    const std::span<const uint8_t> row = picture.row;
    const std::size_t words = std::min<std::size_t>(picture.width, row.size() / 2);
    for (uint16_t y = 0; y < picture.height; ++y) {
        if (picture.fetch() < 0) return FILE_ERROR;
        for (std::size_t x = 0; x < words; ++x)
            distinct += mark(table, static_cast<uint16_t>(row[2 * x] | row[2 * x + 1] << 8));
    }
    return distinct;
}

int32_t list_histogram(ColorTable& table, std::span<const Rgb> list) {
    int32_t distinct = 0;
    for (const Rgb c : list) distinct += mark(table, to_15bit(c));
    return distinct;
}

}  // namespace

int16_t median_cut(uint16_t list_count, uint16_t wanted, std::span<const Rgb> list,
                   const PictureRows* picture) {
    Boxes boxes(wanted);
    if (boxes.empty() && wanted > 0) return NO_MEMORY;
    int16_t n = 0;
    ColorTable table;
    if (!table.empty() && wanted > 0) {
        table.clear();
        list = list.first(std::min<std::size_t>(list_count, list.size()));
        const int32_t distinct = picture != nullptr ? picture_histogram(table, *picture)
                                                   : list_histogram(table, list);
        if (distinct < 0) return static_cast<int16_t>(distinct);

        boxes[0] = ColorBox{{0, 0, 0}, {255, 255, 255}, {}, 0, 0};
        shrink(table, boxes[0]);
        n = static_cast<int16_t>(std::min<int32_t>(distinct, wanted));
        for (int16_t i = 1; i < n; ++i) {
            const std::size_t b = pick(boxes.first(static_cast<std::size_t>(i)));
            cut(boxes[b], boxes[static_cast<std::size_t>(i)]);
            shrink(table, boxes[b]);
            shrink(table, boxes[static_cast<std::size_t>(i)]);
        }
        const std::span<ColorBox> made = boxes.first(static_cast<std::size_t>(n));
        std::stable_sort(made.begin(), made.end(), color_before);
        for (std::size_t i = 0; i < made.size(); ++i)
            palette_state.screen_palette[i] = Rgb{made[i].color[0], made[i].color[1], made[i].color[2]};

        if (picture != nullptr) {
            table.clear();
            for (std::size_t i = 0; i < made.size(); ++i) fill_box(table, made[i], static_cast<uint8_t>(i));
            release_inverse_table();
            quantizer.table_segment = table.keep();
        } else {
            const std::size_t mapped = std::min(list.size(), surface.translate_table.size());
            for (std::size_t i = 0; i < mapped; ++i) {
                const auto box = std::find_if(made.begin(), made.end(),
                                              [c = list[i]](const ColorBox& b) { return inside(b, c); });
                if (box != made.end())
                    surface.translate_table[i] = static_cast<uint8_t>(box - made.begin());
            }
        }
    }
    image_header.color_count = wanted;
    return n;
}

std::span<const uint8_t> inverse_table() {
    if (quantizer.table_segment == 0) return {};
    const uint8_t* data = pc::host_pointer(pc::linear(quantizer.table_segment, 0), kColorTableBytes);
    return data != nullptr ? std::span<const uint8_t>(data, kColorTableBytes) : std::span<const uint8_t>{};
}

void release_inverse_table() {
    if (quantizer.table_segment != 0) free_paragraphs(quantizer.table_segment);
    quantizer.table_segment = 0;
}

}  // namespace kavo
