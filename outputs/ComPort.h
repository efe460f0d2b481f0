#pragma once
// The serial-port routines of the live outputs: a table of 8 port slots (0 to 7), all
// closed at first. Output only; nothing is ever read. A slot belongs to one thread (the
// serial mirror uses slot 0 alone); the routines take no lock.

#include <atomic>
#include <cstdint>
#include <string>

// Opens the named port ("COM3" or a /dev/... path) into the slot with the line settings
// baudRate,parity,8,stopBits (for example 9600,N,8,1), DTR off and RTS on. 1 when the
// port is open and set up; 0 otherwise, and the slot is then closed. A port already open in
// the slot is closed first.
std::int32_t openComPort(const std::string& name, const std::string& baudRate, const std::string& parity,
                         const std::string& stopBits, std::int32_t slot);

// Drops RTS and closes the slot's port; a closed slot (or a slot number out of range) is
// left alone.
void closeComPort(std::int32_t slot);

// Writes all count bytes (a whole line never goes out cut short), waiting while the
// driver's queue is full; stops early when *stop becomes true. The bytes written, or -1
// when the slot is closed, the write fails or it was stopped.
std::int32_t writeComPort(const char* buffer, std::int32_t count, std::int32_t slot,
                          const std::atomic<bool>* stop = nullptr);
