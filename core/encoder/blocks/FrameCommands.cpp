/*
 * Serialises the frame commands field by field into the current sink: putOpcode() supplies the
 * opcode byte and putBody() the fields after it, in a fixed order. A body returns false when it
 * can't be written.
 */
#include "core/encoder/blocks/FrameCommands.h"

#include "core/encoder/blocks/BlockSink.h"

namespace vx::nazo::vx3::encoder {

void PagesCommand::putOpcode() {
    sink().putU8(0x04);
}

bool PagesCommand::putBody() {
    sink().putU8(0);
    sink().putU32(drawPage);
    sink().putU32(displayPage);
    return true;
}

void PresentCommand::putOpcode() {
    sink().putU8(0x05);
}

bool PresentCommand::putBody() {
    sink().putU8(0);
    sink().putU32(displayPage);
    sink().putU8(presentFlag);
    sink().putU8(presentCounter);
    return true;
}

void MemoryWriteCommand::putOpcode() {
    sink().putU8(0x80);
}

bool MemoryWriteCommand::putBody() {
    // Tested before the first body byte, so an oversized run is refused whole, not cut short at
    // 900 words.
    if (count > maxWords)
        return false;
    sink().putU8(0x01);
    sink().putU32(address);
    for (std::size_t i = 0; i < count; ++i)
        sink().putU32(words[i]);
    return true;
}

void FrameTableCommand::putOpcode() {
    sink().putU8(0x81);
}

bool FrameTableCommand::putBody() {
    sink().putU8(tag);
    sink().putU32(tableAddress);
    sink().putU16(tableBytes);
    return true;
}

void FrameMarkerCommand::putOpcode() {
    sink().putU8(0x82);
}

bool FrameMarkerCommand::putBody() {
    sink().putU8(value);
    // The value is followed by four zero bytes.
    sink().putU16(0);
    sink().putU16(0);
    return true;
}

} // namespace vx::nazo::vx3::encoder
