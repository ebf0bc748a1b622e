/*
 * Decodes draw-command streams into a memory image and a register map, and reads pictures back out
 * of both. execute and executeWhole walk the bytes with a Reader, expect 0xAF at a command's start
 * and hand over to command, which runs one opcode and passes the bit-coded ones to coded8 and
 * coded16. Memory writes end in put8, which wraps the address at 24 bits. The display methods take
 * start, stride and size from the registers, so a stream must set those before there is a picture
 * to read. The decoder table must be loaded before a 0x78 command, and the row stride set before a
 * 0x7A.
 */
#include "core/legacy/tests/decoder/AdapterModel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace vx::nazo::test {

// Reads a command stream byte by byte and, inside coded commands, bit by bit (least
// significant bit first).
class AdapterModel::Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool atEnd() const { return position_ >= size_; }
    std::size_t position() const { return position_; }
    std::uint8_t peek() const { return data_[position_]; }
    // Running out of bytes throws TruncatedStream rather than a plain DecodeError, because
    // executeWhole catches that type alone to tell an unfinished command from a malformed one.
    std::uint8_t byte() {
        if (position_ >= size_)
            throw TruncatedStream("stream ends inside a command at byte " + std::to_string(size_));
        return data_[position_++];
    }
    // Three bytes, most significant first: 01 02 03 gives 0x010203.
    std::uint32_t address() {
        std::uint32_t a = byte();
        a = a << 8 | byte();
        return a << 8 | byte();
    }
    // A count byte of 0 stands for 256, so a count is 1 to 256 and a command or run is never
    // empty.
    std::int32_t count() {
        const std::int32_t n = byte();
        return n == 0 ? 256 : n;
    }
    std::uint16_t sample16() {
        const std::uint16_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }

    // Bit reading starts at the lowest bit of the byte at position_. Byte reads leave bit_ alone,
    // so a coded command has to be closed with endBits before the next byte is read.
    void startBits() { bit_ = 0; }
    std::uint32_t bit() {
        if (position_ >= size_)
            throw TruncatedStream("stream ends inside a coded command");
        const std::uint32_t value = (data_[position_] >> bit_) & 1;
        // The position moves on as soon as the eighth bit is taken, so bit_ stays within 0 to 7.
        if (++bit_ == 8) {
            bit_ = 0;
            ++position_;
        }
        return value;
    }
    // The first bit read becomes the lowest of the value: the bits 1, 0, 1 give 5.
    std::uint32_t bits(std::uint32_t n) {
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < n; ++i)
            value |= bit() << i;
        return value;
    }
    // The coded stream ends with the byte that holds its last bit.
    void endBits() {
        // With bit_ at 0 the last byte was used up and already passed; stepping again would
        // swallow the first byte of the next command.
        if (bit_ != 0) {
            bit_ = 0;
            ++position_;
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    std::uint32_t bit_ = 0;
};

// The memory comes from calloc, so it has to go back through free; the default deleter of
// unique_ptr would use delete[].
void AdapterModel::FreeMemory::operator()(std::uint8_t* memory) const {
    std::free(memory);
}

// Allocates mask + 1 bytes, 0x1000000, so that any masked address is a valid index.
AdapterModel::AdapterModel()
    : memory_(static_cast<std::uint8_t*>(std::calloc(std::size_t{mask} + 1, 1))) {
    if (!memory_)
        throw std::bad_alloc();
}

// Joins consecutive registers, most significant first. With 0x20 holding 1, 0x21 holding 2 and
// 0x22 never written, three bytes from 0x20 give 0x010200. The lookup uses find, so asking for a
// register does not add it to the map.
std::uint32_t AdapterModel::registerValue(std::uint8_t first, int bytes) const {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        const auto found = registers_.find(static_cast<std::uint8_t>(first + i));
        value = value << 8 | (found != registers_.end() ? found->second : 0);
    }
    return value;
}

// Start and stride are in bytes while width counts samples, hence 2 * x. If either size register
// pair is unwritten the size is 0 and the result is empty.
std::vector<std::uint16_t> AdapterModel::displayed16() const {
    const std::uint32_t start = registerValue(0x20, 3);
    const std::uint32_t stride = registerValue(0x23, 3);
    const std::uint32_t width = registerValue(15, 2);
    const std::uint32_t height = registerValue(23, 2);
    std::vector<std::uint16_t> pixels;
    pixels.reserve(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            pixels.push_back(sampleAt(start + y * stride + 2 * x));
    return pixels;
}

// The 16-bit sample carries the high 5, 6 and 5 bits of red, green and blue, and the 8-bit one the
// missing low 3, 2 and 3. For 0x8410 and 0xA5, red is 16 << 3 | 5 = 0x85, green 32 << 2 | 0 = 0x80
// and blue 16 << 3 | 5 = 0x85, giving 0x858085.
std::uint32_t AdapterModel::colour24(std::uint16_t sample16, std::uint8_t sample8) {
    const std::uint32_t red = std::uint32_t{sample16} >> 11 << 3 | sample8 >> 5;
    const std::uint32_t green = (std::uint32_t{sample16} >> 5 & 0x3F) << 2 | (sample8 >> 3 & 3);
    const std::uint32_t blue = (std::uint32_t{sample16} & 0x1F) << 3 | (sample8 & 7);
    return red << 16 | green << 8 | blue;
}

// Takes the registers once, so that shownColour needs no map lookups per pixel. The result is a
// snapshot: registers written later do not change it, and a new one has to be taken.
AdapterModel::ScanOut AdapterModel::scanOut() const {
    ScanOut scan;
    scan.start16 = registerValue(0x20, 3);
    scan.stride16 = registerValue(0x23, 3);
    scan.start8 = registerValue(0x26, 3);
    scan.stride8 = registerValue(0x29, 3);
    scan.width = registerValue(15, 2);
    scan.height = registerValue(23, 2);
    scan.planes24 = (registerValue(0, 1) & 1) != 0;
    return scan;
}

std::uint32_t AdapterModel::shownColour(const ScanOut& scan, std::uint32_t x,
                                        std::uint32_t y) const {
    // The two planes have their own start and stride; a sample takes two bytes in the 16-bit plane
    // and one in the 8-bit plane.
    const std::uint16_t sample = sampleAt(scan.start16 + y * scan.stride16 + 2 * x);
    if (scan.planes24)
        return colour24(sample, byteAt(scan.start8 + y * scan.stride8 + x));
    // The missing low bits repeat the high ones, so that white stays white.
    const std::uint32_t red = sample >> 11;
    // Worked for a mid level: red 16 becomes 128 | 4 = 132 and green 32 becomes 128 | 2 = 130,
    // while the full levels 31 and 63 both become 255.
    const std::uint32_t green = sample >> 5 & 0x3F;
    const std::uint32_t blue = sample & 0x1Fu;
    return (red << 3 | red >> 2) << 16 | (green << 2 | green >> 4) << 8 | (blue << 3 | blue >> 2);
}

std::vector<std::uint8_t> AdapterModel::displayedRgb() const {
    const ScanOut scan = scanOut();
    std::vector<std::uint8_t> rgb;
    rgb.reserve(std::size_t{scan.width} * scan.height * 3);
    for (std::uint32_t y = 0; y < scan.height; ++y) {
        for (std::uint32_t x = 0; x < scan.width; ++x) {
            const std::uint32_t colour = shownColour(scan, x, y);
            rgb.push_back(static_cast<std::uint8_t>(colour >> 16));
            rgb.push_back(static_cast<std::uint8_t>(colour >> 8));
            rgb.push_back(static_cast<std::uint8_t>(colour));
        }
    }
    return rgb;
}

// Each byte is fetched through byteAt, so a sample at the last address takes its second byte from
// address 0.
std::uint16_t AdapterModel::sampleAt(std::uint32_t address) const {
    std::uint8_t bytes[2] = {byteAt(address), byteAt(address + 1)};
    std::uint16_t value;
    std::memcpy(&value, bytes, 2);
    return value;
}

bool AdapterModel::equals(std::uint32_t address, const std::uint8_t* bytes,
                          std::size_t count) const {
    for (std::size_t i = 0; i < count; ++i)
        if (byteAt(address + static_cast<std::uint32_t>(i)) != bytes[i])
            return false;
    return true;
}

// The counterpart of sampleAt: both use the host's byte order, so a value written here reads back
// unchanged. In the stream a sample is high byte first, and sample16 has already undone that.
void AdapterModel::put16(std::uint32_t address, std::uint16_t value) {
    std::uint8_t bytes[2];
    std::memcpy(bytes, &value, 2);
    put8(address, bytes[0]);
    put8(address + 1, bytes[1]);
}

// The whole source is read before anything is written, so overlapping ranges copy as if they were
// apart. Source and destination wrap independently.
void AdapterModel::copyBytes(std::uint32_t destination, std::uint32_t source, std::size_t bytes) {
    std::vector<std::uint8_t> moved(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        moved[i] = byteAt(source + static_cast<std::uint32_t>(i));
    for (std::size_t i = 0; i < bytes; ++i)
        put8(destination + static_cast<std::uint32_t>(i), moved[i]);
}

// Requires the bytes to end on a command boundary; a cut command throws TruncatedStream. What ran
// before a throw stays in memory and in the counters, and the failing command itself is not
// counted in commands_.
void AdapterModel::execute(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    while (!in.atEnd()) {
        const std::uint8_t first = in.byte();
        if (first == 0)
            continue;
        if (first != 0xAF)
            throw DecodeError("byte " + std::to_string(first) + " where a command must start");
        command(in);
        ++commands_;
    }
}

// Differs from execute in that a cut command ends the loop instead of reaching the caller. For 00
// AF A0 AF 20 it returns 3: the zero byte and the complete A0 command are taken, and the next call
// has to start at the second AF.
std::size_t AdapterModel::executeWhole(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    std::size_t whole = 0;
    try {
        while (!in.atEnd()) {
            const std::uint8_t first = in.byte();
            if (first != 0) {
                if (first != 0xAF)
                    throw DecodeError("byte " + std::to_string(first) +
                                      " where a command must start");
                command(in);
                ++commands_;
            }
            // Moved only after a command has finished or a zero byte was skipped, so it never
            // points into the middle of a command.
            whole = in.position();
        }
    } catch (const TruncatedStream&) {
        // Not a fault: the rest of the command is still on its way.
    }
    return whole;
}

// Runs one command whose 0xAF has been consumed, and leaves the reader just after its last byte.
// The opcodes that have no address and count are dealt with first and return early.
void AdapterModel::command(Reader& in) {
    const std::uint8_t opcode = in.byte();
    switch (opcode) {
    case 0x20: {
        const std::uint8_t r = in.byte();
        registers_[r] = in.byte();
        return;
    }
    case 0xA0:
        ++endOfFrames_;
        return;
    case 0x40:
        in.byte();
        ++waits_;
        return;
    case 0xE0: {
        for (const std::uint8_t expected : decoderTableKey)
            if (in.byte() != expected)
                throw DecodeError("decoder table without its key");
        const std::uint32_t entries = static_cast<std::uint32_t>(in.byte()) << 8 | in.byte();
        if (entries != decoderStateCount)
            throw DecodeError("decoder table of " + std::to_string(entries) + " entries");
        // The table is collected aside and moved in when complete, so a table that is cut short or
        // malformed leaves the previous one in use.
        std::vector<DecoderRecord> records;
        std::uint8_t entry[decoderEntrySize];
        for (std::uint32_t e = 0; e < entries; ++e) {
            for (std::uint8_t& b : entry)
                b = in.byte();
            records.push_back(decoderRecordFromEntry(entry));
        }
        decoder_ = std::move(records);
        return;
    }
    default:
        break;
    }
    // The remaining opcodes share a header of a three-byte address and a count byte. The count is
    // in samples, so the 16-bit forms cover twice as many bytes.
    const std::uint32_t address = in.address();
    const std::int32_t count = in.count();
    switch (opcode) {
    case 0x60:
        for (std::int32_t i = 0; i < count; ++i)
            put8(address + static_cast<std::uint32_t>(i), in.byte());
        return;
    case 0x68:
        for (std::int32_t i = 0; i < count; ++i)
            put16(address + 2 * static_cast<std::uint32_t>(i), in.sample16());
        return;
    case 0x61:
    case 0x69:
        // Run-length form: pairs of a run count and a value until the count is filled. With count
        // 5, the bytes 02 AA 03 BB of opcode 0x61 write AA AA BB BB BB. The run is checked before
        // it is written, so a bad one changes no memory.
        for (std::int32_t done = 0; done < count;) {
            const std::int32_t run = in.count();
            if (done + run > count)
                throw DecodeError("run past the command's count");
            const std::uint16_t value = opcode == 0x61 ? in.byte() : in.sample16();
            for (std::int32_t i = 0; i < run; ++i, ++done) {
                if (opcode == 0x61)
                    put8(address + static_cast<std::uint32_t>(done),
                         static_cast<std::uint8_t>(value));
                else
                    put16(address + 2 * static_cast<std::uint32_t>(done), value);
            }
        }
        return;
    case 0x62:
        copyBytes(address, in.address(), static_cast<std::size_t>(count));
        return;
    case 0x6A:
        copyBytes(address, in.address(), 2 * static_cast<std::size_t>(count));
        return;
    case 0x63:
    case 0x6B: {
        const std::uint32_t step = opcode == 0x63 ? 1 : 2;
        const auto put = [&](std::int32_t at, std::uint16_t value) {
            if (step == 1)
                put8(address + static_cast<std::uint32_t>(at), static_cast<std::uint8_t>(value));
            else
                put16(address + 2 * static_cast<std::uint32_t>(at), value);
        };
        std::int32_t done = 0;
        // Units of raw samples followed by a repeat of the last one. With count 5, the bytes 02 10
        // 20 03 of opcode 0x63 write 10 20 20 20 20.
        while (done < count) {
            const std::int32_t raw = in.count();
            if (done + raw > count)
                throw DecodeError("mixed unit past the command's count");
            std::uint16_t last = 0;
            for (std::int32_t i = 0; i < raw; ++i) {
                last = step == 1 ? in.byte() : in.sample16();
                put(done++, last);
            }
            // When the raw samples fill the count there is no repeat byte; reading one would take
            // the first byte of the next command.
            if (done == count)
                break;
            // Read as a plain byte, unlike the run counts: 0 is an error here and not 256.
            const std::int32_t repeat = in.byte();
            if (repeat == 0 || done + repeat > count)
                throw DecodeError("mixed repeat of " + std::to_string(repeat) +
                                  " past the command's count");
            for (std::int32_t i = 0; i < repeat; ++i)
                put(done++, last);
        }
        return;
    }
    case 0x70:
        coded8(in, address, count);
        return;
    case 0x73: {
        if (count % 4 != 0)
            throw DecodeError("4:1:1 command of " + std::to_string(count) + " samples");
        // Each byte is a difference that wraps at 256 and sets four neighbouring samples. With
        // count 8, the bytes 10 F8 write 0x10 four times and then 0x08 four times. The sum starts
        // from 0 in every command.
        std::uint8_t value = 0;
        for (std::int32_t g = 0; g < count / 4; ++g) {
            value = static_cast<std::uint8_t>(value + in.byte());
            for (std::uint32_t i = 0; i < 4; ++i)
                put8(address + 4 * static_cast<std::uint32_t>(g) + i, value);
        }
        return;
    }
    case 0x78:
        coded16(in, address, count);
        return;
    case 0x7A: {
        // The count is sent twice, here less one: a first count byte of 0 means 256 and must be
        // followed by 0xFF.
        if (in.byte() != static_cast<std::uint8_t>(count - 1))
            throw DecodeError("row repeat whose counts differ");
        if (rowStride_ == 0)
            throw DecodeError("row repeat without a row stride");
        // Copies from the same column one row stride higher, so the row above must have been
        // written already.
        copyBytes(address, address - rowStride_, 2 * static_cast<std::size_t>(count));
        return;
    }
    default:
        throw DecodeError("unknown opcode " + std::to_string(opcode));
    }
}

// One flag bit per sample: 0 repeats the previous value, 1 is followed by an 8-bit difference that
// wraps at 256. A set flag, the difference 5 and a clear flag write 5 5 from ten bits, so the
// command's data takes two bytes.
void AdapterModel::coded8(Reader& in, std::uint32_t address, std::int32_t count) {
    in.startBits();
    std::uint8_t value = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        if (in.bit() != 0)
            value = static_cast<std::uint8_t>(value + in.bits(8));
        put8(address + static_cast<std::uint32_t>(i), value);
    }
    in.endBits();
}

// Walks the decoder table one bit at a time. The bit picks the A or B half of the current record,
// whose word holds the next state, the number of samples to write and whether their differences
// follow as raw bits. Value and state start from 0 in every command, so commands decode
// independently of one another.
void AdapterModel::coded16(Reader& in, std::uint32_t address, std::int32_t count) {
    if (decoder_.empty())
        throw DecodeError("16-bit coded command before the decoder table");
    in.startBits();
    std::uint16_t value = 0;
    std::uint32_t state = 0;
    std::uint32_t steps = 0;
    for (std::int32_t i = 0; i < count;) {
        // Counts bits since the last sample. A table whose states loop without yielding one would
        // otherwise eat the rest of the stream; the 65th such bit is refused.
        if (++steps > 64)
            throw DecodeError("code the decoder table does not know");
        const DecoderRecord& record = decoder_[state];
        const bool one = in.bit() != 0;
        const std::uint32_t word = one ? record.wordB : record.wordA;
        const std::uint16_t branchValue = one ? record.valueB : record.valueA;
        state = word & decoderStateMask;
        // A branch may yield several samples, or none while a code is incomplete. Samples beyond
        // the command's count are dropped, and no raw bits are read for them.
        for (std::uint32_t done = (word >> decoderSamplesShift) & 0xFF; done > 0 && i < count;
             --done, ++i) {
            const auto difference = (word & decoderRawBits) != 0
                                        ? static_cast<std::uint16_t>(in.bits(decoderRawBitCount))
                                        : branchValue;
            // The sum wraps at 65536, so a difference of 0xFFFF lowers the value by 1.
            value = static_cast<std::uint16_t>(value + difference);
            put16(address + 2 * static_cast<std::uint32_t>(i), value);
            steps = 0;
        }
    }
    in.endBits();
}

} // namespace vx::nazo::test
