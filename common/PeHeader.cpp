/*
 * Reads little-endian fields of a Windows PE image from bytes in memory, testing each read against
 * the given size. signatureOffset takes the signature's position from offset 0x3C of the MZ
 * header; machineOf and subsystemOf read behind the signature. lastSectionFields chains these to
 * reach the section table, and returns 0 or false when anything does not fit.
 */
#include "PeHeader.h"

namespace pe {

uint32_t signatureOffset(const unsigned char* dosHeader, size_t size) {
    if (size < kDosHeaderSize || dosHeader[0] != 'M' || dosHeader[1] != 'Z') return 0;
    const uint32_t offset = static_cast<uint32_t>(dosHeader[0x3C]) | static_cast<uint32_t>(dosHeader[0x3D]) << 8 |
                            static_cast<uint32_t>(dosHeader[0x3E]) << 16 | static_cast<uint32_t>(dosHeader[0x3F]) << 24;
    return offset >= 4 && offset <= kMaxHeaderOffset ? offset : 0;
}

uint16_t machineOf(const unsigned char* signature, size_t size) {
    if (size < kSignatureAndMachineSize || signature[0] != 'P' || signature[1] != 'E' || signature[2] != 0 ||
        signature[3] != 0)
        return 0;
    // The two bytes after the signature, low byte first: 4C 01 reads as 0x014C.
    return static_cast<uint16_t>(signature[4] | signature[5] << 8);
}

uint16_t subsystemOf(const unsigned char* signature, size_t size) {
    // Signature, file header (20 bytes), then the field at 68 of the
    // optional header, in its 32-bit and 64-bit forms alike.
    constexpr size_t kSubsystemAt = 4 + 20 + 68;
    if (size < kSubsystemAt + 2 || machineOf(signature, size) == 0) return 0;
    return static_cast<uint16_t>(signature[kSubsystemAt] | signature[kSubsystemAt + 1] << 8);
}

bool lastSectionFields(const unsigned char* headers, size_t size, uint32_t& rawSizeAt, uint32_t& rawOffsetAt) {
    const uint32_t signature = signatureOffset(headers, size);
    // 24 covers the 4-byte signature and the 20-byte file header. machineOf gets size - signature
    // so that its 6-byte check counts from the signature.
    if (signature == 0 || signature + 24ull > size || machineOf(headers + signature, size - signature) == 0)
        return false;
    const uint16_t sections = static_cast<uint16_t>(headers[signature + 6] | headers[signature + 7] << 8);
    const uint16_t optionalSize = static_cast<uint16_t>(headers[signature + 20] | headers[signature + 21] << 8);
    if (sections == 0) return false;
    // Section headers are 40 bytes each, after an optional header of the size read at 20. With the
    // signature at 128, a 224-byte optional header and 5 sections this is 536, giving 552 and 556.
    const uint64_t last = signature + 24ull + optionalSize + 40ull * (sections - 1);
    // The sum is kept in 64 bits, so large counts cannot wrap around past this check.
    if (last + 40 > size) return false;
    rawSizeAt = static_cast<uint32_t>(last + 16);
    rawOffsetAt = static_cast<uint32_t>(last + 20);
    return true;
}

}  // namespace pe
