// The few fields of a Windows program's headers that tell which processor
// it is built for and where its image ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pe {

constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kMachineAmd64 = 0x8664;

// The processor the running code is built for.
#if defined(_WIN64) || defined(__x86_64__)
constexpr uint16_t kOwnMachine = kMachineAmd64;
#else
constexpr uint16_t kOwnMachine = kMachineI386;
#endif

constexpr size_t kDosHeaderSize = 64;
constexpr size_t kSignatureAndMachineSize = 6;
// Where a header offset beyond this is found, the file is not taken for a
// program: real ones keep their headers near the start.
constexpr uint32_t kMaxHeaderOffset = 0x10000;

// The offset of the "PE\0\0" signature from an MZ header's first bytes; 0
// when they are not an MZ header or the offset is out of range.
uint32_t signatureOffset(const unsigned char* dosHeader, size_t size);

// The machine field behind a "PE\0\0" signature (the 6 bytes at the offset
// above); 0 when the signature is missing.
uint16_t machineOf(const unsigned char* signature, size_t size);

// The subsystem a program runs in: a window program (2) or a console
// program (3), read from the optional header behind a "PE\0\0" signature
// (the `size` bytes from the signature on); 0 when they do not reach it.
constexpr uint16_t kSubsystemWindows = 2;
constexpr uint16_t kSubsystemConsole = 3;
uint16_t subsystemOf(const unsigned char* signature, size_t size);

// The file offsets of the last section header's SizeOfRawData and
// PointerToRawData fields, read through the headers among the file's first
// `size` bytes: their sum is where the image ends. In the 32-bit stub (its
// fifth section is the last) they are 552 and 556. False when the headers
// do not hold a whole section table.
bool lastSectionFields(const unsigned char* headers, size_t size, uint32_t& rawSizeAt, uint32_t& rawOffsetAt);

}  // namespace pe
