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
    return static_cast<uint16_t>(signature[4] | signature[5] << 8);
}

}  // namespace pe
