#include "viewer/readers/buffered_input.h"

#include <algorithm>
#include <cstring>

#include "pc/services/dos.h"
#include "viewer/readers/show_file.h"

namespace kavo {

ReadBuffer read_buffer;

void attach_read_buffer(std::span<uint8_t> buffer, ByteSource source) {
    read_buffer = ReadBuffer{};
    read_buffer.data = buffer.data();
    read_buffer.length = static_cast<uint16_t>(std::min<size_t>(buffer.size(), kReadBufferMax));
    read_buffer.source = source;
}

namespace {

uint16_t dos_handle = 0;

uint16_t dos_read(void* context, std::span<uint8_t> dst) {
    uint16_t count = 0;
    if (pc::dos::read(*static_cast<uint16_t*>(context), dst, count) != pc::dos::kOk) return 0;
    return count;
}

uint32_t dos_tell(void* context) {
    uint32_t position = 0;
    pc::dos::seek(*static_cast<uint16_t*>(context), 0, pc::dos::kSeekCurrent, position);
    return position;
}

}  // namespace

ByteSource dos_byte_source(int16_t handle) {
    dos_handle = static_cast<uint16_t>(handle);
    return ByteSource{&dos_read, &dos_tell, &dos_handle};
}

void attach_decode_buffer() {
    attach_read_buffer(work_areas.decode_buffer, dos_byte_source(image_header.file_handle));
}

uint16_t refill_read_buffer() {
    ReadBuffer& rb = read_buffer;
    rb.position = 0;
    rb.count = 0;
    if (rb.data == nullptr || rb.length == 0 || rb.source.read == nullptr) {
        rb.at_end = true;
        return 0;
    }
    rb.start_offset = rb.source.tell != nullptr ? rb.source.tell(rb.source.context) : 0;
    const uint16_t got = rb.source.read(rb.source.context, {rb.data, rb.length});
    rb.count = std::min(got, rb.length);
    rb.at_end = rb.count == 0;
    return rb.count;
}

uint16_t read_bytes(std::span<uint8_t> dst) {
    ReadBuffer& rb = read_buffer;
    size_t done = 0;
    while (done < dst.size()) {
        if (rb.count == 0 && (rb.at_end || refill_read_buffer() == 0)) break;
        const size_t n = std::min<size_t>(rb.count, dst.size() - done);
        std::memcpy(dst.data() + done, rb.data + rb.position, n);
        rb.position = static_cast<uint16_t>(rb.position + n);
        rb.count = static_cast<uint16_t>(rb.count - n);
        done += n;
    }
    return static_cast<uint16_t>(done);
}

}  // namespace kavo
