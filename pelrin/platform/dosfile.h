// The run time's untyped file over POSIX files: assign, reset/rewrite, block transfers, seek,
// position, size, truncate and close, with a pending I/O result in DOS terms.
//
// Error rule of the run time: an operation that fails leaves its code pending; while a code is
// pending every file operation does nothing (transfers report 0) until IOResult takes it.
#pragma once

#include <cstdint>
#include <string>

namespace pelrin {

// File modes kept in FileRec::Mode.
constexpr uint16_t fmClosed = 0xD7B0;
constexpr uint16_t fmInput = 0xD7B1;
constexpr uint16_t fmOutput = 0xD7B2;
constexpr uint16_t fmInOut = 0xD7B3;

#pragma pack(push, 1)
struct FileRec {
    uint16_t Handle = 0; // POSIX descriptor while open
    uint16_t Mode = 0;   // fm... (0: never assigned)
    uint16_t RecSize = 0;
    uint8_t Private[26] = {}; // [0]: DOS access (0 read, 1 write, 2 read/write); [1]: name_cut
    uint8_t UserData[16] = {};
    char Name[80] = {}; // at most 79 characters, zero-terminated: for display when cut
};
#pragma pack(pop)
static_assert(sizeof(FileRec) == 128);

// The run time's default DOS access byte for reset (low three bits: 0 read, 1 write, 2 read and
// write; higher bits are sharing flags, accepted and not enforced here).
extern constinit uint8_t FileMode;
// The pending I/O result; IOResult returns it and clears it.
extern constinit uint16_t InOutRes;
uint16_t IOResult();

namespace dos {

// DOS and run-time I/O result codes.
constexpr uint16_t io_invalid_function = 1;
constexpr uint16_t io_file_not_found = 2;
constexpr uint16_t io_path_not_found = 3;
constexpr uint16_t io_too_many_open_files = 4;
constexpr uint16_t io_access_denied = 5;
constexpr uint16_t io_invalid_handle = 6;
constexpr uint16_t io_not_enough_memory = 8;
constexpr uint16_t io_invalid_access_code = 12;
constexpr uint16_t io_read_past_end = 100;
constexpr uint16_t io_disk_write_error = 101;
constexpr uint16_t io_file_not_assigned = 102;
constexpr uint16_t io_file_not_open = 103;
constexpr uint16_t io_write_protected = 150;
constexpr uint16_t io_seek_error = 156;
constexpr uint16_t io_hardware_failure = 162;

// The one mapping from errno to the codes above.
uint16_t error_from_errno(int e);

// Private[1] of a record whose Name is not the whole name given to assign (cut at 79 characters,
// or a name holding a zero byte): opening it by Name would reach another file.
constexpr uint8_t name_cut = 1;

// Binds the record to a name; the file is closed. Name keeps at most 79 characters.
void assign(FileRec& f, const std::string& name);
// Opens an existing file with the access in FileMode; an open file is closed first. Without
// `path` the file is the record's Name, and a cut Name is refused (path not found); with it the
// full path is opened, of any length the system takes.
void reset(FileRec& f, uint16_t recsize = 128);
void reset(FileRec& f, const std::string& path, uint16_t recsize);
// Creates the file or empties an existing one, open for reading and writing; `path` as above.
void rewrite(FileRec& f, uint16_t recsize = 128);
void rewrite(FileRec& f, const std::string& path, uint16_t recsize);
// Transfers count records. With `result` a short transfer (end of file, full disk) is no error
// and *result receives the records moved; without it a short transfer sets 100 (read) or 101
// (write).
void blockread(FileRec& f, void* buf, uint32_t count, uint32_t* result = nullptr);
void blockwrite(FileRec& f, const void* buf, uint32_t count, uint32_t* result = nullptr);
// Positions and sizes in records; -1 when the file is not open or the value cannot be had.
void seek(FileRec& f, int32_t pos);
int32_t filepos(FileRec& f);
int32_t filesize(FileRec& f);
bool eof(FileRec& f);
// Cuts the file at the current position.
void truncate(FileRec& f);
void close(FileRec& f);
bool is_open(const FileRec& f);

// Sees every block transfer (bytes requested, bytes moved); for tests and tracing.
using transfer_observer = void (*)(uint8_t mode, uint32_t requested, uint32_t moved);
transfer_observer set_transfer_observer(transfer_observer o);

} // namespace dos
} // namespace pelrin
