// 32-bit streams: transfers that may exceed 64 KiB and target large blocks through 48-bit
// pointers, over files and over memory blocks.
//
// Errors never raise: they set Status/ErrorInfo through the virtual Error and call the hook
// StreamError. The first error sticks: while Status is not 0, Read32, Write32, Seek and Truncate
// do nothing; the caller resets Status and ErrorInfo to go on. Transfers always report the bytes
// moved, also when they set an error.
#pragma once

#include <cstdint>
#include <string>

#include "pelrin/platform/dosfile.h"
#include "pelrin/platform/newfrontier.h"

namespace pelrin {

constexpr int16_t stOk = 0;
constexpr int16_t stError = -1;     // seek, truncate or close failed
constexpr int16_t stInitError = -2; // open failed
constexpr int16_t stReadError = -3;
constexpr int16_t stWriteError = -4;
constexpr int16_t stGetError = -5; // object store; not raised here
constexpr int16_t stPutError = -6; // object store; not raised here

constexpr uint16_t stCreate = 0x3C00;
constexpr uint16_t stOpenRead = 0x3D00;
constexpr uint16_t stOpenWrite = 0x3D01;
constexpr uint16_t stOpen = 0x3D02;

class TStream;
using stream_error_proc = void (*)(TStream& s);
// Called by Error with the stream when set.
extern constinit stream_error_proc StreamError;

class TStream {
  public:
    int16_t Status = 0;
    int16_t ErrorInfo = 0;

    bool Init();
    virtual void Done();
    virtual ~TStream();
    virtual void Error(int16_t Code, int16_t Info);
    virtual void Flush();
    virtual int32_t GetPos() = 0;
    virtual int32_t GetSize() = 0;
    virtual void Read(void* Buf, uint16_t Count) = 0;
    virtual void Seek(int32_t Pos) = 0;
    virtual void Truncate() = 0;
    virtual void Write(const void* Buf, uint16_t Count) = 0;

    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

  protected:
    bool open_ = false; // between Init and Done
};

class TStream32 : public TStream {
  public:
    // Lend Buf a 48-bit pointer and pass the call to Read32 / Write32; the count moved is dropped.
    void Read(void* Buf, uint16_t Count) override;
    void Write(const void* Buf, uint16_t Count) override;
    // Bytes actually moved.
    virtual int32_t Read32(Pointer48 Buf, int32_t Count) = 0;
    virtual int32_t Write32(Pointer48 Buf, int32_t Count) = 0;
};

class TFileStream32 : public TStream32 {
  public:
    FileRec Data;

    // Opens (stOpenRead, stOpenWrite, stOpen, with sharing bits in the low byte) or creates
    // (stCreate) the file. False when it could not be opened: Status is stInitError and
    // ErrorInfo the DOS code; Done is still to be called (it closes nothing then). FName is a
    // path of any length the system takes (Data.Name keeps its first 79 characters); a name the
    // system refuses, too long or holding a zero byte, fails with path not found.
    bool Init(const std::string& FName, uint16_t Mode);
    void Done() override;
    ~TFileStream32() override;
    int32_t GetPos() override;
    int32_t GetSize() override;
    void Seek(int32_t Pos) override;
    void Truncate() override;
    int32_t Read32(Pointer48 Buf, int32_t Count) override;
    int32_t Write32(Pointer48 Buf, int32_t Count) override;

  private:
    int32_t transfer(Pointer48 Buf, int32_t Count, uint8_t mode);
};

class TMemStream32 : public TStream32 {
  public:
    Pointer48 Data{};
    int32_t Size = 0;
    int32_t Position = 0;
    bool Created = false; // the stream allocated Data and frees it at Done

    // A stream over ASize bytes at AData; a null AData with ASize > 0 makes the stream take its
    // own block (false with stInitError and Size 0 when the block cannot be had).
    bool Init(Pointer48 AData, int32_t ASize);
    void Done() override;
    ~TMemStream32() override;
    int32_t GetPos() override;
    int32_t GetSize() override;
    void Seek(int32_t Pos) override;
    void Truncate() override;
    int32_t Read32(Pointer48 Buf, int32_t Count) override;
    int32_t Write32(Pointer48 Buf, int32_t Count) override;
};

} // namespace pelrin
